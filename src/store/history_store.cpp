#include "store/history_store.h"

#include <sqlite3.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "platform/platform.h"

namespace shopvane {
namespace {

namespace fs = std::filesystem;

// How long a write waits for another program holding the store (a second window) to finish.
constexpr int kBusyTimeoutMs = 5000;

// The schema, version by version: step v takes a store of version v to v + 1. A store is only
// ever moved forward, never dropped.
constexpr const char* kMigrations[] = {
    "CREATE TABLE collections("
    "  id INTEGER PRIMARY KEY,"
    "  keyword BLOB NOT NULL,"
    "  tmall INTEGER NOT NULL,"
    "  by_sales INTEGER NOT NULL,"
    "  pages INTEGER NOT NULL,"
    "  started TEXT NOT NULL,"
    "  ended TEXT);"
    "CREATE TABLE result_rows("
    "  collection INTEGER NOT NULL,"
    "  row INTEGER NOT NULL,"
    "  number BLOB, page BLOB, item_id BLOB, fixed_price BLOB, price BLOB, sales BLOB, delisting BLOB,"
    "  address BLOB,"
    "  PRIMARY KEY(collection, row)) WITHOUT ROWID;",
    // How a collection ended: stopped by the seller, and the rows the store could not keep.
    "ALTER TABLE collections ADD COLUMN stopped INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE collections ADD COLUMN rows_lost INTEGER NOT NULL DEFAULT 0;",
    // Watching the market: the watched keywords, the followed items (found in every collection
    // through the index on item IDs) and the watch's settings.
    "CREATE TABLE watches("
    "  id INTEGER PRIMARY KEY,"
    "  keyword BLOB NOT NULL,"
    "  tmall INTEGER NOT NULL,"
    "  by_sales INTEGER NOT NULL,"
    "  pages INTEGER NOT NULL,"
    "  hour INTEGER NOT NULL,"
    "  every_hours INTEGER NOT NULL,"
    "  enabled INTEGER NOT NULL,"
    "  last_slot INTEGER NOT NULL,"
    "  last_run TEXT NOT NULL DEFAULT '',"
    "  last_collection INTEGER NOT NULL DEFAULT 0,"
    "  previous_collection INTEGER NOT NULL DEFAULT 0,"
    "  last_summary BLOB NOT NULL DEFAULT x'');"
    "CREATE TABLE followed(item_id BLOB PRIMARY KEY, since TEXT NOT NULL) WITHOUT ROWID;"
    "CREATE TABLE settings(name TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;"
    // Covering a sighting's price and paid count: the followed list reads no row itself.
    "CREATE INDEX result_rows_item ON result_rows(item_id, price, sales);",
    // Why a collection ended before its last page when the seller did not stop it (GBK; empty
    // when it did not): a refused signing, a host down for good, a store held past the end.
    "ALTER TABLE collections ADD COLUMN cut_short BLOB NOT NULL DEFAULT x'';",
    // Ids never given again (a watch names its runs by them), the pages a collection gave up, the
    // watch whose run it is with its summary, and how often a watch's last slot was started.
    "CREATE TABLE kept("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  keyword BLOB NOT NULL,"
    "  tmall INTEGER NOT NULL,"
    "  by_sales INTEGER NOT NULL,"
    "  pages INTEGER NOT NULL,"
    "  started TEXT NOT NULL,"
    "  ended TEXT,"
    "  stopped INTEGER NOT NULL DEFAULT 0,"
    "  rows_lost INTEGER NOT NULL DEFAULT 0,"
    "  cut_short BLOB NOT NULL DEFAULT x'',"
    "  pages_failed TEXT NOT NULL DEFAULT '',"
    "  watch INTEGER NOT NULL DEFAULT 0,"
    "  summary BLOB NOT NULL DEFAULT x'');"
    "INSERT INTO kept(id, keyword, tmall, by_sales, pages, started, ended, stopped, rows_lost, cut_short)"
    "  SELECT id, keyword, tmall, by_sales, pages, started, ended, stopped, rows_lost, cut_short"
    "  FROM collections;"
    "DROP TABLE collections;"
    "ALTER TABLE kept RENAME TO collections;"
    // Ids deleted before this step may still be named by a watch: none of them comes back.
    "DELETE FROM sqlite_sequence WHERE name IN ('kept', 'collections');"
    "INSERT INTO sqlite_sequence(name, seq) VALUES('collections', max("
    "  coalesce((SELECT max(id) FROM collections), 0),"
    "  coalesce((SELECT max(max(last_collection, previous_collection)) FROM watches), 0)));"
    "CREATE INDEX collections_watch ON collections(watch, id);"
    "ALTER TABLE watches ADD COLUMN slot_runs INTEGER NOT NULL DEFAULT 0;",
    // Each row's shop and place (GBK); rows kept before have none, never invented ones.
    "ALTER TABLE result_rows ADD COLUMN shop BLOB NOT NULL DEFAULT x'';"
    "ALTER TABLE result_rows ADD COLUMN place BLOB NOT NULL DEFAULT x'';",
};
static_assert(std::size(kMigrations) == HistoryStore::kSchemaVersion);

// A kept row's cells in the result list's order, by their columns' names in result_rows: the
// statements that write or read a row's cells are made from this list (the first schema above
// names them too, as it was written).
constexpr std::array<const char*, HistoryStore::kRowCells> kCellColumns = {
    "number", "page", "item_id", "fixed_price", "price", "sales", "delisting", "address", "shop", "place"};
constexpr std::int64_t kShopVersion = 6;  // the version whose rows keep their shop and place

// A watch's columns after its id, in WatchRecord's order: the statements that read or write a
// watch are made from this list.
// clang-format off
constexpr std::array<const char*, 12> kWatchColumns = {
    "keyword", "tmall", "by_sales", "pages", "hour", "every_hours", "enabled", "last_slot", "last_run",
    "last_collection", "previous_collection", "last_summary"};
// clang-format on

// "number, page, ...": the columns joined; with each, that text in every place ("?, ?, ...").
template <std::size_t N>
std::string columnList(const std::array<const char*, N>& columns, const char* each = nullptr) {
    std::string list;
    for (const char* column : columns) list += (list.empty() ? "" : ", ") + std::string(each ? each : column);
    return list;
}

// Every column the store reads and writes in each version: its collections', then its rows'.
constexpr const char* kCollectionColumnsOfVersion[] = {
    "SELECT id, keyword, tmall, by_sales, pages, started, ended FROM collections LIMIT 0",
    "SELECT id, keyword, tmall, by_sales, pages, started, ended, stopped, rows_lost FROM collections LIMIT 0",
    "SELECT id, keyword, tmall, by_sales, pages, started, ended, stopped, rows_lost FROM collections LIMIT 0",
    ("SELECT id, keyword, tmall, by_sales, pages, started, ended, stopped, rows_lost, cut_short "
     "FROM collections LIMIT 0"),
    ("SELECT id, keyword, tmall, by_sales, pages, started, ended, stopped, rows_lost, cut_short, "
     "pages_failed, watch, summary FROM collections LIMIT 0"),
    ("SELECT id, keyword, tmall, by_sales, pages, started, ended, stopped, rows_lost, cut_short, "
     "pages_failed, watch, summary FROM collections LIMIT 0"),
};
static_assert(std::size(kCollectionColumnsOfVersion) == HistoryStore::kSchemaVersion);
// A row's columns as the version has them: the shop and the place only from their version on.
std::string rowColumnsProbe(std::int64_t version) {
    std::string cells;
    for (std::size_t c = 0; c < kCellColumns.size() - (version >= kShopVersion ? 0 : 2); ++c)
        cells += std::string(", ") + kCellColumns[c];
    return "SELECT collection, row" + cells + " FROM result_rows LIMIT 0";
}
constexpr std::int64_t kWatchVersion = 3;
constexpr std::int64_t kRunsVersion = 5;  // the version that keeps a watch's runs
std::vector<std::string> watchProbes(std::int64_t version) {
    std::vector<std::string> probes = {"SELECT id, " + columnList(kWatchColumns) + " FROM watches LIMIT 0",
                                       "SELECT item_id, since FROM followed LIMIT 0",
                                       "SELECT name, value FROM settings LIMIT 0"};
    if (version >= kRunsVersion) probes.push_back("SELECT slot_runs FROM watches LIMIT 0");
    return probes;
}

// A prepared statement that finalizes itself.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK) m_statement = nullptr;
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    explicit operator bool() const { return m_statement != nullptr; }
    Statement& bind(int at, std::int64_t value) {
        sqlite3_bind_int64(m_statement, at, value);
        return *this;
    }
    // Texts are kept as the bytes they are: GBK, never re-encoded.
    Statement& bind(int at, const std::string& bytes) {
        sqlite3_bind_blob64(m_statement, at, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bindText(int at, const std::string& text) {
        sqlite3_bind_text64(m_statement, at, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int step() { return m_statement ? sqlite3_step(m_statement) : SQLITE_ERROR; }
    bool runOnce() {
        if (!m_statement) return false;  // a statement that did not prepare has nothing to reset
        const bool done = step() == SQLITE_DONE;
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
        return done;
    }
    std::int64_t integer(int column) const { return sqlite3_column_int64(m_statement, column); }
    std::string bytes(int column) const {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(m_statement, column));
        return data ? std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(m_statement, column)))
                    : std::string();
    }

private:
    sqlite3_stmt* m_statement = nullptr;
};

enum class Verdict { Ready, NotOurs, Failed };

// The store's version, or why it is no store of ours. Each statement is finished before the next
// step: a statement still reading holds a transaction open, in which the journal mode cannot change.
Verdict readVersion(sqlite3* db, std::int64_t& current) {
    Statement version(db, "PRAGMA user_version");
    if (!version || version.step() != SQLITE_ROW) {
        const int code = sqlite3_errcode(db);
        return code == SQLITE_NOTADB || code == SQLITE_CORRUPT ? Verdict::NotOurs : Verdict::Failed;
    }
    current = version.integer(0);
    if (current > HistoryStore::kSchemaVersion) return Verdict::NotOurs;  // a newer program's
    if (current == 0) {
        // Version 0 is a new, empty file; a database of anything else is no store of ours.
        Statement tables(db, "SELECT count(*) FROM sqlite_master");
        return tables && tables.step() == SQLITE_ROW && tables.integer(0) == 0 ? Verdict::Ready
                                                                               : Verdict::NotOurs;
    }
    Statement check(db, "PRAGMA quick_check");
    if (!check || check.step() != SQLITE_ROW || check.bytes(0) != "ok") return Verdict::NotOurs;
    // A file of our version whose tables are not ours (another program's, or cut down) is no store.
    std::vector<std::string> probes = {kCollectionColumnsOfVersion[current - 1], rowColumnsProbe(current)};
    if (current >= kWatchVersion) {
        const auto watch = watchProbes(current);
        probes.insert(probes.end(), watch.begin(), watch.end());
    }
    for (const std::string& columns : probes) {
        Statement probe(db, columns.c_str());
        if (!probe) return Verdict::NotOurs;
    }
    return Verdict::Ready;
}

// Brings an opened file to the current schema, or says why it cannot be.
Verdict prepare(sqlite3* db) {
    std::int64_t current = 0;
    if (const Verdict verdict = readVersion(db, current); verdict != Verdict::Ready) return verdict;
    if (sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK)
        return Verdict::Failed;
    for (std::int64_t v = current; v < HistoryStore::kSchemaVersion; ++v) {
        const std::string step = std::string("BEGIN IMMEDIATE;") + kMigrations[v] +
                                 "PRAGMA user_version=" + std::to_string(v + 1) + ";COMMIT;";
        if (sqlite3_exec(db, step.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            return Verdict::Failed;
        }
    }
    return Verdict::Ready;
}

// "20261213-064500", local to nothing: the machine's clock in UTC, which only has to be unique.
std::string stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
    return text;
}

}  // namespace

std::unique_ptr<HistoryStore> HistoryStore::Open(const std::string& folder, std::string* movedAside,
                                                 std::string* error) {
    std::error_code failed;
    const fs::path native = platform::NativePath(folder);
    fs::create_directories(native, failed);
    const std::string path = platform::NameOf(native / kFileName);
    for (int attempt = 0; attempt < 2; ++attempt) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) ==
            SQLITE_OK) {
            sqlite3_busy_timeout(db, kBusyTimeoutMs);
            sqlite3_extended_result_codes(db, 0);
            const Verdict verdict = prepare(db);
            if (verdict == Verdict::Ready)
                return std::unique_ptr<HistoryStore>(new HistoryStore(db, path, kSchemaVersion));
            if (error) *error = sqlite3_errmsg(db);
            sqlite3_close(db);
            if (verdict == Verdict::NotOurs && attempt == 0) {
                // Kept, never deleted: the seller may want it back.
                const std::string aside = path + "." + stamp() + ".aside";
                fs::rename(platform::NativePath(path), platform::NativePath(aside), failed);
                if (failed) break;
                for (const char* part : {"-wal", "-shm"})
                    fs::remove(platform::NativePath(path + part), failed);
                if (movedAside) *movedAside = aside;
                continue;
            }
        } else {
            if (error) *error = db ? sqlite3_errmsg(db) : "out of memory";
            sqlite3_close(db);
        }
        break;
    }
    return nullptr;
}

