#pragma once
// The player's settings and progress: int, float and string values by key, kept in a SQLite file.
//
// Reads come from an in-memory copy loaded when the store opens; writes change that copy and
// mark the key as pending. commit() (called by the engine once at the end of every frame) writes
// every pending change in one transaction, so the file always holds the state of one whole
// commit.
//
// The file holds one table and user_version = 1:
//   CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value) WITHOUT ROWID
// type is 1 = int (value INTEGER), 2 = float (value INTEGER holding the IEEE-754 bit pattern, so
// every float including NaN payloads and -0 reads back bit-identical), 3 = string (value TEXT).
//
// A file that is not this (not SQLite, failing `PRAGMA quick_check`, another schema, a row of
// unknown type or with a value that does not fit its type) is renamed aside to
// "<file>.corrupt-<unix seconds>" (its -wal file moves along as "<that name>-wal") with one log
// line, and the store starts empty. A zero-length file is an empty SQLite database: the store
// starts empty on it as on a first run, with no log line.
//
// When the file cannot be created or opened (its folder cannot be made, the path is a folder,
// an I/O error...) the store works in memory only and says so in one log line; commit() then
// returns false and the changes stay pending, since nothing reaches the disk. An empty path asks
// for a store in memory only: no log line, and commit() succeeds.
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

class PrefsStore {
public:
    using LogFn = std::function<void(const std::string&)>;
    enum class Type { Int, Float, String };
    struct Entry {
        std::string key;
        Type type;
        int intValue = 0;
        float floatValue = 0;
        std::string stringValue;
    };

    // Opens or creates the store file (creating parent folders). Never throws.
    explicit PrefsStore(std::filesystem::path file, LogFn log = {});
    ~PrefsStore();  // commits what is pending
    PrefsStore(const PrefsStore&) = delete;
    PrefsStore& operator=(const PrefsStore&) = delete;

    bool hasKey(std::string_view key) const;
    // An absent key, or a key holding another type, gives the default.
    int getInt(std::string_view key, int defaultValue = 0) const;
    float getFloat(std::string_view key, float defaultValue = 0.0f) const;
    std::string getString(std::string_view key, std::string_view defaultValue = {}) const;
    void setInt(std::string_view key, int value);
    void setFloat(std::string_view key, float value);
    void setString(std::string_view key, std::string_view value);
    void deleteKey(std::string_view key);
    void deleteAll();
    std::vector<Entry> entries() const;  // sorted by key (byte order)

    // Writes every change since the last commit in one transaction. Returns false (and logs
    // once per failure streak) when the write fails; the changes stay pending and the next
    // commit tries again.
    bool commit();
    bool hasPendingChanges() const;
    const std::filesystem::path& file() const { return file_; }

private:
    using Value = std::variant<int, float, std::string>;  // index = Type
    enum class OpenResult { Ok, Corrupt, Unavailable };

    void open();
    OpenResult tryOpen(std::string& why);
    int openDb(int flags);
    int checkAndLoad(int flags, bool& fresh, std::string& why);
    bool moveAside(std::filesystem::path& movedTo, std::string& why);
    bool writePending(std::string& why);
    void closeDb();
    void set(std::string_view key, Value value);
    void log(const std::string& line) const;

    std::filesystem::path file_;
    LogFn log_;
    std::map<std::string, Value, std::less<>> values_;
    std::set<std::string, std::less<>> dirty_;  // keys to write from values_ (or delete if absent)
    bool clearAll_ = false;                      // a deleteAll() is pending
    bool memoryOnly_ = false;                    // the file could not be used
    bool failing_ = false;                       // the last commit failed (one log per streak)

    sqlite3* db_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commitStmt_ = nullptr;
    sqlite3_stmt* rollback_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* delete_ = nullptr;
    sqlite3_stmt* deleteAll_ = nullptr;
};

}  // namespace engine
