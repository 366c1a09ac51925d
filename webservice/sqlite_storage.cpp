/*
 * Keeps players, monthly kills, joined ids, game servers and service keys in one SQLite database
 * in WAL mode. A request method locks mutex_, so db_ and its cached statements serve one request
 * at a time, then runs Query objects, inside a Transaction where several statements must land
 * together. Player ids go through canonicalId first, so a joined id reaches the record that
 * absorbed it. Each commit fires the WAL hook, which tells a checkpoint thread with its own
 * connection how long the journal is. Where both locks are needed, mutex_ comes before
 * checkpointMutex_: the hook runs under mutex_, and the thread releases checkpointMutex_ before
 * taking mutex_.
 */
#include "sqlite_storage.h"

#include <sqlite3.h>

namespace korvane::web {

namespace {

// Stored in the file as user_version; the constructor refuses a file that carries a higher number.
constexpr int kSchemaVersion = 1;
// The journal's size. Under a steady stream of commits a checkpoint that runs beside them
// never catches up with the last one, and the journal starts over only once one has: so past
// the second mark the checkpoint thread finishes with requests held for a moment.
constexpr int kCheckpointBytes = 4 * 1024 * 1024;         // the checkpoint thread copies from here
constexpr int kLockedCheckpointBytes = 16 * 1024 * 1024;  // and finishes with requests held from here
// Has to stay above the other two marks, so that the thread gets its chance before a request pays
// for the copying.
constexpr int kWriterCheckpointBytes = 32 * 1024 * 1024;  // a commit checkpoints itself past this
// New files use small pages: a kill post changes five of them (two tables, three indexes), so
// the journal, and the copying and disk waits of every checkpoint, shrink with the page. Files
// made with larger pages keep them.
constexpr int kNewFilePageBytes = 1024;
constexpr int kJournalSizeLimitBytes = 16 * 1024 * 1024;  // the file is cut back to this

// Run at every start. IF NOT EXISTS leaves existing tables as they are, so a column changed here
// does not reach a file that already has the table.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS meta(
  key TEXT PRIMARY KEY,
  value BLOB NOT NULL
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS players(
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  kills INTEGER NOT NULL,
  flag INTEGER NOT NULL
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS players_by_kills ON players(kills DESC, id);
CREATE TABLE IF NOT EXISTS monthly_kills(
  month INTEGER NOT NULL,
  player_id TEXT NOT NULL,
  kills INTEGER NOT NULL,
  PRIMARY KEY(month, player_id)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS monthly_by_kills ON monthly_kills(month, kills DESC, player_id);
CREATE INDEX IF NOT EXISTS monthly_by_player ON monthly_kills(player_id);
CREATE TABLE IF NOT EXISTS joined_ids(
  old_id TEXT PRIMARY KEY,
  player_id TEXT NOT NULL
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS joined_by_player ON joined_ids(player_id);
CREATE TABLE IF NOT EXISTS servers(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  address TEXT NOT NULL,
  port INTEGER NOT NULL,
  game_type TEXT NOT NULL,
  max_players INTEGER NOT NULL,
  version INTEGER NOT NULL,
  secret_salt BLOB NOT NULL,
  secret_hash BLOB NOT NULL,
  registered_ms INTEGER NOT NULL,
  status INTEGER NOT NULL DEFAULT 0,
  players INTEGER NOT NULL DEFAULT 0,
  last_pulse_ms INTEGER
);
)sql";

// Call it straight after the failing SQLite call: sqlite3_errmsg describes the connection's latest
// error, and another call could replace it. db is null when SQLite could not even allocate the
// connection.
[[noreturn]] void fail(sqlite3* db, const std::string& what) {
    throw StorageError(what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

// SQLite returns a null pointer for NULL and for a zero-length blob alike, so both come back as
// empty Bytes.
Bytes blobOf(sqlite3_stmt* s, int column) {
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(s, column));
    const int size = sqlite3_column_bytes(s, column);
    return data ? Bytes(data, data + size) : Bytes{};
}

}  // namespace

// Binds parameters to a cached statement, steps it, and leaves it reset for the next user.
class SqliteStorage::Query {
public:
    // Borrows the statement from the cache in prepared(). Two live Query objects on the same SQL
    // would share one cursor and one set of bindings, so finish one before making the next.
    Query(sqlite3* db, sqlite3_stmt* s) : db_(db), s_(s) {}
    ~Query() {
        // A SELECT left on a row, as in canonicalId, keeps its read snapshot open until this
        // reset, and an open snapshot stops the journal from starting over.
        sqlite3_reset(s_);
        // addServer relies on this: a parameter it leaves unbound must read as NULL, not as the
        // value from the call before.
        sqlite3_clear_bindings(s_);
    }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // Parameter indexes count from 1, as in ?1, while the column indexes of the readers below
    // count from 0.
    Query& bind(int index, std::int64_t value) {
        check(sqlite3_bind_int64(s_, index, value));
        return *this;
    }
    Query& bind(int index, std::string_view text) {
        // SQLITE_TRANSIENT makes SQLite take its own copy, so the caller's buffer need not outlive
        // this call.
        check(sqlite3_bind_text(s_, index, text.data(), static_cast<int>(text.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    Query& bind(int index, const Bytes& blob) {
        check(sqlite3_bind_blob(s_, index, blob.data(), static_cast<int>(blob.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    // True while there is a row to read.
    bool step() {
        const int rc = sqlite3_step(s_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        // Reached for a lock still busy after the timeout or a broken constraint as well as for
        // disk errors; the exception then unwinds through any open Transaction, which rolls back.
        fail(db_, "query failed");
    }
    void run() {
        while (step()) {
        }
    }
    std::int64_t integer(int column) const { return sqlite3_column_int64(s_, column); }
    bool isNull(int column) const { return sqlite3_column_type(s_, column) == SQLITE_NULL; }
    // Copies the text out, because SQLite's pointer dies at the next step or reset. NULL becomes
    // an empty string; use isNull where the difference matters.
    std::string text(int column) const {
        const auto* data = sqlite3_column_text(s_, column);
        return data ? std::string(reinterpret_cast<const char*>(data),
                                  static_cast<std::size_t>(sqlite3_column_bytes(s_, column)))
                    : std::string();
    }
    Bytes blob(int column) const { return blobOf(s_, column); }

private:
    void check(int rc) {
        if (rc != SQLITE_OK) fail(db_, "binding a value failed");
    }
    sqlite3* db_;
    sqlite3_stmt* s_;
};

namespace {

// BEGIN IMMEDIATE takes the write lock at once, so two writers never deadlock upgrading.
class Transaction {
public:
    explicit Transaction(sqlite3* db) : db_(db) {
        if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(db_, "cannot start a transaction");
    }
    // Covers exceptions and early returns such as those in joinPlayers. A failed COMMIT leaves
    // open_ true, so that case is rolled back here too.
    ~Transaction() {
        if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit() {
        if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(db_, "commit failed");
        open_ = false;
    }

private:
    sqlite3* db_;
    bool open_ = true;
};

}  // namespace

namespace {
sqlite3* openDatabase(const std::string& path) {
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    // SQLite usually hands back a connection even when opening fails. Its message has to be copied
    // before the connection is closed, and it has to be closed or it leaks.
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close_v2(db);
        throw StorageError("cannot open " + path + ": " + message);
    }
    // A statement that meets another connection's lock retries for up to five seconds before it
    // reports busy. Passive checkpoints do not use this wait, so the hook below learns of a
    // running pass at once.
    sqlite3_busy_timeout(db, 5000);
    return db;
}
}  // namespace

SqliteStorage::SqliteStorage(const std::string& path) {
    db_ = openDatabase(path);
    try {
        {
            // Has to come before the switch to WAL, after which the page size can no longer
            // change.
            exec(("PRAGMA page_size=" + std::to_string(kNewFilePageBytes)).c_str());  // new files only
            Query q(db_, prepared("PRAGMA journal_mode=WAL"));
            if (!q.step() || q.text(0) != "wal") fail(db_, path + ": cannot switch to WAL");
        }
        // In WAL mode this lets a commit return without waiting for the disk. A power cut may lose
        // the latest commits but does not corrupt the file.
        exec("PRAGMA synchronous=NORMAL");
        exec("PRAGMA foreign_keys=ON");
        // The hook below takes the place of SQLite's own automatic checkpoint.
        exec(("PRAGMA journal_size_limit=" + std::to_string(kJournalSizeLimitBytes)).c_str());
        {
            Query q(db_, prepared("PRAGMA page_size"));
            // A journal frame is one page plus a 24-byte header. With 1024-byte pages a frame is
            // 1048 bytes, and the marks become 4002, 16008 and 32017 frames; with 4096-byte pages
            // they are 1018, 4072 and 8144.
            const int frameBytes = (q.step() ? static_cast<int>(q.integer(0)) : 4096) + 24;
            checkpointFrames_ = kCheckpointBytes / frameBytes;
            lockedCheckpointFrames_ = kLockedCheckpointBytes / frameBytes;
            writerCheckpointFrames_ = kWriterCheckpointBytes / frameBytes;
        }
        // A new file reports user_version 0. The check comes before the schema runs, so the tables
        // of a file with a higher version are not touched.
        int version = 0;
        {
            Query q(db_, prepared("PRAGMA user_version"));
            if (q.step()) version = static_cast<int>(q.integer(0));
        }
        if (version > kSchemaVersion)
            throw StorageError(path + " was written by a newer korvane-web (schema " +
                               std::to_string(version) + ")");
        {
            // Tables and version number commit together, so a crash midway cannot leave a version
            // that its tables do not match.
            Transaction tx(db_);
            exec(kSchema);
            exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str());
            tx.commit();
        }
        // A connection of its own lets the thread copy the journal without holding mutex_. The
        // synchronous setting belongs to a connection, not to the file, so it is set again here.
        checkpointDb_ = openDatabase(path);
        if (sqlite3_exec(checkpointDb_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr) !=
            SQLITE_OK)
            fail(checkpointDb_, path);
    } catch (...) {
        // The destructor does not run when a constructor throws, so both connections and the
        // cached statements are released here. close() copes with whichever of them were not yet
        // made.
        close();
        throw;
    }
    // Runs after each commit, on the committing request's thread, which holds mutex_.
    sqlite3_wal_hook(
        db_,
        [](void* self, sqlite3* db, const char*, int frames) {
            auto* storage = static_cast<SqliteStorage*>(self);
            bool wake;
            {
                std::lock_guard lock(storage->checkpointMutex_);
                const int before = storage->walFrames_;
                const int start = storage->checkpointFrames_, held = storage->lockedCheckpointFrames_;
                // Wakes the thread when a mark is crossed, not on each commit past it. With marks
                // 4002 and 16008, going from 4000 to 4005 frames wakes it, 4005 to 4010 does not,
                // and 16005 to 16010 does again.
                wake = (frames >= start && before < start) || (frames >= held && before < held);
                storage->walFrames_ = frames;
            }
            if (wake) storage->checkpointWake_.notify_one();
            // The thread has fallen behind: with nothing else of this process in the file, a
            // checkpoint here completes. Should the thread be in a pass of its own (which
            // holds the checkpoint lock), wait for its end first; no commit comes meanwhile.
            if (frames >= storage->writerCheckpointFrames_ &&
                sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) ==
                    SQLITE_BUSY) {
                {
                    std::unique_lock lock(storage->checkpointMutex_);
                    // The wait is capped because this request holds mutex_, and all other requests
                    // queue behind it.
                    storage->passDone_.wait_for(lock, std::chrono::seconds(5),
                                                [&] { return !storage->inPass_; });
                }
                sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            }
            // Any other value would make the statement report an error although its commit has
            // already happened. A checkpoint that failed costs nothing but time: the frames stay
            // in the journal for a later pass.
            return SQLITE_OK;
        },
        this);
    // Started last, once both connections and the frame marks it reads are in place.
    checkpointer_ = std::thread([this] { checkpointLoop(); });
}

void SqliteStorage::checkpointLoop() {
    std::unique_lock lock(checkpointMutex_);
    bool caughtUp = true;
    while (!stopping_) {
        // The one-second timeout matters on a quiet service: a few frames below the first mark are
        // still copied soon after they arrive.
        if (caughtUp)
            checkpointWake_.wait_for(lock, std::chrono::seconds(1),
                                     [&] { return stopping_ || walFrames_ >= checkpointFrames_; });
        else  // commits keep coming, or a reader holds frames back: try again shortly
            checkpointWake_.wait_for(lock, std::chrono::milliseconds(100), [&] {
                return stopping_ || walFrames_ >= lockedCheckpointFrames_;
            });
        if (stopping_) break;
        // Nothing has been committed since the last complete pass.
        if (walFrames_ == 0) continue;
        // Decided before the pass, while checkpointMutex_ is held; commits during the pass do not
        // change it.
        const bool holdRequests = walFrames_ >= lockedCheckpointFrames_;
        inPass_ = true;
        lock.unlock();
        // PASSIVE: copies what it can without holding up readers or writers. The disk waits
        // (the slow part) happen here, beside the requests.
        int logFrames = 0, done = 0;
        int rc = sqlite3_wal_checkpoint_v2(checkpointDb_, nullptr, SQLITE_CHECKPOINT_PASSIVE,
                                           &logFrames, &done);
        {
            std::lock_guard passLock(checkpointMutex_);
            // Cleared before mutex_ is taken below. A commit waiting in the hook holds mutex_
            // until inPass_ drops, so in the other order the two would block each other until the
            // hook's wait ran out.
            inPass_ = false;
        }
        passDone_.notify_all();
        if (holdRequests && !(rc == SQLITE_OK && done >= logFrames)) {
            // Again with requests held: only what came in meanwhile is left to copy, and with
            // no commit in between the pass completes, so the next commit starts the journal
            // over (and journal_size_limit cuts the file back).
            std::lock_guard requests(mutex_);
            rc = sqlite3_wal_checkpoint_v2(checkpointDb_, nullptr, SQLITE_CHECKPOINT_PASSIVE,
                                           &logFrames, &done);
        }
        lock.lock();
        // Complete means all frames were copied: 16010 in the journal with 16010 done is caught
        // up, with 15900 done it is not, and the loop then tries again within 100 ms.
        caughtUp = rc == SQLITE_OK && done >= logFrames;
        if (caughtUp) walFrames_ = 0;  // all copied: the next commit starts the journal over
    }
}

void SqliteStorage::close() {
    {
        std::lock_guard lock(checkpointMutex_);
        // Set under the lock, so the thread cannot check the flag, miss the notification and then
        // sleep.
        stopping_ = true;
    }
    checkpointWake_.notify_one();
    // The thread must be gone before checkpointDb_ is closed, since it may be in the middle of a
    // pass. Do not call close() with mutex_ held: the thread may need it to finish that pass.
    if (checkpointer_.joinable()) checkpointer_.join();
    sqlite3_close_v2(checkpointDb_);
    checkpointDb_ = nullptr;
    // Statements go before their connection, because sqlite3_close_v2 keeps a connection alive
    // while any statement on it remains.
    for (auto& [sql, s] : statements_) sqlite3_finalize(s);
    statements_.clear();
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

SqliteStorage::~SqliteStorage() { close(); }

// Compiles a statement on first use and hands out the same one afterwards; the cache owns it until
// close(). Apart from the constructor, which runs before any sharing, callers hold mutex_.
sqlite3_stmt* SqliteStorage::prepared(const char* sql) {
    auto it = statements_.find(sql);
    if (it != statements_.end()) return it->second;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
        fail(db_, std::string("cannot prepare \"") + sql + "\"");
    statements_.emplace(sql, s);
    return s;
}

void SqliteStorage::exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw StorageError(std::string("statement failed: ") + message);
    }
}

// Expects mutex_ to be held. An id that was never joined comes back unchanged, whether or not such
// a player exists. One lookup is enough because joinPlayers keeps the table free of chains.
std::string SqliteStorage::canonicalId(std::string_view id) {
    Query q(db_, prepared("SELECT player_id FROM joined_ids WHERE old_id = ?1"));
    q.bind(1, id);
    return q.step() ? q.text(0) : std::string(id);
}

// Expects mutex_ to be held and an id that has been through canonicalId; a joined id passed
// directly would look unknown.
std::optional<PlayerRecord> SqliteStorage::playerById(std::string_view canonical) {
    Query q(db_, prepared("SELECT name, kills, flag FROM players WHERE id = ?1"));
    q.bind(1, canonical);
    if (!q.step()) return std::nullopt;
    return PlayerRecord{q.text(0), q.integer(1), static_cast<int>(q.integer(2))};
}

std::optional<PlayerRecord> SqliteStorage::findPlayer(std::string_view id) {
    std::lock_guard lock(mutex_);
    return playerById(canonicalId(id));
}

// The result lines up with ids: entry i answers ids[i], nullopt marks an unknown player and a
// repeated id is answered again. One lock spans the list, so no other request writes between two
// lookups.
std::vector<std::optional<PlayerRecord>> SqliteStorage::findPlayers(
    const std::vector<std::string>& ids) {
    std::lock_guard lock(mutex_);
    std::vector<std::optional<PlayerRecord>> out;
    out.reserve(ids.size());
    for (const auto& id : ids) out.push_back(playerById(canonicalId(id)));
    return out;
}

void SqliteStorage::addKills(std::string_view id, std::string_view name, int kills, int month) {
    std::lock_guard lock(mutex_);
    Transaction tx(db_);
    const std::string player = canonicalId(id);
    // In the update, kills is the stored total and excluded.kills the posted one: 40 stored and 3
    // posted give 43. A new player starts with the posted kills and flag 0. An empty name keeps
    // the stored one.
    Query(db_, prepared("INSERT INTO players(id, name, kills, flag) VALUES(?1, ?2, ?3, 0) "
                        "ON CONFLICT(id) DO UPDATE SET kills = kills + excluded.kills, "
                        "name = CASE WHEN excluded.name <> '' THEN excluded.name ELSE name END"))
        .bind(1, player)
        .bind(2, name)
        .bind(3, kills)
        .run();
    // Same transaction as the total above, so the two tables cannot drift apart if one write
    // fails.
    Query(db_, prepared("INSERT INTO monthly_kills(month, player_id, kills) VALUES(?1, ?2, ?3) "
                        "ON CONFLICT(month, player_id) DO UPDATE SET kills = kills + excluded.kills"))
        .bind(1, month)
        .bind(2, player)
        .bind(3, kills)
        .run();
    tx.commit();
}

bool SqliteStorage::setFlag(std::string_view id, int flag) {
    std::lock_guard lock(mutex_);
    Transaction tx(db_);
    Query(db_, prepared("UPDATE players SET flag = ?2 WHERE id = ?1"))
        .bind(1, canonicalId(id))
        .bind(2, flag)
        .run();
    // Counts rows matched, not values altered: setting the flag a player already has still returns
    // true. An unknown player gives false, and no record is created.
    const bool found = sqlite3_changes(db_) > 0;
    tx.commit();
    return found;
}

// Moves the old player's record into the new one and leaves the old id as an alias. With 120 kills
// on the old record and 30 on the new, the new one ends with 150. The new player need not exist
// yet.
JoinResult SqliteStorage::joinPlayers(std::string_view oldId, std::string_view newId,
                                      std::string_view name) {
    std::lock_guard lock(mutex_);
    Transaction tx(db_);
    const std::string from = canonicalId(oldId);
    const std::string to = canonicalId(newId);
    // Also catches a join in the reverse direction: after A was joined into B, both ids resolve to
    // B. Without this the deletes below would remove the player's only record.
    if (from == to) return JoinResult::AlreadyJoined;
    const auto old = playerById(from);
    if (!old) return JoinResult::OldUnknown;
    const auto current = playerById(to);

    std::string joinedName = old->name;
    // The old record's name wins, then the new record's, then the one passed in. The flag follows
    // the same order, with 0 counting as unset.
    if (joinedName.empty()) joinedName = current && !current->name.empty() ? current->name : name;
    const int joinedFlag = old->flag != 0 ? old->flag : (current ? current->flag : 0);
    Query(db_, prepared("INSERT INTO players(id, name, kills, flag) VALUES(?1, ?2, ?3, ?4) "
                        "ON CONFLICT(id) DO UPDATE SET kills = kills + excluded.kills, "
                        "name = excluded.name, flag = excluded.flag"))
        .bind(1, to)
        .bind(2, joinedName)
        .bind(3, old->kills)
        .bind(4, joinedFlag)
        .run();
    // Adds up month by month: 10 old and 5 new kills in one month become 15, and a month known
    // only to the old id is carried over. It must run before the delete that follows.
    Query(db_, prepared("INSERT INTO monthly_kills(month, player_id, kills) "
                        "SELECT month, ?2, kills FROM monthly_kills WHERE player_id = ?1 "
                        "ON CONFLICT(month, player_id) DO UPDATE SET kills = kills + excluded.kills"))
        .bind(1, from)
        .bind(2, to)
        .run();
    Query(db_, prepared("DELETE FROM monthly_kills WHERE player_id = ?1")).bind(1, from).run();
    Query(db_, prepared("DELETE FROM players WHERE id = ?1")).bind(1, from).run();
    // Ids already joined into the old record follow it, so every id resolves in one step.
    Query(db_, prepared("UPDATE joined_ids SET player_id = ?2 WHERE player_id = ?1"))
        .bind(1, from)
        .bind(2, to)
        .run();
    // Join A into B, then B into C: the update above turns A's entry from B to C, and this adds B
    // to C. C itself has no entry, so both ids resolve in one lookup.
    Query(db_, prepared("INSERT INTO joined_ids(old_id, player_id) VALUES(?1, ?2) "
                        "ON CONFLICT(old_id) DO UPDATE SET player_id = excluded.player_id"))
        .bind(1, from)
        .bind(2, to)
        .run();
    tx.commit();
    return JoinResult::Joined;
}

// Players without kills are left out. Ties are ordered by id so the list is stable, and
// players_by_kills has the same order, so SQLite can stop after limit rows.
std::vector<RankedPlayer> SqliteStorage::topAllTime(int limit) {
    std::lock_guard lock(mutex_);
    Query q(db_, prepared("SELECT name, kills, flag FROM players WHERE kills > 0 "
                          "ORDER BY kills DESC, id LIMIT ?1"));
    q.bind(1, limit);
    std::vector<RankedPlayer> out;
    while (q.step()) out.push_back({q.text(0), q.integer(1), static_cast<int>(q.integer(2))});
    return out;
}

// Kills come from the chosen month, name and flag from the player's current record. Joined players
// appear once, since joinPlayers moves their monthly rows.
std::vector<RankedPlayer> SqliteStorage::topMonthly(int month, int limit) {
    std::lock_guard lock(mutex_);
    Query q(db_, prepared("SELECT p.name, m.kills, p.flag FROM monthly_kills m "
                          "JOIN players p ON p.id = m.player_id "
                          "WHERE m.month = ?1 AND m.kills > 0 "
                          "ORDER BY m.kills DESC, m.player_id LIMIT ?2"));
    q.bind(1, month).bind(2, limit);
    std::vector<RankedPlayer> out;
    while (q.step()) out.push_back({q.text(0), q.integer(1), static_cast<int>(q.integer(2))});
    return out;
}

int SqliteStorage::addServer(const ServerRegistration& server, const SecretHash& secret,
                             std::optional<int> id, std::int64_t nowMs) {
    std::lock_guard lock(mutex_);
    Transaction tx(db_);
    if (id) {
        Query q(db_, prepared("SELECT 1 FROM servers WHERE id = ?1"));
        q.bind(1, *id);
        // Gives a readable error in place of a constraint failure. The write lock is already held,
        // so another process cannot take the id between this check and the insert.
        if (q.step()) throw StorageError("server id " + std::to_string(*id) + " is taken");
    }
    Query insert(db_, prepared("INSERT INTO servers(id, name, address, port, game_type, "
                               "max_players, version, secret_salt, secret_hash, registered_ms) "
                               "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"));
    // Left unbound, ?1 is NULL and SQLite picks the id. With AUTOINCREMENT it does not reuse
    // removed ones: after servers 1 to 3, removing 3 still makes the next one 4.
    if (id) insert.bind(1, *id);
    insert.bind(2, server.name)
        .bind(3, server.address)
        .bind(4, server.port)
        .bind(5, server.gameType)
        .bind(6, server.maxPlayers)
        .bind(7, server.version)
        .bind(8, secret.salt)
        .bind(9, secret.hash)
        .bind(10, nowMs)
        .run();
    const auto newId = static_cast<int>(sqlite3_last_insert_rowid(db_));
    tx.commit();
    return newId;
}

bool SqliteStorage::removeServer(int id) {
    std::lock_guard lock(mutex_);
    Transaction tx(db_);
    Query(db_, prepared("DELETE FROM servers WHERE id = ?1")).bind(1, id).run();
    const bool found = sqlite3_changes(db_) > 0;
    tx.commit();
    return found;
}

namespace {
// serverFrom reads these columns by position, from id at 0 to last_pulse_ms at 9, so change both
// together.
constexpr const char* kServerColumns =
    "SELECT id, name, address, port, game_type, max_players, version, status, players, "
    "last_pulse_ms FROM servers ";

ServerRecord serverFrom(const SqliteStorage::Query& q) {
    ServerRecord r;
    r.id = static_cast<int>(q.integer(0));
    r.registration = {q.text(1),
                      q.text(2),
                      static_cast<int>(q.integer(3)),
                      q.text(4),
                      static_cast<int>(q.integer(5)),
                      static_cast<int>(q.integer(6))};
    r.status = static_cast<int>(q.integer(7));
    r.players = static_cast<int>(q.integer(8));
    // A server that has not yet pulsed has NULL here and keeps lastPulseMs unset, which differs
    // from a pulse at time 0.
    if (!q.isNull(9)) r.lastPulseMs = q.integer(9);
    return r;
}
}  // namespace

std::vector<ServerRecord> SqliteStorage::servers() {
    static const std::string sql = std::string(kServerColumns) + "ORDER BY id";
    std::lock_guard lock(mutex_);
    Query q(db_, prepared(sql.c_str()));
    std::vector<ServerRecord> out;
    while (q.step()) out.push_back(serverFrom(q));
    return out;
}

// The limit is inclusive: with sinceMs 70000 a pulse at 70000 is listed and one at 69999 is not. A
// server without a pulse drops out as well, because comparing NULL is not true in SQL.
std::vector<ServerRecord> SqliteStorage::listedServers(int version, std::int64_t sinceMs) {
    static const std::string sql =
        std::string(kServerColumns) +
        "WHERE version = ?1 AND status = 1 AND last_pulse_ms >= ?2 ORDER BY id";
    std::lock_guard lock(mutex_);
    Query q(db_, prepared(sql.c_str()));
    q.bind(1, version).bind(2, sinceMs);
    std::vector<ServerRecord> out;
    while (q.step()) out.push_back(serverFrom(q));
    return out;
}

std::optional<ServerCredentials> SqliteStorage::serverCredentials(int id) {
    std::lock_guard lock(mutex_);
    Query q(db_, prepared("SELECT secret_salt, secret_hash, max_players, status, last_pulse_ms "
                          "FROM servers WHERE id = ?1"));
    q.bind(1, id);
    if (!q.step()) return std::nullopt;
    ServerCredentials c{{q.blob(0), q.blob(1)}, static_cast<int>(q.integer(2)),
                        static_cast<int>(q.integer(3)), std::nullopt};
    if (!q.isNull(4)) c.lastPulseMs = q.integer(4);
    return c;
}

// A single statement commits by itself, so no Transaction is needed. Returns false when no server
// has this id.
bool SqliteStorage::recordPulse(int id, int status, int players, std::int64_t nowMs) {
    std::lock_guard lock(mutex_);
    Query(db_, prepared("UPDATE servers SET status = ?2, players = ?3, last_pulse_ms = ?4 "
                        "WHERE id = ?1"))
        .bind(1, id)
        .bind(2, status)
        .bind(3, players)
        .bind(4, nowMs)
        .run();
    return sqlite3_changes(db_) > 0;
}

// data_version moves when another connection changes the file, not for commits made through db_.
// Compare it for equality with an earlier reading; the number itself means nothing.
std::uint64_t SqliteStorage::outsideChangeCount() {
    std::lock_guard lock(mutex_);
    Query q(db_, prepared("PRAGMA data_version"));
    return q.step() ? static_cast<std::uint64_t>(q.integer(0)) : 0;
}

// Returns the same key for a name on every call, creating it on first use. Later calls also draw
// 32 random bytes, but DO NOTHING discards them. Reading back under the same write lock makes
// processes that start together agree on one key.
Bytes SqliteStorage::serviceKey(std::string_view name) {
    std::lock_guard lock(mutex_);
    Transaction tx(db_);
    Query(db_, prepared("INSERT INTO meta(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO NOTHING"))
        .bind(1, name)
        .bind(2, randomBytes(32))
        .run();
    Bytes key;
    {
        Query q(db_, prepared("SELECT value FROM meta WHERE key = ?1"));
        q.bind(1, name);
        if (q.step()) key = q.blob(0);
    }
    tx.commit();
    return key;
}

}  // namespace korvane::web
