#include "engine/prefs/prefs_store.h"

#include <sqlite3.h>

#include <bit>
#include <chrono>
#include <cstdint>
#include <system_error>
#include <utility>

namespace engine {

namespace {

constexpr const char* kSchema =
    "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value) WITHOUT ROWID";
constexpr int kSchemaVersion = 1;
constexpr int kTypeInt = 1, kTypeFloat = 2, kTypeString = 3;
// Opening may wait for another connection finishing a recovery; a frame's commit never waits:
// if the file is busy it fails and the next frame tries again.
constexpr int kOpenBusyTimeoutMs = 2000;

bool isCorruption(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::string sqliteError(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

// Runs a statement that gives rows, handing each to onRow. Returns the SQLite result code.
template <typename F>
int query(sqlite3* db, const char* sql, F onRow) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK) return rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        if (!onRow(stmt)) {
            rc = SQLITE_DONE;
            break;
        }
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

std::string columnText(sqlite3_stmt* stmt, int col) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, col))) : std::string();
}

}  // namespace

PrefsStore::PrefsStore(std::filesystem::path file, LogFn log) : file_(std::move(file)), log_(std::move(log)) {
    if (file_.empty()) return;  // in memory only, as asked
    open();
}

PrefsStore::~PrefsStore() {
    if (db_ && hasPendingChanges() && !commit())
        log("prefs: closing " + file_.string() + " with unsaved changes");
    closeDb();
}

void PrefsStore::log(const std::string& line) const {
    if (log_) log_(line);
}

void PrefsStore::open() {
    const std::string name = file_.string();
    const auto memoryOnly = [&](const std::string& why) {
        memoryOnly_ = true;
        log("prefs: cannot use " + name + " (" + why + "); settings are kept in memory only");
    };

    std::error_code ec;
    if (file_.has_parent_path() && !std::filesystem::create_directories(file_.parent_path(), ec) && ec)
        return memoryOnly("cannot create its folder: " + ec.message());
    const auto status = std::filesystem::status(file_, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        return memoryOnly("it is not a regular file");

    std::string why;
    switch (tryOpen(why)) {
        case OpenResult::Ok: return;
        case OpenResult::Unavailable: return memoryOnly(why);
        case OpenResult::Corrupt: break;
    }
    std::filesystem::path movedTo;
    std::string moveWhy;
    if (!moveAside(movedTo, moveWhy))
        return memoryOnly("it is unreadable (" + why + ") and could not be moved aside: " + moveWhy);
    std::string reopenWhy;
    if (tryOpen(reopenWhy) != OpenResult::Ok) {
        closeDb();
        memoryOnly_ = true;
        log("prefs: " + name + " was unreadable (" + why + "), moved it to " + movedTo.string() +
            ", but cannot create a new store (" + reopenWhy + "); settings are kept in memory only");
        return;
    }
    log("prefs: " + name + " was unreadable (" + why + "); moved it to " + movedTo.string() +
        " and starting with empty settings");
}

int PrefsStore::openDb(int flags) {
    int rc = sqlite3_open_v2(file_.c_str(), &db_, flags, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, kOpenBusyTimeoutMs);
    } else {
        std::error_code ec;
        // A regular file that SQLite cannot open at all is as good as corrupt.
        if ((rc & 0xff) == SQLITE_CANTOPEN && std::filesystem::is_regular_file(file_, ec)) rc = SQLITE_NOTADB;
    }
    return rc;
}

