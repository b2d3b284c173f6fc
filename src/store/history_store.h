#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace shopvane {

// A collection as the history keeps it.
struct CollectionRecord {
    std::int64_t id = 0;
    std::string keyword;   // GBK
    bool tmall = false;    // the source: Tmall only, else the whole marketplace
    bool bySales = false;  // the order: by sales, else by popularity
    int pages = 0;
    std::string started, ended;    // Beijing time, "YYYY-MM-DD hh:mm:ss"; ended empty while unfinished
    int rows = 0;                  // rows written so far
    bool stopped = false;          // the seller stopped it before its end
    int rowsLost = 0;              // rows the store could not keep: the collection is incomplete
    std::string cutShort;          // why it ended before its last page unasked (GBK): incomplete too
    std::vector<int> pagesFailed;  // pages given up after every attempt, in order: partly failed
    std::int64_t watch = 0;        // the watch whose run it is; 0 for the seller's own
    std::string summary;           // a watched run's summary (GBK), once told
};

// A keyword the program collects by itself on a schedule.
struct WatchRecord {
    std::int64_t id = 0;
    std::string keyword;  // GBK
    bool tmall = false, bySales = false;
    int pages = 1;
    int hour = 9;         // Beijing time: the first run of the day starts at this hour
    int everyHours = 24;  // then again after this many hours (24: once a day)
    bool enabled = true;
    std::int64_t lastSlot = 0;  // the last time slot handled, in hours since 1970-01-01 00:00 Beijing
    std::string lastRun;        // Beijing time of its last run's start; empty before the first
    std::int64_t lastCollection = 0, previousCollection = 0;  // the last run, and what it was compared with
    std::string lastSummary;                                  // GBK
    int slotRuns = 0;  // runs started for the last slot: a run cut off by a crash is run once more
};

// A followed item seen in a kept collection.
struct Sighting {
    std::int64_t collection = 0;
    std::string started, keyword, price, sales;  // GBK, as kept
};

// Why a write of the store failed.
enum class StoreTrouble {
    None,
    Busy,         // another program held the store longer than a write waits
    DiskFull,     // no room left on the disk (or for the file)
    NotWritable,  // the folder or the file may not be written
    Failed,       // anything else the disk answered
};

// The history of collections in an SQLite database of its own folder: each collection as it runs
// (its rows as the collector writes them, each delisting time as the lookup writes it), so a
// collection a crash stopped keeps every row written before, shown as unfinished. Texts are kept
// as the bytes they are (GBK); every value is a bound parameter. One thread at a time.
class HistoryStore {
public:
    static constexpr int kSchemaVersion = 6;
    // A kept row's cells: the result list's, in its order.
    static constexpr int kRowCells = 10;
    static constexpr const char* kFileName = "history.db";

    // Opens the store in folder (made when missing), or starts it. A file at the store's path
    // that is no store of ours, is damaged or is of a newer version is moved aside, its name then
    // ending in the date and time ("history.db.20261213-064500.aside"), which *movedAside gets,
    // and a new store is started. Nothing (and *error why) when no store can be opened there.
    static std::unique_ptr<HistoryStore> Open(const std::string& folder, std::string* movedAside,
                                              std::string* error);
    // Opens a sound store of ours in a folder that cannot be written, for reading only: it is left
    // as it is, however old its version. Nothing when there is no such store there.
    static std::unique_ptr<HistoryStore> OpenReadOnly(const std::string& folder);
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // The new collection's id; 0 when it could not be written.
    std::int64_t BeginCollection(const CollectionRecord& what);
    // Each write is one transaction: all of it is kept, or none. False when it failed, and
    // LastTrouble() says why.
    bool WriteRows(std::int64_t collection,
                   const std::vector<std::pair<int, std::vector<std::string>>>& rows);
    // Times go into rows already kept; a row the store does not hold gets none.
    bool WriteDelistingTimes(std::int64_t collection, const std::vector<std::pair<int, std::string>>& times);
    bool EndCollection(std::int64_t collection, const std::string& ended, bool stopped = false,
                       int rowsLost = 0, const std::string& cutShort = {},
                       const std::vector<int>& pagesFailed = {});
    // A watched run's summary, kept with it.
    bool SetSummary(std::int64_t collection, const std::string& summary);
    StoreTrouble LastTrouble() const { return m_trouble; }

