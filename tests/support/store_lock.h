/*
 * Opens a second SQLite connection to a store file and takes its exclusive lock in the
 * constructor; check locked() before relying on it.
 */
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "store/history_store.h"

namespace shopvane::testing {

// Another program holding the history's store: a write transaction of its own, until released.
class StoreLock {
public:
    explicit StoreLock(const std::string& folder) {
        sqlite3_open((std::filesystem::path(folder) / HistoryStore::kFileName).c_str(), &m_db);
        // Makes BEGIN EXCLUSIVE retry a busy file for up to ten seconds instead of failing at
        // once.
        sqlite3_busy_timeout(m_db, 10000);
        m_locked = sqlite3_exec(m_db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~StoreLock() {
        release();
        sqlite3_close(m_db);
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    bool locked() const { return m_locked; }
    void release() {
        // The flag lets release() run early and again from the destructor with a single COMMIT.
        if (m_locked) sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        m_locked = false;
    }

private:
    sqlite3* m_db = nullptr;
    bool m_locked = false;
};

}  // namespace shopvane::testing