std::unique_ptr<HistoryStore> HistoryStore::OpenReadOnly(const std::string& folder) {
    const std::string path = platform::NameOf(platform::NativePath(folder) / kFileName);
    std::string uri = "file:";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || std::strchr("/-._~", c)) {
            uri += c;
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            uri += escaped;
        }
    }
    // Read through the write-ahead log, where the newest collections may still stand, wherever
    // SQLite can share its index beside the file; else the file is read as it stands (nothing can
    // be made beside it: no lock, no shared memory).
    for (const char* how : {"?mode=ro", "?immutable=1"}) {
        sqlite3* db = nullptr;
        std::int64_t version = 0;
        if (sqlite3_open_v2((uri + how).c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) ==
                SQLITE_OK &&
            readVersion(db, version) == Verdict::Ready && version > 0)
            return std::unique_ptr<HistoryStore>(new HistoryStore(db, path, version));
        sqlite3_close(db);
    }
    return nullptr;
}

HistoryStore::~HistoryStore() { sqlite3_close(m_db); }

bool HistoryStore::failed() {
    // A write the disk refused: no room on it (ENOSPC shows as SQLITE_FULL), or for the file (a
    // size limit, a quota).
    if (sqlite3_extended_errcode(m_db) == SQLITE_IOERR_WRITE) {
        m_trouble = StoreTrouble::DiskFull;
        return false;
    }
    switch (sqlite3_errcode(m_db)) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            m_trouble = StoreTrouble::Busy;
            break;
        case SQLITE_FULL:
            m_trouble = StoreTrouble::DiskFull;
            break;
        case SQLITE_READONLY:
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
            m_trouble = StoreTrouble::NotWritable;
            break;
        default:
            m_trouble = StoreTrouble::Failed;
    }
    return false;
}