int PrefsStore::checkAndLoad(int flags, bool& fresh, std::string& why) {
    const auto error = [&](int rc) {
        why = sqliteError(db_);
        return rc;
    };
    int rc = openDb(flags);
    if (rc != SQLITE_OK) return error(rc);

    std::string check;
    rc = query(db_, "PRAGMA quick_check", [&](sqlite3_stmt* s) {
        if (!check.empty()) check += "; ";
        check += columnText(s, 0);
        return check.size() < 200;
    });
    if (rc != SQLITE_OK) return error(rc);
    if (check != "ok") {
        why = "quick_check: " + check;
        return SQLITE_CORRUPT;
    }

    int objects = 0;
    std::string tableSql;
    rc = query(db_, "SELECT type, name, sql FROM sqlite_schema", [&](sqlite3_stmt* s) {
        ++objects;
        if (columnText(s, 0) == "table" && columnText(s, 1) == "prefs") tableSql = columnText(s, 2);
        return true;
    });
    if (rc != SQLITE_OK) return error(rc);
    int version = -1;
    rc = query(db_, "PRAGMA user_version", [&](sqlite3_stmt* s) {
        version = sqlite3_column_int(s, 0);
        return false;
    });
    if (rc != SQLITE_OK) return error(rc);
    fresh = objects == 0 && version == 0;  // an empty database, e.g. a zero-length file
    if (fresh) return SQLITE_OK;
    if (objects != 1 || tableSql != kSchema || version != kSchemaVersion) {
        why = "not a preferences store";
        return SQLITE_CORRUPT;
    }

    std::string badRow;
    rc = query(db_, "SELECT key, type, value FROM prefs", [&](sqlite3_stmt* s) {
        const int type = sqlite3_column_int(s, 1);
        const int valueType = sqlite3_column_type(s, 2);
        const sqlite3_int64 n = sqlite3_column_int64(s, 2);
        std::string key = columnText(s, 0);
        bool ok = sqlite3_column_type(s, 0) == SQLITE_TEXT && sqlite3_column_type(s, 1) == SQLITE_INTEGER;
        if (ok && type == kTypeInt && valueType == SQLITE_INTEGER && n >= INT32_MIN && n <= INT32_MAX)
            values_.emplace(std::move(key), Value(std::in_place_index<0>, static_cast<int>(n)));
        else if (ok && type == kTypeFloat && valueType == SQLITE_INTEGER && n >= 0 && n <= UINT32_MAX)
            values_.emplace(std::move(key),
                            Value(std::in_place_index<1>, std::bit_cast<float>(static_cast<std::uint32_t>(n))));
        else if (ok && type == kTypeString && valueType == SQLITE_TEXT)
            values_.emplace(std::move(key), Value(std::in_place_index<2>, columnText(s, 2)));
        else
            ok = false;
        if (!ok) badRow = "a row of unknown type, key '" + columnText(s, 0) + "'";
        return ok;
    });
    if (rc != SQLITE_OK) return error(rc);
    if (!badRow.empty()) {
        why = badRow;
        return SQLITE_CORRUPT;
    }
    return SQLITE_OK;
}