    std::vector<CollectionRecord> Collections();  // newest first
    std::optional<CollectionRecord> Collection(std::int64_t id);
    // A collection's rows in their order, each with the result list's eight cells.
    std::vector<std::vector<std::string>> Rows(std::int64_t collection);
    bool Delete(std::int64_t collection);
    bool DeleteAll();
    // The run to compare a collection with: the last one before it of the same keyword, source,
    // order and pages that ended whole (not stopped, no page given up, nothing lost, not cut
    // short), and for a watched run one of the same watch; 0 when there is none.
    std::int64_t PreviousCollection(const CollectionRecord& of);
    // A watch's runs started at or after since (Beijing time as kept), newest first.
    std::vector<CollectionRecord> WatchRuns(std::int64_t watch, const std::string& since);

    // The watched keywords in the order they were added; none in a store of an older version.
    std::vector<WatchRecord> Watches();
    std::int64_t AddWatch(const WatchRecord& watch);  // its id; 0 when it could not be written
    // The seller's change of a watch: only the columns that differ from before are written, so
    // a run's end written meanwhile stays; its handled slot only ever moves forward.
    bool UpdateWatch(const WatchRecord& before, const WatchRecord& after);
    // Claims the watch's slot for a run: true for exactly one caller, whatever other connections
    // or programs do, and only while the watch is on and the slot was not handled. *written is
    // false when the store refused the write (held, full, read-only).
    bool ClaimSlot(std::int64_t id, std::int64_t slot, const std::string& started, bool* written = nullptr);
    // Claims the slot once more for the run a crash or the program's end cut off.
    bool ClaimRerun(std::int64_t id, std::int64_t slot, const std::string& started);
    // A slot handled "in the future" (the clock was ahead and was put right) counts as slot now.
    bool PullBackSlot(std::int64_t id, std::int64_t slot);
    // A run's end: what it kept, what it was compared with and its summary; nothing else.
    bool EndWatchRun(std::int64_t id, std::int64_t kept, std::int64_t older, const std::string& summary);
    bool DeleteWatch(std::int64_t id);
    // Followed items by their IDs, in the order followed.
    std::vector<std::string> Followed();
    bool Follow(const std::string& itemId, const std::string& since);
    bool Unfollow(const std::string& itemId);
    // The item in every kept collection that holds it (its first row there), oldest first.
    std::vector<Sighting> Sightings(const std::string& itemId);
    // The last sighting before the collection; nothing when the item was not seen before it.
    std::optional<Sighting> SightingBefore(const std::string& itemId, std::int64_t collection);
    // A setting of the watch, or fallback when it was never set.
    std::string Setting(const std::string& name, const std::string& fallback = {});
    bool SetSetting(const std::string& name, const std::string& value);

    // The database's bytes on disk, its write-ahead log included.
    std::int64_t SizeOnDisk() const;
    const std::string& path() const { return m_path; }

private:
    HistoryStore(sqlite3* db, std::string path, std::int64_t version)
        : m_db(db), m_path(std::move(path)), m_version(version) {}
    bool run(const char* sql);
    template <typename Work>
    bool inTransaction(Work work);
    bool failed();  // notes why the last statement failed; always false
    std::string selectRecords() const;

    sqlite3* m_db;
    std::string m_path;
    std::int64_t m_version;  // the schema the file has (older only when opened for reading)
    StoreTrouble m_trouble = StoreTrouble::None;
};

}  // namespace shopvane