bool HistoryStore::run(const char* sql) {
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK || failed();
}

template <typename Work>
bool HistoryStore::inTransaction(Work work) {
    if (!run("BEGIN IMMEDIATE")) return false;
    if ((work() || failed()) && run("COMMIT")) return true;
    const StoreTrouble why = m_trouble;  // the rollback's own answer is not the reason
    run("ROLLBACK");
    m_trouble = why;
    return false;
}

std::int64_t HistoryStore::BeginCollection(const CollectionRecord& what) {
    Statement insert(
        m_db,
        "INSERT INTO collections(keyword, tmall, by_sales, pages, started, watch) VALUES(?, ?, ?, ?, ?, ?)");
    insert.bind(1, what.keyword)
        .bind(2, what.tmall)
        .bind(3, what.bySales)
        .bind(4, what.pages)
        .bindText(5, what.started)
        .bind(6, what.watch);
    if (insert.step() == SQLITE_DONE) return sqlite3_last_insert_rowid(m_db);
    failed();
    return 0;
}

bool HistoryStore::WriteRows(std::int64_t collection,
                             const std::vector<std::pair<int, std::vector<std::string>>>& rows) {
    return inTransaction([&] {
        // A collection deleted while it ran takes no more rows: none is ever kept without it.
        Statement exists(m_db, "SELECT 1 FROM collections WHERE id = ?");
        const int found = exists.bind(1, collection).step();
        if (found == SQLITE_DONE) return true;
        if (found != SQLITE_ROW) return false;
        const std::string sql = "INSERT OR REPLACE INTO result_rows(collection, row, " +
                                columnList(kCellColumns) + ") VALUES(?, ?, " + columnList(kCellColumns, "?") +
                                ")";
        Statement insert(m_db, sql.c_str());
        for (const auto& [row, cells] : rows) {
            insert.bind(1, collection).bind(2, row);
            for (int c = 0; c < kRowCells; ++c)
                insert.bind(3 + c,
                            c < static_cast<int>(cells.size()) ? cells[static_cast<std::size_t>(c)] : "");
            if (!insert.runOnce()) return false;
        }
        return true;
    });
}