PrefsStore::OpenResult PrefsStore::tryOpen(std::string& why) {
    const auto fail = [&](int rc, std::string message) {
        why = std::move(message);
        closeDb();
        values_.clear();
        return isCorruption(rc) ? OpenResult::Corrupt : OpenResult::Unavailable;
    };

    // An existing file is checked and loaded through a read-only connection: a read-write one
    // may reset or checkpoint a -wal file it cannot make sense of, and a file moved aside must be
    // moved aside exactly as it was found. Only when a crash left a journal that must be rolled
    // back or a WAL index that must be rebuilt (SQLITE_READONLY_*) does the check need a writer.
    bool fresh = true;
    std::error_code ec;
    if (std::filesystem::exists(file_, ec)) {
        std::string checkWhy;
        int rc = checkAndLoad(SQLITE_OPEN_READONLY, fresh, checkWhy);
        if ((rc & 0xff) == SQLITE_READONLY) {
            closeDb();
            values_.clear();
            rc = checkAndLoad(SQLITE_OPEN_READWRITE, fresh, checkWhy);
        }
        if (rc != SQLITE_OK) return fail(rc, checkWhy);
        closeDb();
    }

    int rc = openDb(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (rc != SQLITE_OK) return fail(rc, sqliteError(db_));
    // Journal mode: WAL with synchronous=NORMAL. A commit appends its pages to the -wal file and
    // returns without fsync; the data is then in the OS page cache, which outlives a crash or a
    // kill -9 of the game, and the next open replays every committed transaction from the WAL
    // (a half-written one has no commit frame and is ignored). Only a power loss or OS crash can
    // drop the last few commits, and even then the file stays consistent. This keeps a frame's
    // commit to one small write(), far from the cost of an fsync per frame (synchronous=FULL).
    std::string mode;
    rc = query(db_, "PRAGMA journal_mode=WAL", [&](sqlite3_stmt* s) {
        mode = columnText(s, 0);
        return false;
    });
    if (rc != SQLITE_OK) return fail(rc, sqliteError(db_));
    // A file system without WAL support keeps the rollback journal, which with synchronous=NORMAL
    // also survives a process kill; only the commits are slower.
    rc = sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return fail(rc, sqliteError(db_));
    if (fresh) {
        const std::string create = std::string("BEGIN IMMEDIATE; ") + kSchema + "; PRAGMA user_version=" +
                                   std::to_string(kSchemaVersion) + "; COMMIT";
        rc = sqlite3_exec(db_, create.c_str(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return fail(rc, sqliteError(db_));
    }

    const std::pair<sqlite3_stmt**, const char*> statements[] = {
        {&begin_, "BEGIN IMMEDIATE"},
        {&commitStmt_, "COMMIT"},
        {&rollback_, "ROLLBACK"},
        {&upsert_,
         "INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3) "
         "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value"},
        {&delete_, "DELETE FROM prefs WHERE key = ?1"},
        {&deleteAll_, "DELETE FROM prefs"},
    };
    for (auto [stmt, sql] : statements) {
        rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr);
        if (rc != SQLITE_OK) return fail(rc, sqliteError(db_));
    }
    sqlite3_busy_timeout(db_, 0);
    return OpenResult::Ok;
}

bool PrefsStore::moveAside(std::filesystem::path& movedTo, std::string& why) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const std::string base = file_.string() + ".corrupt-" + std::to_string(seconds);
    std::error_code ec;
    movedTo = base;
    // Never replace an earlier copy moved aside within the same second.
    for (int n = 1; std::filesystem::exists(movedTo, ec) ||
                    std::filesystem::exists(std::filesystem::path(movedTo.string() + "-wal"), ec);
         ++n)
        movedTo = base + "." + std::to_string(n);
    std::filesystem::rename(file_, movedTo, ec);
    if (ec) {
        why = ec.message();
        return false;
    }
    // The journal files belong to the moved copy: left here, they would be taken for the new
    // store's (and a -wal may hold the newest data of the old one).
    for (const char* suffix : {"-wal", "-journal"}) {
        const std::filesystem::path from = file_.string() + suffix;
        if (std::filesystem::exists(from, ec)) std::filesystem::rename(from, movedTo.string() + suffix, ec);
    }
    std::filesystem::remove(file_.string() + "-shm", ec);
    return true;
}

void PrefsStore::closeDb() {
    for (sqlite3_stmt** stmt : {&begin_, &commitStmt_, &rollback_, &upsert_, &delete_, &deleteAll_}) {
        sqlite3_finalize(*stmt);
        *stmt = nullptr;
    }
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

bool PrefsStore::hasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

int PrefsStore::getInt(std::string_view key, int defaultValue) const {
    const auto it = values_.find(key);
    return it != values_.end() && it->second.index() == 0 ? std::get<0>(it->second) : defaultValue;
}

float PrefsStore::getFloat(std::string_view key, float defaultValue) const {
    const auto it = values_.find(key);
    return it != values_.end() && it->second.index() == 1 ? std::get<1>(it->second) : defaultValue;
}

std::string PrefsStore::getString(std::string_view key, std::string_view defaultValue) const {
    const auto it = values_.find(key);
    return it != values_.end() && it->second.index() == 2 ? std::get<2>(it->second) : std::string(defaultValue);
}

void PrefsStore::set(std::string_view key, Value value) {
    // After a commit the file matches values_, so writing the value a key already holds (same
    // type, same bits) changes nothing that needs saving.
    const auto it = values_.find(key);
    if (it != values_.end()) {
        const Value& old = it->second;
        const bool same = old.index() == value.index() &&
                          (old.index() != 1 ? old == value
                                            : std::bit_cast<std::uint32_t>(std::get<1>(old)) ==
                                                  std::bit_cast<std::uint32_t>(std::get<1>(value)));
        if (same) return;
        it->second = std::move(value);
    } else {
        values_.emplace(std::string(key), std::move(value));
    }
    dirty_.emplace(key);
}

void PrefsStore::setInt(std::string_view key, int value) { set(key, Value(std::in_place_index<0>, value)); }
void PrefsStore::setFloat(std::string_view key, float value) { set(key, Value(std::in_place_index<1>, value)); }
void PrefsStore::setString(std::string_view key, std::string_view value) {
    set(key, Value(std::in_place_index<2>, std::string(value)));
}

void PrefsStore::deleteKey(std::string_view key) {
    const auto it = values_.find(key);
    if (it == values_.end()) return;
    values_.erase(it);
    dirty_.emplace(key);
}

void PrefsStore::deleteAll() {
    if (values_.empty()) return;
    values_.clear();
    dirty_.clear();
    clearAll_ = true;
}

std::vector<PrefsStore::Entry> PrefsStore::entries() const {
    std::vector<Entry> out;
    out.reserve(values_.size());
    for (const auto& [key, value] : values_) {
        Entry& e = out.emplace_back(Entry{key, static_cast<Type>(value.index()), 0, 0, {}});
        if (value.index() == 0) e.intValue = std::get<0>(value);
        if (value.index() == 1) e.floatValue = std::get<1>(value);
        if (value.index() == 2) e.stringValue = std::get<2>(value);
    }
    return out;
}

bool PrefsStore::hasPendingChanges() const { return clearAll_ || !dirty_.empty(); }

bool PrefsStore::commit() {
    if (!hasPendingChanges()) return true;
    if (!db_) {
        if (!memoryOnly_) {  // an in-memory store by request has nothing to save
            dirty_.clear();
            clearAll_ = false;
            return true;
        }
        return false;  // already said at open that nothing reaches the disk
    }
    std::string why;
    if (!writePending(why)) {
        if (!failing_) log("prefs: saving " + file_.string() + " failed (" + why + "); the changes stay pending");
        failing_ = true;
        return false;
    }
    failing_ = false;
    dirty_.clear();
    clearAll_ = false;
    return true;
}

bool PrefsStore::writePending(std::string& why) {
    const auto step = [&](sqlite3_stmt* stmt) {
        const bool done = sqlite3_step(stmt) == SQLITE_DONE;
        if (!done) why = sqliteError(db_);
        sqlite3_reset(stmt);
        return done;
    };
    const auto abort = [&] {
        const std::string first = why;
        if (!sqlite3_get_autocommit(db_)) step(rollback_);
        why = first;
        return false;
    };

    if (!step(begin_)) return abort();
    if (clearAll_ && !step(deleteAll_)) return abort();
    for (const std::string& key : dirty_) {
        const auto it = values_.find(key);
        sqlite3_stmt* stmt = it == values_.end() ? delete_ : upsert_;
        sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        if (it != values_.end()) {
            const Value& v = it->second;
            switch (v.index()) {
                case 0:
                    sqlite3_bind_int(stmt, 2, kTypeInt);
                    sqlite3_bind_int64(stmt, 3, std::get<0>(v));
                    break;
                case 1:
                    sqlite3_bind_int(stmt, 2, kTypeFloat);
                    sqlite3_bind_int64(stmt, 3, std::bit_cast<std::uint32_t>(std::get<1>(v)));
                    break;
                default: {
                    const std::string& s = std::get<2>(v);
                    sqlite3_bind_int(stmt, 2, kTypeString);
                    sqlite3_bind_text(stmt, 3, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
                }
            }
        }
        const bool ok = step(stmt);
        sqlite3_clear_bindings(stmt);
        if (!ok) return abort();
    }
    if (!step(commitStmt_)) return abort();
    return true;
}

}  // namespace engine