bool HistoryStore::WriteDelistingTimes(std::int64_t collection,
                                       const std::vector<std::pair<int, std::string>>& times) {
    return inTransaction([&] {
        Statement update(m_db, "UPDATE result_rows SET delisting = ? WHERE collection = ? AND row = ?");
        for (const auto& [row, time] : times)
            if (!update.bind(1, time).bind(2, collection).bind(3, row).runOnce()) return false;
        return true;
    });
}

bool HistoryStore::EndCollection(std::int64_t collection, const std::string& ended, bool stopped,
                                 int rowsLost, const std::string& cutShort,
                                 const std::vector<int>& pagesFailed) {
    std::string pages;
    for (const int page : pagesFailed) pages += (pages.empty() ? "" : ",") + std::to_string(page);
    Statement update(m_db,
                     "UPDATE collections SET ended = ?, stopped = ?, rows_lost = ?, cut_short = ?, "
                     "pages_failed = ? WHERE id = ?");
    update.bindText(1, ended)
        .bind(2, stopped)
        .bind(3, rowsLost)
        .bind(4, cutShort)
        .bindText(5, pages)
        .bind(6, collection);
    return update.step() == SQLITE_DONE || failed();
}

bool HistoryStore::SetSummary(std::int64_t collection, const std::string& summary) {
    Statement update(m_db, "UPDATE collections SET summary = ? WHERE id = ?");
    return update.bind(1, summary).bind(2, collection).runOnce() || failed();
}

namespace {

// The collections the statement selects, each as its record.
std::vector<CollectionRecord> readRecords(Statement& select) {
    std::vector<CollectionRecord> all;
    while (select.step() == SQLITE_ROW) {
        CollectionRecord& r = all.emplace_back();
        r.id = select.integer(0);
        r.keyword = select.bytes(1);
        r.tmall = select.integer(2) != 0;
        r.bySales = select.integer(3) != 0;
        r.pages = static_cast<int>(select.integer(4));
        r.started = select.bytes(5);
        r.ended = select.bytes(6);
        r.rows = static_cast<int>(select.integer(7));
        r.stopped = select.integer(8) != 0;
        r.rowsLost = static_cast<int>(select.integer(9));
        r.cutShort = select.bytes(10);
        const std::string pages = select.bytes(11);
        for (std::size_t at = 0; at < pages.size();) {
            const std::size_t comma = std::min(pages.find(',', at), pages.size());
            r.pagesFailed.push_back(std::atoi(pages.substr(at, comma - at).c_str()));
            at = comma + 1;
        }
        r.watch = select.integer(12);
        r.summary = select.bytes(13);
    }
    return all;
}

}  // namespace

// A store opened for reading may be of an older version, without how its collections ended.
std::string HistoryStore::selectRecords() const {
    return std::string(
               "SELECT id, keyword, tmall, by_sales, pages, started, ended, "
               "(SELECT count(*) FROM result_rows WHERE collection = c.id), ") +
           (m_version >= 2 ? "stopped, rows_lost, " : "0, 0, ") + (m_version >= 4 ? "cut_short, " : "x'', ") +
           (m_version >= kRunsVersion ? "pages_failed, watch, summary" : "'', 0, x''") +
           " FROM collections c ";
}

std::vector<CollectionRecord> HistoryStore::Collections() {
    Statement select(m_db, (selectRecords() + "ORDER BY id DESC").c_str());
    return readRecords(select);
}

std::optional<CollectionRecord> HistoryStore::Collection(std::int64_t id) {
    Statement select(m_db, (selectRecords() + "WHERE id = ?").c_str());
    select.bind(1, id);
    auto found = readRecords(select);
    return found.empty() ? std::nullopt : std::optional<CollectionRecord>(std::move(found.front()));
}

std::vector<std::vector<std::string>> HistoryStore::Rows(std::int64_t collection) {
    const std::string sql =
        "SELECT " + columnList(kCellColumns) + " FROM result_rows WHERE collection = ? ORDER BY row";
    Statement select(m_db, sql.c_str());
    select.bind(1, collection);
    std::vector<std::vector<std::string>> rows;
    while (select.step() == SQLITE_ROW) {
        std::vector<std::string>& cells = rows.emplace_back();
        for (int c = 0; c < kRowCells; ++c) cells.push_back(select.bytes(c));
    }
    return rows;
}

bool HistoryStore::Delete(std::int64_t collection) {
    return inTransaction([&] {
        Statement rows(m_db, "DELETE FROM result_rows WHERE collection = ?");
        Statement record(m_db, "DELETE FROM collections WHERE id = ?");
        return rows.bind(1, collection).runOnce() && record.bind(1, collection).runOnce();
    });
}

bool HistoryStore::DeleteAll() {
    // The file shrinks too: the seller deletes to get the space back.
    return inTransaction([&] { return run("DELETE FROM result_rows") && run("DELETE FROM collections"); }) &&
           run("VACUUM") && run("PRAGMA wal_checkpoint(TRUNCATE)");
}

std::int64_t HistoryStore::PreviousCollection(const CollectionRecord& of) {
    std::string sql =
        "SELECT max(id) FROM collections WHERE id < ?1 AND keyword = ?2 AND tmall = ?3 AND by_sales = ?4 "
        "AND pages = ?5 AND ended IS NOT NULL AND stopped = 0 AND rows_lost = 0";
    if (m_version >= 4) sql += " AND cut_short = x''";
    if (m_version >= kRunsVersion) sql += " AND pages_failed = '' AND (?6 = 0 OR watch = ?6)";
    Statement select(m_db, sql.c_str());
    select.bind(1, of.id).bind(2, of.keyword).bind(3, of.tmall).bind(4, of.bySales).bind(5, of.pages);
    if (m_version >= kRunsVersion) select.bind(6, of.watch);
    return select.step() == SQLITE_ROW ? select.integer(0) : 0;
}

std::vector<CollectionRecord> HistoryStore::WatchRuns(std::int64_t watch, const std::string& since) {
    if (m_version < kRunsVersion) return {};
    Statement select(m_db, (selectRecords() + "WHERE watch = ? AND started >= ? ORDER BY id DESC").c_str());
    select.bind(1, watch).bindText(2, since);
    return readRecords(select);
}

std::vector<WatchRecord> HistoryStore::Watches() {
    std::vector<WatchRecord> all;
    if (m_version < kWatchVersion) return all;
    Statement select(m_db, ("SELECT id, " + columnList(kWatchColumns) +
                            (m_version >= kRunsVersion ? ", slot_runs" : ", 0") + " FROM watches ORDER BY id")
                               .c_str());
    while (select.step() == SQLITE_ROW) {
        WatchRecord& w = all.emplace_back();
        w.id = select.integer(0);
        w.keyword = select.bytes(1);
        w.tmall = select.integer(2) != 0;
        w.bySales = select.integer(3) != 0;
        w.pages = static_cast<int>(select.integer(4));
        w.hour = static_cast<int>(select.integer(5));
        w.everyHours = static_cast<int>(select.integer(6));
        w.enabled = select.integer(7) != 0;
        w.lastSlot = select.integer(8);
        w.lastRun = select.bytes(9);
        w.lastCollection = select.integer(10);
        w.previousCollection = select.integer(11);
        w.lastSummary = select.bytes(12);
        w.slotRuns = static_cast<int>(select.integer(13));
    }
    return all;
}

namespace {

// The watch's values in kWatchColumns' order, bound from at.
void bindWatch(Statement& statement, int at, const WatchRecord& w) {
    statement.bind(at, w.keyword)
        .bind(at + 1, w.tmall)
        .bind(at + 2, w.bySales)
        .bind(at + 3, w.pages)
        .bind(at + 4, w.hour)
        .bind(at + 5, w.everyHours)
        .bind(at + 6, w.enabled)
        .bind(at + 7, w.lastSlot)
        .bindText(at + 8, w.lastRun)
        .bind(at + 9, w.lastCollection)
        .bind(at + 10, w.previousCollection)
        .bind(at + 11, w.lastSummary);
}

}  // namespace

std::int64_t HistoryStore::AddWatch(const WatchRecord& watch) {
    Statement insert(m_db, ("INSERT INTO watches(" + columnList(kWatchColumns) + ") VALUES(" +
                            columnList(kWatchColumns, "?") + ")")
                               .c_str());
    bindWatch(insert, 1, watch);
    if (insert.step() == SQLITE_DONE) return sqlite3_last_insert_rowid(m_db);
    failed();
    return 0;
}

bool HistoryStore::UpdateWatch(const WatchRecord& before, const WatchRecord& after) {
    // The seller's columns, each written only when it changed; the handled slot never moves back.
    const struct {
        const char* set;  // with ? where the value goes
        std::int64_t was, is;
    } numbers[] = {
        {"tmall = ?", before.tmall, after.tmall},
        {"by_sales = ?", before.bySales, after.bySales},
        {"pages = ?", before.pages, after.pages},
        {"hour = ?", before.hour, after.hour},
        {"every_hours = ?", before.everyHours, after.everyHours},
        {"enabled = ?", before.enabled, after.enabled},
        {"last_slot = max(last_slot, ?)", before.lastSlot, after.lastSlot},
    };
    std::string sets;
    std::vector<std::int64_t> values;
    if (after.keyword != before.keyword) sets = "keyword = ?1";
    for (const auto& column : numbers) {
        if (column.is == column.was) continue;
        values.push_back(column.is);
        std::string set = column.set;
        set.replace(set.find('?'), 1, "?" + std::to_string(values.size() + 2));
        sets += (sets.empty() ? "" : ", ") + set;
    }
    if (sets.empty()) return true;
    Statement update(m_db, ("UPDATE watches SET " + sets + " WHERE id = ?2").c_str());
    if (after.keyword != before.keyword) update.bind(1, after.keyword);
    update.bind(2, after.id);
    for (std::size_t k = 0; k < values.size(); ++k) update.bind(static_cast<int>(k) + 3, values[k]);
    return update.runOnce() || failed();
}

bool HistoryStore::ClaimSlot(std::int64_t id, std::int64_t slot, const std::string& started, bool* written) {
    Statement claim(m_db,
                    "UPDATE watches SET last_slot = ?1, last_run = ?2, slot_runs = 1 "
                    "WHERE id = ?3 AND enabled = 1 AND last_slot < ?1");
    claim.bind(1, slot).bindText(2, started).bind(3, id);
    const bool done = claim.step() == SQLITE_DONE;
    if (written) *written = done;
    if (!done) return failed();
    return sqlite3_changes(m_db) == 1;
}

bool HistoryStore::ClaimRerun(std::int64_t id, std::int64_t slot, const std::string& started) {
    Statement claim(m_db,
                    "UPDATE watches SET last_run = ?1, slot_runs = 2 "
                    "WHERE id = ?2 AND enabled = 1 AND last_slot = ?3 AND slot_runs = 1");
    claim.bindText(1, started).bind(2, id).bind(3, slot);
    if (!claim.runOnce()) return failed();
    return sqlite3_changes(m_db) == 1;
}

bool HistoryStore::PullBackSlot(std::int64_t id, std::int64_t slot) {
    Statement pull(m_db, "UPDATE watches SET last_slot = ?1, slot_runs = 0 WHERE id = ?2 AND last_slot > ?1");
    pull.bind(1, slot).bind(2, id);
    if (!pull.runOnce()) return failed();
    return sqlite3_changes(m_db) == 1;
}

bool HistoryStore::EndWatchRun(std::int64_t id, std::int64_t kept, std::int64_t older,
                               const std::string& summary) {
    Statement update(m_db,
                     "UPDATE watches SET last_collection = ?, previous_collection = ?, last_summary = ? "
                     "WHERE id = ?");
    update.bind(1, kept).bind(2, older).bind(3, summary).bind(4, id);
    return update.runOnce() || failed();
}

bool HistoryStore::DeleteWatch(std::int64_t id) {
    Statement remove(m_db, "DELETE FROM watches WHERE id = ?");
    return remove.bind(1, id).runOnce() || failed();
}

std::vector<std::string> HistoryStore::Followed() {
    std::vector<std::string> ids;
    if (m_version < kWatchVersion) return ids;
    Statement select(m_db, "SELECT item_id FROM followed ORDER BY since, item_id");
    while (select.step() == SQLITE_ROW) ids.push_back(select.bytes(0));
    return ids;
}

bool HistoryStore::Follow(const std::string& itemId, const std::string& since) {
    Statement insert(m_db, "INSERT OR IGNORE INTO followed(item_id, since) VALUES(?, ?)");
    return insert.bind(1, itemId).bindText(2, since).runOnce() || failed();
}

bool HistoryStore::Unfollow(const std::string& itemId) {
    Statement remove(m_db, "DELETE FROM followed WHERE item_id = ?");
    return remove.bind(1, itemId).runOnce() || failed();
}

namespace {

// Each collection's first row of the item (SQLite takes the bare columns from the row of min()),
// with the collection's start and keyword; the index on item IDs finds the rows. The program keeps
// IDs as bytes; a store written by another tool may hold them as text.
std::string sightingsSql(const char* more, const char* order) {
    return std::string(
               "SELECT c.id, c.started, c.keyword, r.price, r.sales, min(r.row) FROM result_rows r "
               "JOIN collections c ON c.id = r.collection WHERE r.item_id IN (?1, CAST(?1 AS TEXT)) ") +
           more + " GROUP BY c.id ORDER BY c.id " + order;
}

std::vector<Sighting> readSightings(Statement& select) {
    std::vector<Sighting> all;
    while (select.step() == SQLITE_ROW)
        all.push_back(
            {select.integer(0), select.bytes(1), select.bytes(2), select.bytes(3), select.bytes(4)});
    return all;
}

}  // namespace

std::vector<Sighting> HistoryStore::Sightings(const std::string& itemId) {
    Statement select(m_db, sightingsSql("", "").c_str());
    select.bind(1, itemId);
    return readSightings(select);
}

std::optional<Sighting> HistoryStore::SightingBefore(const std::string& itemId, std::int64_t collection) {
    Statement select(m_db, sightingsSql("AND c.id < ?2", "DESC LIMIT 1").c_str());
    select.bind(1, itemId).bind(2, collection);
    auto found = readSightings(select);
    return found.empty() ? std::nullopt : std::optional<Sighting>(std::move(found.front()));
}

std::string HistoryStore::Setting(const std::string& name, const std::string& fallback) {
    if (m_version < kWatchVersion) return fallback;
    Statement select(m_db, "SELECT value FROM settings WHERE name = ?");
    select.bindText(1, name);
    return select.step() == SQLITE_ROW ? select.bytes(0) : fallback;
}

bool HistoryStore::SetSetting(const std::string& name, const std::string& value) {
    Statement upsert(m_db, "INSERT OR REPLACE INTO settings(name, value) VALUES(?, ?)");
    return upsert.bindText(1, name).bindText(2, value).runOnce() || failed();
}

std::int64_t HistoryStore::SizeOnDisk() const {
    std::int64_t total = 0;
    for (const std::string& file : {m_path, m_path + "-wal"}) {
        std::error_code missing;
        const auto size = fs::file_size(platform::NativePath(file), missing);
        if (!missing) total += static_cast<std::int64_t>(size);
    }
    return total;
}

}  // namespace shopvane
