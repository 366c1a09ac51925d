/*
 * Keeps players, monthly kills, servers and service keys in PostgreSQL through libpq. Most calls
 * borrow a pooled connection as a Lease and run prepared statements on it: reads and repeatable
 * writes go through withConnection, while writes whose steps must hold together go through
 * transaction, which reruns its body after a conflict. The constructor brings the schema up to
 * date before it starts the listener thread. That thread has a connection of its own outside the
 * pool and raises changes_ when servers change, which outsideChangeCount reports. The destructor
 * stops the thread before it closes the descriptor that wakes it.
 */
#include "postgres_storage.h"

#include <libpq-fe.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstring>
#include <random>
#include <cstdlib>
#include <iterator>
#include <unordered_set>
#include <utility>

namespace korvane::web {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Must be the channel named in the migrations' pg_notify call; with another name the listener
// would hear nothing and only the timed tick would show changes.
constexpr const char* kServersChannel = "korvane_servers";
constexpr std::int64_t kMigrationLockKey = 0x6b6f7276616e65;  // one migration at a time
constexpr auto kPoolWait = std::chrono::seconds(10);
constexpr auto kCacheExpiry = std::chrono::seconds(1);  // in case a notification goes missing
// Counts each run of a transaction's body, whether it ended in a conflict or returned nothing.
// Replacing a dead connection uses up one attempt as well.
constexpr int kConflictAttempts = 12;

// Each entry takes the schema from the version before it to its own (its index + 1). Append
// new versions; never edit one that has shipped.
constexpr const char* kMigrations[] = {
    R"sql(
CREATE TABLE meta(
  key text COLLATE "C" PRIMARY KEY,
  value bytea NOT NULL
);
CREATE TABLE players(
  id text COLLATE "C" PRIMARY KEY,
  name text NOT NULL,
  kills bigint NOT NULL,
  flag integer NOT NULL
);
CREATE INDEX players_by_kills ON players(kills DESC, id);
CREATE TABLE monthly_kills(
  month integer NOT NULL,
  player_id text COLLATE "C" NOT NULL,
  kills bigint NOT NULL,
  PRIMARY KEY(month, player_id)
);
CREATE INDEX monthly_by_kills ON monthly_kills(month, kills DESC, player_id);
CREATE INDEX monthly_by_player ON monthly_kills(player_id);
CREATE TABLE joined_ids(
  old_id text COLLATE "C" PRIMARY KEY,
  player_id text COLLATE "C" NOT NULL
);
CREATE INDEX joined_by_player ON joined_ids(player_id);
CREATE TABLE servers(
  id integer PRIMARY KEY,
  name text NOT NULL,
  address text NOT NULL,
  port integer NOT NULL,
  game_type text NOT NULL,
  max_players integer NOT NULL,
  version integer NOT NULL,
  secret_salt bytea NOT NULL,
  secret_hash bytea NOT NULL,
  registered_ms bigint NOT NULL,
  status integer NOT NULL DEFAULT 0,
  players integer NOT NULL DEFAULT 0,
  last_pulse_ms bigint
);
-- The last server id handed out, so ids of removed servers are not handed out again.
CREATE TABLE server_ids(last_id integer NOT NULL);
INSERT INTO server_ids VALUES (0);
CREATE FUNCTION korvane_servers_changed() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  PERFORM pg_notify('korvane_servers', '');
  RETURN NULL;
END $$;
CREATE TRIGGER servers_changed AFTER INSERT OR UPDATE OR DELETE ON servers
  FOR EACH STATEMENT EXECUTE FUNCTION korvane_servers_changed();
)sql",
    // A pulse that only moves a listed server's time changes no list another process holds
    // (its cache expires by the listing window and within a second anyway), so it notifies
    // nobody: every notifying commit takes the database's notification lock, and pulses are
    // most of the writes. 30000 is the listing window (kListingWindowMs in service.h).
    R"sql(
DROP TRIGGER servers_changed ON servers;
CREATE TRIGGER servers_added_or_removed AFTER INSERT OR DELETE ON servers
  FOR EACH STATEMENT EXECUTE FUNCTION korvane_servers_changed();
CREATE TRIGGER servers_changed AFTER UPDATE ON servers FOR EACH ROW
  WHEN (ROW(OLD.name, OLD.address, OLD.port, OLD.game_type, OLD.max_players, OLD.version,
            OLD.status, OLD.players)
          IS DISTINCT FROM
        ROW(NEW.name, NEW.address, NEW.port, NEW.game_type, NEW.max_players, NEW.version,
            NEW.status, NEW.players)
        OR OLD.last_pulse_ms IS NULL OR NEW.last_pulse_ms IS NULL
        OR NEW.last_pulse_ms - OLD.last_pulse_ms >= 30000)
  EXECUTE FUNCTION korvane_servers_changed();
)sql",
};
// Follows the length of the list, so appending a migration is enough to raise it. With two entries
// it is 2, and a database at version 1 runs only kMigrations[1].
constexpr int kSchemaVersion = static_cast<int>(std::size(kMigrations));

// A statement prepared on each connection the first time that connection runs it.
struct Statement {
    // Names the statement on the server, so no two statements may share a name. It also opens the
    // error message when the statement fails.
    const char* name;
    const char* sql;
};

// An id that was not joined into another resolves to itself, so this yields exactly one row
// whether or not the player exists. The cast gives the parameter a type, since statements are
// prepared without any.
constexpr Statement kResolveId{
    "resolve_id", "SELECT COALESCE((SELECT player_id FROM joined_ids WHERE old_id = $1), $1::text)"};
// Locks a player's record (by its id once joins are followed) for this transaction. Every
// writer of a record holds its lock, and a join holds both records', so a join and a kill
// post for the same player never interleave. Returns the followed id, as read just before
// the lock was taken: the caller reads it again under the lock to be sure.
constexpr Statement kLockPlayer{
    "lock_player",
    "SELECT id, pg_advisory_xact_lock(hashtextextended(id, 0))::text FROM "
    "(SELECT COALESCE((SELECT player_id FROM joined_ids WHERE old_id = $1), $1::text) AS id) AS t"};
// Both in one order, so two joins never wait on each other crosswise.
constexpr Statement kLockTwoPlayers{
    "lock_two_players",
    "SELECT count(*) FROM (SELECT pg_advisory_xact_lock(k) FROM (SELECT DISTINCT "
    "hashtextextended(x, 0) AS k FROM unnest(ARRAY[$1::text, $2::text]) AS x ORDER BY k) AS keys) "
    "AS locked"};
constexpr Statement kPlayerById{"player_by_id",
                                "SELECT name, kills, flag FROM players WHERE id = $1"};
// Follows the join and reads the player in a single statement, hence from one snapshot. A join
// that commits meanwhile is seen whole or not at all, so no lock is needed.
constexpr Statement kFindPlayer{
    "find_player",
    "SELECT name, kills, flag FROM players "
    "WHERE id = COALESCE((SELECT player_id FROM joined_ids WHERE old_id = $1), $1::text)"};
// Numbers the requested ids from 1 so the caller can put the rows, which come in no set order,
// back in place. Unknown ids drop out: of three ids with the second unknown, only positions 1 and
// 3 return. An id asked for twice gets a row for each position.
constexpr Statement kFindPlayers{
    "find_players",
    "SELECT w.position, p.name, p.kills, p.flag "
    "FROM unnest($1::text[]) WITH ORDINALITY AS w(id, position) "
    "LEFT JOIN joined_ids j ON j.old_id = w.id "
    "JOIN players p ON p.id = COALESCE(j.player_id, w.id)"};
// Updates the total and the month in one statement, creating either row if it is missing. A player
// with 10 kills in all and 4 this month who gets 3 more ends at 13 and 7. An empty name keeps the
// stored one, and a new player starts with flag 0. The first insert returns the id on both of its
// paths, so the monthly part runs in either case.
constexpr Statement kAddKills{
    "add_kills",
    "WITH player AS (INSERT INTO players(id, name, kills, flag) VALUES($1, $2, $3, 0) "
    "ON CONFLICT (id) DO UPDATE SET kills = players.kills + excluded.kills, "
    "name = CASE WHEN excluded.name <> '' THEN excluded.name ELSE players.name END RETURNING id) "
    "INSERT INTO monthly_kills(month, player_id, kills) SELECT $4::integer, id, $3::bigint "
    "FROM player ON CONFLICT (month, player_id) "
    "DO UPDATE SET kills = monthly_kills.kills + excluded.kills"};
constexpr Statement kSetFlag{"set_flag", "UPDATE players SET flag = $2 WHERE id = $1"};
// Adds the old record's kills to the new one but overwrites name and flag, because joinPlayers has
// already chosen those from both records.
constexpr Statement kJoinPlayer{
    "join_player",
    "INSERT INTO players(id, name, kills, flag) VALUES($1, $2, $3, $4) "
    "ON CONFLICT (id) DO UPDATE SET kills = players.kills + excluded.kills, "
    "name = excluded.name, flag = excluded.flag"};
// Months that both players have are summed, and the others are copied. The old rows remain, so
// kDeleteMonthly has to come after this and not before.
constexpr Statement kJoinMonthly{
    "join_monthly",
    "INSERT INTO monthly_kills(month, player_id, kills) "
    "SELECT month, $2::text, kills FROM monthly_kills WHERE player_id = $1 "
    "ON CONFLICT (month, player_id) DO UPDATE SET kills = monthly_kills.kills + excluded.kills"};
constexpr Statement kDeleteMonthly{"delete_monthly",
                                   "DELETE FROM monthly_kills WHERE player_id = $1"};
constexpr Statement kDeletePlayer{"delete_player", "DELETE FROM players WHERE id = $1"};
constexpr Statement kMoveJoined{"move_joined",
                                "UPDATE joined_ids SET player_id = $2 WHERE player_id = $1"};
constexpr Statement kAddJoined{
    "add_joined",
    "INSERT INTO joined_ids(old_id, player_id) VALUES($1, $2) "
    "ON CONFLICT (old_id) DO UPDATE SET player_id = excluded.player_id"};
// Ties are ordered by id, so equal kills keep the same order from call to call. The ordering is
// that of the players_by_kills index, and players without kills are left out.
constexpr Statement kTopAllTime{
    "top_all_time",
    "SELECT name, kills, flag FROM players WHERE kills > 0 ORDER BY kills DESC, id LIMIT $1"};
constexpr Statement kTopMonthly{
    "top_monthly",
    "SELECT p.name, m.kills, p.flag FROM monthly_kills m JOIN players p ON p.id = m.player_id "
    "WHERE m.month = $1 AND m.kills > 0 ORDER BY m.kills DESC, m.player_id LIMIT $2"};
constexpr Statement kServerExists{"server_exists", "SELECT 1 FROM servers WHERE id = $1"};
// Takes the larger of the counter and the highest id in use, plus one. With the counter at 7 and
// the highest remaining server at 5 it hands out 8, so the removed 6 and 7 do not come back.
constexpr Statement kNextServerId{
    "next_server_id",
    "UPDATE server_ids SET last_id = "
    "GREATEST(last_id, (SELECT COALESCE(MAX(id), 0) FROM servers)) + 1 RETURNING last_id"};
// Raises the counter to an id the caller chose, so that id is not handed out again once its server
// is removed. A chosen id below the counter leaves it alone.
constexpr Statement kKeepServerId{"keep_server_id",
                                  "UPDATE server_ids SET last_id = GREATEST(last_id, $1::integer)"};
constexpr Statement kInsertServer{
    "insert_server",
    "INSERT INTO servers(id, name, address, port, game_type, max_players, version, "
    "secret_salt, secret_hash, registered_ms) VALUES($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)"};
constexpr Statement kRemoveServer{"remove_server", "DELETE FROM servers WHERE id = $1"};
#define KORVANE_SERVER_COLUMNS                                                                 \
    "SELECT id, name, address, port, game_type, max_players, version, status, players, "     \
    "last_pulse_ms FROM servers "
constexpr Statement kAllServers{"all_servers", KORVANE_SERVER_COLUMNS "ORDER BY id"};
// A server that has not pulsed yet has a null time, and a comparison with null is not true, so it
// is left out without a test of its own.
constexpr Statement kListedServers{
    "listed_servers",
    KORVANE_SERVER_COLUMNS "WHERE version = $1 AND status = 1 AND last_pulse_ms >= $2 ORDER BY id"};
#undef KORVANE_SERVER_COLUMNS
constexpr Statement kServerCredentials{
    "server_credentials",
    "SELECT secret_salt, secret_hash, max_players, status, last_pulse_ms FROM servers "
    "WHERE id = $1"};
constexpr Statement kRecordPulse{
    "record_pulse",
    "UPDATE servers SET status = $2, players = $3, last_pulse_ms = $4 WHERE id = $1"};
constexpr Statement kInsertKey{
    "insert_key", "INSERT INTO meta(key, value) VALUES($1, $2) ON CONFLICT (key) DO NOTHING"};
constexpr Statement kSelectKey{"select_key", "SELECT value FROM meta WHERE key = $1"};

// Another transaction got in the way (serialization failure or deadlock): run it again.
struct Conflict : StorageError {
    using StorageError::StorageError;
};
// The connection is gone; nothing sent on it after the loss has happened.
struct ConnectionLost : StorageError {
    using StorageError::StorageError;
};

// libpq's messages may span lines; a log line stays one line.
std::string oneLine(const char* text) {
    std::string out = text ? text : "unknown error";
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    for (char& c : out)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    return out;
}

// Values for a statement. Text and bytes go as binary parameters, so their bytes reach the
// server as they are; numbers go as decimal text.
class Args {
public:
    // Decimal text lets one overload serve integer and bigint parameters alike, since the server
    // parses it as the type the statement expects. A binary number would need the exact width.
    Args& add(std::int64_t value) {
        values_.push_back(std::to_string(value));
        binary_.push_back(0);
        return *this;
    }
    Args& add(std::string_view text) {
        values_.emplace_back(text);
        binary_.push_back(1);
        return *this;
    }
    Args& add(const Bytes& bytes) {
        values_.emplace_back(bytes.begin(), bytes.end());
        binary_.push_back(1);
        return *this;
    }
    // A text[] value in PostgreSQL's array syntax, every element quoted.
    Args& addTextArray(const std::vector<std::string>& items) {
        // Quoting keeps commas, braces, empty strings and the word NULL as plain data, so only
        // quotes and backslashes need a backslash in front. The ids a,b and c become {"a,b","c"},
        // and an empty list becomes {}.
        std::string literal = "{";
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i > 0) literal += ',';
            literal += '"';
            for (char c : items[i]) {
                if (c == '"' || c == '\\') literal += '\\';
                literal += c;
            }
            literal += '"';
        }
        literal += '}';
        values_.push_back(std::move(literal));
        binary_.push_back(0);
        return *this;
    }
    int size() const { return static_cast<int>(values_.size()); }
    // The pointers lead into values_, so they hold only while this object lives and nothing more
    // is added. An empty string still gives a pointer that is not null, which matters because
    // libpq reads a null pointer as SQL NULL.
    std::vector<const char*> pointers() const {
        std::vector<const char*> out;
        for (const auto& v : values_) out.push_back(v.data());
        return out;
    }
    std::vector<int> lengths() const {
        std::vector<int> out;
        for (const auto& v : values_) out.push_back(static_cast<int>(v.size()));
        return out;
    }
    const std::vector<int>& formats() const { return binary_; }

private:
    // Runs parallel to binary_: entry i of both describes parameter $i+1, so each add must append
    // to the two together and calls must follow the statement's numbering.
    std::vector<std::string> values_;
    std::vector<int> binary_;
};

// Owns one libpq result and frees it once. A moved-from Result holds null, which PQclear accepts.
// Values are copied out by the accessors, so what they return outlives the result.
class Result {
public:
    explicit Result(PGresult* r) : r_(r) {}
    ~Result() { PQclear(r_); }
    Result(Result&& other) noexcept : r_(std::exchange(other.r_, nullptr)) {}
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;

    int rows() const { return PQntuples(r_); }
    // Rows an INSERT, UPDATE or DELETE touched.
    int affected() const {
        // libpq gives an empty string for commands that carry no row count, and that is read as 0.
        const char* n = PQcmdTuples(r_);
        return n && *n ? std::atoi(n) : 0;
    }
    // Nullable columns need this test before integer(): libpq returns an empty string for SQL
    // NULL, which integer() would reject as a malformed number.
    bool isNull(int row, int column) const { return PQgetisnull(r_, row, column) != 0; }
    std::string text(int row, int column) const {
        return std::string(PQgetvalue(r_, row, column),
                           static_cast<std::size_t>(PQgetlength(r_, row, column)));
    }
    std::int64_t integer(int row, int column) const {
        const char* value = PQgetvalue(r_, row, column);
        std::int64_t out = 0;
        const auto end = value + PQgetlength(r_, row, column);
        if (std::from_chars(value, end, out).ec != std::errc())
            throw StorageError("the database sent a malformed number");
        return out;
    }
    Bytes bytes(int row, int column) const {
        // Results are requested in text format, so bytea arrives in its escaped form and has to be
        // decoded. libpq allocates the decoded buffer, which must go back through PQfreemem.
        std::size_t size = 0;
        unsigned char* raw = PQunescapeBytea(
            reinterpret_cast<const unsigned char*>(PQgetvalue(r_, row, column)), &size);
        if (!raw) throw StorageError("the database sent malformed bytes");
        Bytes out(raw, raw + size);
        PQfreemem(raw);
        return out;
    }

private:
    PGresult* r_;
};

}  // namespace

// Owns one session together with the record of what has been prepared in it. Prepared statements
// end with their session, so the two must share a lifetime, and a replacement connection starts
// with an empty record.
class PostgresStorage::Connection {
public:
    explicit Connection(PGconn* connection) : c_(connection) {}
    ~Connection() { PQfinish(c_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    PGconn* raw() const { return c_; }
    // Connected and outside any transaction: fit to go back to the pool.
    bool reusable() const {
        // Both checks read libpq's local state and send nothing. A connection the server closed
        // while it sat idle still passes, and the loss shows only at its next use, which is why
        // withConnection and transaction allow for one dead connection.
        return PQstatus(c_) == CONNECTION_OK && PQtransactionStatus(c_) == PQTRANS_IDLE;
    }

    // Uses the simple query protocol, which accepts several statements in one string, as the
    // migrations need. A prepared statement can hold only one.
    Result exec(const char* sql) { return checked(PQexec(c_, sql), "statement failed"); }

    Result run(const Statement& s, const Args& args = {}) {
        // The name is recorded only after the server accepted it, so a failed preparation is tried
        // again next time. PostgreSQL does not undo a PREPARE on ROLLBACK, so the record stays
        // right after an abandoned transaction.
        if (!prepared_.count(s.name)) {
            checked(PQprepare(c_, s.name, s.sql, 0, nullptr), "cannot prepare a statement");
            prepared_.insert(s.name);
        }
        // These vectors must stay alive until the call below returns, since libpq is given their
        // raw arrays. The final 0 of that call asks for text results, the form that Result's
        // integer() and bytes() parse.
        const auto values = args.pointers();
        const auto lengths = args.lengths();
        return checked(PQexecPrepared(c_, s.name, args.size(), values.data(), lengths.data(),
                                      args.formats().data(), 0),
                       s.name);
    }

    // Ends a failed transaction so the connection can be used again (or is dropped).
    void abandon() {
        // The outcome of the ROLLBACK is ignored on purpose: if it fails, the connection is not
        // idle or not connected, and release then drops it because reusable() says no.
        if (PQstatus(c_) == CONNECTION_OK && PQtransactionStatus(c_) != PQTRANS_IDLE)
            PQclear(PQexec(c_, "ROLLBACK"));
    }

private:
    // Takes ownership of the raw result first, so that it is freed on the throwing paths too. The
    // type of the exception decides what happens next: withConnection and transaction can recover
    // from ConnectionLost, transaction reruns after Conflict, and a plain StorageError goes to the
    // caller.
    Result checked(PGresult* raw, const char* what) {
        Result result(raw);
        const ExecStatusType status = raw ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return result;
        const char* state = raw ? PQresultErrorField(raw, PG_DIAG_SQLSTATE) : nullptr;
        // Only the primary message: the detail lines may quote the values involved.
        const char* primary = raw ? PQresultErrorField(raw, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        const std::string message =
            std::string(what) + ": " + oneLine(primary ? primary : PQerrorMessage(c_));
        // Comes before the SQLSTATE tests because a failure that also cost the connection must not
        // be taken for a conflict, which would be retried.
        if (PQstatus(c_) != CONNECTION_OK) throw ConnectionLost(message);
        if (state && (std::strcmp(state, "40001") == 0 || std::strcmp(state, "40P01") == 0))
            throw Conflict(message);
        // This is the state of a unique violation, so the message can say what went wrong without
        // the server's wording.
        if (state && std::strcmp(state, "23505") == 0) throw StorageError(what + std::string(": already taken"));
        throw StorageError(message);
    }

    PGconn* c_;
    // Hashes the pointer, not the characters, so lookups are cheap but depend on each Statement
    // keeping one name literal for the life of the process.
    std::unordered_set<const char*> prepared_;  // statement names are literals
};

// Lends a pooled connection for one scope and gives it back on every way out, exceptions included.
// It can be neither copied nor moved, so acquire builds it directly in the caller's variable. It
// refers to its storage and must not outlive it.
class PostgresStorage::Lease {
public:
    Lease(PostgresStorage& owner, std::unique_ptr<Connection> c, Kind kind)
        : owner_(owner), c_(std::move(c)), kind_(kind) {}
    ~Lease() { owner_.release(std::move(c_), kind_); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Connection* operator->() const { return c_.get(); }
    Connection& operator*() const { return *c_; }

private:
    PostgresStorage& owner_;
    std::unique_ptr<Connection> c_;
    Kind kind_;
};

bool isPostgresLocation(std::string_view location) {
    // Only the URL forms count. A libpq keyword string such as host=db dbname=game is not
    // recognised here, so openStorage would treat it as an SQLite path.
    return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

// Builds the text anew from the parsed user, host, port and database name rather than cutting the
// password out of the original, so a password given as a query parameter does not appear either.
std::string describePostgresLocation(const std::string& location) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(location.c_str(), &error);
    if (!options) {
        PQfreemem(error);
        // The text itself is not repeated, because without parsing there is no telling which part
        // of it is the password.
        return "postgresql://(a location that does not parse)";
    }
    std::string user, host, port, dbname;
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        if (!o->val) continue;
        // A host name wins over hostaddr whichever comes first in the list: it overwrites an
        // address found earlier, and an address found later is skipped.
        const std::string_view key = o->keyword;
        if (key == "user") user = o->val;
        else if (key == "host" || (key == "hostaddr" && host.empty())) host = o->val;
        else if (key == "port") port = o->val;
        else if (key == "dbname") dbname = o->val;
    }
    PQconninfoFree(options);
    std::string shown = "postgresql://";
    if (!user.empty()) shown += user + "@";
    shown += host;
    if (!port.empty()) shown += ":" + port;
    shown += "/" + dbname;
    return shown;
}

PostgresStorage::PostgresStorage(const std::string& location, PostgresOptions options)
    : location_(location), options_(options) {
    // Limits below two are raised to two. The listener's connection is not part of this count, so
    // the process may hold one more than the limit.
    if (options_.maxConnections < 2) options_.maxConnections = 2;
    {
        std::unique_ptr<Connection> first = connect(Kind::Durable);
        Connection& c = *first;
        try {
            // One transaction covers all the migrations, so a step that fails leaves the schema
            // and its version as they were.
            c.exec("BEGIN");
            // Taken before the version is read: a second process starting at the same time waits
            // here, then sees the version the first one committed and has nothing left to do. The
            // lock ends with the transaction. The wait counts towards the statement timeout set in
            // connect.
            c.exec(("SELECT pg_advisory_xact_lock(" + std::to_string(kMigrationLockKey) + ")").c_str());
            c.exec("CREATE TABLE IF NOT EXISTS schema_version(version integer PRIMARY KEY, "
                   "applied_at timestamptz NOT NULL DEFAULT now())");
            const Result current = c.exec("SELECT COALESCE(MAX(version), 0) FROM schema_version");
            const auto version = static_cast<int>(current.integer(0, 0));
            if (version > kSchemaVersion)
                throw StorageError("the database was written by a newer korvane-web (schema " +
                                   std::to_string(version) + ")");
            // A new database at version 0 runs kMigrations[0] and [1] and records 1 and 2; one
            // already at 2 skips the loop.
            for (int v = version + 1; v <= kSchemaVersion; ++v) {
                c.exec(kMigrations[v - 1]);
                c.exec(("INSERT INTO schema_version(version) VALUES (" + std::to_string(v) + ")").c_str());
            }
            c.exec("COMMIT");
        } catch (...) {
            c.abandon();
            throw;
        }
        std::lock_guard lock(poolMutex_);
        ++openConnections_;
        idleDurable_.push_back(std::move(first));
    }
    // Lets the destructor wake the listener from its poll. It has to exist before the thread
    // starts, because the loop polls it from the beginning.
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) throw StorageError("eventfd failed");
    listener_ = std::thread([this] { listenLoop(); });
}

PostgresStorage::~PostgresStorage() {
    // Set before the write, so that the woken loop finds it true. The loop does not read the
    // eventfd, which therefore stays readable, and a wake-up sent just before the thread enters
    // poll is not lost.
    stopping_ = true;
    const std::uint64_t one = 1;
    if (wakeFd_ >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
    }
    // The thread must have ended before the descriptor is closed, since it may still be polling
    // it.
    if (listener_.joinable()) listener_.join();
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

std::unique_ptr<PostgresStorage::Connection> PostgresStorage::connect(Kind kind) {
    // The location's own settings come first; a connect timeout is added unless it has one,
    // so a database that does not answer cannot hold a request (or a shutdown) for minutes.
    bool hasTimeout = false;
    if (char* error = nullptr; PQconninfoOption* parsed = PQconninfoParse(location_.c_str(), &error)) {
        for (PQconninfoOption* o = parsed; o->keyword; ++o)
            if (std::strcmp(o->keyword, "connect_timeout") == 0 && o->val) hasTimeout = true;
        PQconninfoFree(parsed);
    } else {
        PQfreemem(error);
        throw StorageError("the database location does not parse");
    }
    // The whole location is passed as dbname, and the last argument of PQconnectdbParams makes
    // libpq expand it. Later entries override what the expansion set, so the timeout is added only
    // when the location has none. The fallback name applies only if no application name is given.
    std::vector<const char*> keys{"dbname", "fallback_application_name"};
    std::vector<const char*> values{location_.c_str(), "korvane-web"};
    if (!hasTimeout) {
        keys.push_back("connect_timeout");
        values.push_back("5");
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* raw = PQconnectdbParams(keys.data(), values.data(), 1);
    // Wrapped before the check because libpq wants PQfinish called on a failed connection too; the
    // exception below then closes it.
    auto c = std::make_unique<Connection>(raw);
    if (!raw || PQstatus(raw) != CONNECTION_OK)
        throw StorageError("cannot connect to " + describePostgresLocation(location_) + ": " +
                           oneLine(raw ? PQerrorMessage(raw) : "out of memory"));
    // Without this, libpq prints notices to stderr, such as the one for a schema_version table
    // that already exists.
    PQsetNoticeProcessor(raw, [](void*, const char*) {}, nullptr);
    if (PQsetClientEncoding(raw, "UTF8") != 0) throw StorageError("the database does not take UTF-8");
    // Holds for the whole session, so it covers each later use from the pool, including time spent
    // waiting for locks. A statement that runs out of time fails as a StorageError.
    c->exec("SET statement_timeout = '10s'");
    // Pulses are a heartbeat: one lost in a database crash is sent again ten seconds later,
    // so they need not wait for the disk.
    if (kind == Kind::Relaxed) c->exec("SET synchronous_commit = off");
    return c;
}

PostgresStorage::Lease PostgresStorage::acquire(Kind kind) {
    std::unique_lock lock(poolMutex_);
    // The two kinds are kept apart because synchronous_commit is a setting of the session: a
    // durable write on a Relaxed connection could be lost in a crash after it was reported as
    // done.
    auto& mine = kind == Kind::Durable ? idleDurable_ : idleRelaxed_;
    auto& other = kind == Kind::Durable ? idleRelaxed_ : idleDurable_;
    // Fixed once for the whole call, so being woken without getting a connection does not extend
    // the wait.
    const auto deadline = SteadyClock::now() + kPoolWait;
    for (;;) {
        if (!mine.empty()) {
            std::unique_ptr<Connection> c = std::move(mine.back());
            mine.pop_back();
            return Lease(*this, std::move(c), kind);
        }
        // With a limit of 16, all open and one Relaxed connection idle, a Durable request closes
        // that one, which brings the count to 15, and then opens its own as the 16th.
        if (openConnections_ >= options_.maxConnections && !other.empty()) {
            other.pop_back();  // closes an idle connection of the other kind to make room
            --openConnections_;
        }
        if (openConnections_ < options_.maxConnections) {
            // The place is counted before the lock is let go, so other threads cannot exceed the
            // limit while this one connects. Connecting may take seconds, and the pool stays
            // usable meanwhile. If it fails, the place is given back and one waiter is woken to
            // try.
            ++openConnections_;
            lock.unlock();
            try {
                return Lease(*this, connect(kind), kind);
            } catch (...) {
                lock.lock();
                --openConnections_;
                poolFreed_.notify_one();
                throw;
            }
        }
        if (poolFreed_.wait_until(lock, deadline) == std::cv_status::timeout)
            throw StorageError("no database connection came free in time");
    }
}

void PostgresStorage::release(std::unique_ptr<Connection> connection, Kind kind) {
    if (!connection) return;
    std::lock_guard lock(poolMutex_);
    // A connection that is broken or still inside a transaction is closed and its place freed. A
    // waiter is notified in both cases, and one that wants the other kind can use the wake-up too,
    // since acquire closes an idle connection to make room.
    if (connection->reusable())
        (kind == Kind::Durable ? idleDurable_ : idleRelaxed_).push_back(std::move(connection));
    else
        --openConnections_;
    poolFreed_.notify_one();
}

// Runs body(connection) in a transaction and commits what it did. The body returns nothing
// (std::nullopt) when what it read changed under it: the transaction is then rolled back and
// run again, as it is when PostgreSQL reports a conflict (a serialization failure or a
// deadlock). A pooled connection found dead before anything was done on it is replaced once.
template <class Body>
auto PostgresStorage::transaction(const char* begin, Body&& body) {
    std::minstd_rand jitter(std::random_device{}());
    bool retriedLostConnection = false;
    for (int attempt = 1;; ++attempt) {
        if (attempt > kConflictAttempts)
            throw StorageError("gave up after repeated conflicts with other transactions");
        Lease c = acquire(Kind::Durable);
        try {
            try {
                // Doubles as the test of the pooled connection. A loss here means the body has not
                // run, so starting over repeats nothing. A loss later on, during COMMIT included,
                // goes to the caller, because it may be unknown whether the work was committed.
                c->exec(begin);
            } catch (const ConnectionLost&) {
                if (retriedLostConnection) throw;
                retriedLostConnection = true;
                continue;
            }
            auto result = body(*c);
            // Only an empty optional asks for another run. Results such as false or
            // JoinResult::OldUnknown are answers, and their transactions commit.
            if (!result) {
                c->abandon();
                continue;
            }
            c->exec("COMMIT");
            return std::move(*result);
        } catch (const Conflict&) {
            c->abandon();
            // The random wait keeps transactions that collided from colliding again in step, and
            // its range grows with each attempt: below 500 microseconds after the first, below
            // 6000 after the twelfth.
            std::this_thread::sleep_for(std::chrono::microseconds(jitter() % (500 * attempt)));
        } catch (...) {
            c->abandon();
            throw;
        }
    }
}

namespace {

// `first` is the column that holds the name, with kills and flag after it: 0 for a single lookup,
// 1 for findPlayers, whose rows begin with the position.
PlayerRecord playerFrom(const Result& r, int row, int first) {
    return PlayerRecord{r.text(row, first), r.integer(row, first + 1),
                        static_cast<int>(r.integer(row, first + 2))};
}

std::vector<RankedPlayer> rankedFrom(const Result& r) {
    std::vector<RankedPlayer> out;
    for (int i = 0; i < r.rows(); ++i)
        out.push_back({r.text(i, 0), r.integer(i, 1), static_cast<int>(r.integer(i, 2))});
    return out;
}

// Reads columns by number, in the order of KORVANE_SERVER_COLUMNS; a change to that list has to be
// made here as well.
std::vector<ServerRecord> serversFrom(const Result& r) {
    std::vector<ServerRecord> out;
    for (int i = 0; i < r.rows(); ++i) {
        ServerRecord s;
        s.id = static_cast<int>(r.integer(i, 0));
        s.registration = {r.text(i, 1),
                          r.text(i, 2),
                          static_cast<int>(r.integer(i, 3)),
                          r.text(i, 4),
                          static_cast<int>(r.integer(i, 5)),
                          static_cast<int>(r.integer(i, 6))};
        s.status = static_cast<int>(r.integer(i, 7));
        s.players = static_cast<int>(r.integer(i, 8));
        // Null means no pulse has been recorded, and the field then keeps its default.
        if (!r.isNull(i, 9)) s.lastPulseMs = r.integer(i, 9);
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace

// A read or an idempotent write: a pooled connection found dead is replaced once.
template <class Body>
auto PostgresStorage::withConnection(Kind kind, Body&& body) {
    // The server may have carried out the body before the connection broke, so a body passed here
    // must bear being run twice. There is no BEGIN, so each statement commits by itself.
    for (int attempt = 1;; ++attempt) {
        Lease c = acquire(kind);
        try {
            return body(*c);
        } catch (const ConnectionLost&) {
            if (attempt > 1) throw;
        }
    }
}

std::optional<PlayerRecord> PostgresStorage::findPlayer(std::string_view id) {
    return withConnection(Kind::Durable, [&](Connection& c) -> std::optional<PlayerRecord> {
        const Result r = c.run(kFindPlayer, Args().add(id));
        if (r.rows() == 0) return std::nullopt;
        return playerFrom(r, 0, 0);
    });
}

std::vector<std::optional<PlayerRecord>> PostgresStorage::findPlayers(
    const std::vector<std::string>& ids) {
    return withConnection(Kind::Durable, [&](Connection& c) {
        const Result r = c.run(kFindPlayers, Args().addTextArray(ids));
        // Starts with every entry empty, so ids the query did not return stay unknown. The result
        // has the length and order of `ids`.
        std::vector<std::optional<PlayerRecord>> out(ids.size());
        for (int i = 0; i < r.rows(); ++i) {
            const std::int64_t position = r.integer(i, 0);  // from 1
            if (position >= 1 && position <= static_cast<std::int64_t>(ids.size()))
                out[static_cast<std::size_t>(position - 1)] = playerFrom(r, i, 1);
        }
        return out;
    });
}

namespace {
constexpr const char* kBegin = "BEGIN";
constexpr const char* kBeginSerializable = "BEGIN ISOLATION LEVEL SERIALIZABLE";

std::string resolved(PostgresStorage::Connection& c, std::string_view id) {
    return c.run(kResolveId, Args().add(id)).text(0, 0);
}

// Locks the record an id stands for; nothing when a join moved it meanwhile.
std::optional<std::string> lockPlayer(PostgresStorage::Connection& c, std::string_view id) {
    std::string locked = c.run(kLockPlayer, Args().add(id)).text(0, 0);
    // The lock may have been waited for while a join committed. Under PostgreSQL's default
    // isolation this new statement sees that join: if A was locked and A now stands for B, the ids
    // differ, the transaction rolls back, which frees the lock on A, and the next run locks B.
    if (resolved(c, id) != locked) return std::nullopt;
    return locked;
}
}  // namespace

void PostgresStorage::addKills(std::string_view id, std::string_view name, int kills, int month) {
    // The bool carries no news. It is there because an empty optional is how the body asks to be
    // run again.
    transaction(kBegin, [&](Connection& c) -> std::optional<bool> {
        const auto player = lockPlayer(c, id);
        if (!player) return std::nullopt;
        c.run(kAddKills, Args().add(*player).add(name).add(kills).add(month));
        return true;
    });
}

bool PostgresStorage::setFlag(std::string_view id, int flag) {
    return transaction(kBegin, [&](Connection& c) -> std::optional<bool> {
        const auto player = lockPlayer(c, id);
        if (!player) return std::nullopt;
        // Only an existing player can be given a flag: for an unknown id no row is touched and the
        // answer is false.
        return c.run(kSetFlag, Args().add(*player).add(flag)).affected() > 0;
    });
}

JoinResult PostgresStorage::joinPlayers(std::string_view oldId, std::string_view newId,
                                        std::string_view name) {
    return transaction(kBegin, [&](Connection& c) -> std::optional<JoinResult> {
        const std::string from = resolved(c, oldId);
        const std::string to = resolved(c, newId);
        // Also covers being given the same id twice, and two ids that were both joined into one
        // record.
        if (from == to) return JoinResult::AlreadyJoined;
        c.run(kLockTwoPlayers, Args().add(from).add(to));
        // The ids were resolved before the locks were held, so a join may have moved either of
        // them in between. If so, the wrong records are locked, and the run starts again.
        if (resolved(c, oldId) != from || resolved(c, newId) != to) return std::nullopt;
        const Result oldRow = c.run(kPlayerById, Args().add(from));
        if (oldRow.rows() == 0) return JoinResult::OldUnknown;
        const PlayerRecord old = playerFrom(oldRow, 0, 0);
        const Result currentRow = c.run(kPlayerById, Args().add(to));
        std::optional<PlayerRecord> current;
        if (currentRow.rows() > 0) current = playerFrom(currentRow, 0, 0);

        // The old record's name is preferred, then the current one's, and the name passed in
        // serves only when both are empty.
        std::string joinedName = old.name;
        if (joinedName.empty())
            joinedName = current && !current->name.empty() ? current->name : std::string(name);
        // Flag 0 counts as not chosen: an old flag 12 wins over a current 3, but an old 0 leaves
        // the 3 in place.
        const int joinedFlag = old.flag != 0 ? old.flag : (current ? current->flag : 0);
        c.run(kJoinPlayer, Args().add(to).add(joinedName).add(old.kills).add(joinedFlag));
        // Copies the months before the next statement deletes them. The old player's row can go
        // last because its values are already held in `old`.
        c.run(kJoinMonthly, Args().add(from).add(to));
        c.run(kDeleteMonthly, Args().add(from));
        c.run(kDeletePlayer, Args().add(from));
        // Ids already joined into the old record follow it, so every id resolves in one step.
        c.run(kMoveJoined, Args().add(from).add(to));
        // If X already stood for A, joining A into B leaves both X and A pointing straight at B.
        c.run(kAddJoined, Args().add(from).add(to));
        return JoinResult::Joined;
    });
}

std::vector<RankedPlayer> PostgresStorage::topAllTime(int limit) {
    return withConnection(Kind::Durable, [&](Connection& c) {
        return rankedFrom(c.run(kTopAllTime, Args().add(limit)));
    });
}

std::vector<RankedPlayer> PostgresStorage::topMonthly(int month, int limit) {
    return withConnection(Kind::Durable, [&](Connection& c) {
        return rankedFrom(c.run(kTopMonthly, Args().add(month).add(limit)));
    });
}

int PostgresStorage::addServer(const ServerRegistration& server, const SecretHash& secret,
                               std::optional<int> id, std::int64_t nowMs) {
    // Rare (an operator's command): serializable keeps two registrations from taking one id.
    return transaction(kBeginSerializable, [&](Connection& c) -> std::optional<int> {
        int chosen = 0;
        if (id) {
            // Checked first so that the operator gets a message naming the id, rather than the
            // general one for a unique violation.
            if (c.run(kServerExists, Args().add(*id)).rows() > 0)
                throw StorageError("server id " + std::to_string(*id) + " is taken");
            chosen = *id;
            c.run(kKeepServerId, Args().add(chosen));
        } else {
            chosen = static_cast<int>(c.run(kNextServerId).integer(0, 0));
        }
        // The values follow $1 to $10 of the statement. Status, players and the last pulse are
        // left to the table's defaults, so a new server is not listed before its first pulse.
        c.run(kInsertServer, Args()
                                 .add(chosen)
                                 .add(server.name)
                                 .add(server.address)
                                 .add(server.port)
                                 .add(server.gameType)
                                 .add(server.maxPlayers)
                                 .add(server.version)
                                 .add(secret.salt)
                                 .add(secret.hash)
                                 .add(nowMs));
        return chosen;
    });
}

bool PostgresStorage::removeServer(int id) {
    // Runs once, without withConnection: repeated after a lost connection, the DELETE could find
    // nothing and return false for a server that the first run had removed.
    Lease c = acquire(Kind::Durable);
    return c->run(kRemoveServer, Args().add(id)).affected() > 0;
}

std::vector<ServerRecord> PostgresStorage::servers() {
    return withConnection(Kind::Durable,
                          [&](Connection& c) { return serversFrom(c.run(kAllServers)); });
}

std::vector<ServerRecord> PostgresStorage::listedServers(int version, std::int64_t sinceMs) {
    return withConnection(Kind::Durable, [&](Connection& c) {
        return serversFrom(c.run(kListedServers, Args().add(version).add(sinceMs)));
    });
}

std::optional<ServerCredentials> PostgresStorage::serverCredentials(int id) {
    return withConnection(Kind::Durable, [&](Connection& c) -> std::optional<ServerCredentials> {
        const Result r = c.run(kServerCredentials, Args().add(id));
        if (r.rows() == 0) return std::nullopt;
        ServerCredentials credentials{{r.bytes(0, 0), r.bytes(0, 1)},
                                      static_cast<int>(r.integer(0, 2)),
                                      static_cast<int>(r.integer(0, 3)),
                                      std::nullopt};
        if (!r.isNull(0, 4)) credentials.lastPulseMs = r.integer(0, 4);
        return credentials;
    });
}

bool PostgresStorage::recordPulse(int id, int status, int players, std::int64_t nowMs) {
    // The same pulse twice leaves the same row, so a lost connection may be retried.
    return withConnection(Kind::Relaxed, [&](Connection& c) {
        // No row changed means no server has this id, which the caller sees as false.
        return c.run(kRecordPulse, Args().add(id).add(status).add(players).add(nowMs)).affected() > 0;
    });
}

Bytes PostgresStorage::serviceKey(std::string_view name) {
    // Two processes starting together both insert; the first one's key is the one kept.
    return withConnection(Kind::Durable, [&](Connection& c) {
        // A fresh key is made on each call, but the insert does nothing when the name already has
        // one. The key returned is therefore read back from the table and not taken from these
        // bytes.
        c.run(kInsertKey, Args().add(name).add(randomBytes(32)));
        const Result r = c.run(kSelectKey, Args().add(name));
        if (r.rows() == 0) throw StorageError("the service key is missing");
        return r.bytes(0, 0);
    });
}

std::uint64_t PostgresStorage::outsideChangeCount() {
    // While the listener is not connected nobody would report a change, so each call returns a new
    // number and a caller that compares it with its last one sees a change every time. Once
    // connected, the number moves only when the listener raises it.
    if (!listening_) return ++changes_;
    return changes_.load();
}

void PostgresStorage::listenLoop() {
    std::unique_ptr<Connection> connection;
    auto nextTick = SteadyClock::now() + kCacheExpiry;
    while (!stopping_) {
        if (!connection) {
            try {
                connection = connect(Kind::Durable);
                connection->exec((std::string("LISTEN ") + kServersChannel).c_str());
                listening_ = true;
            } catch (const StorageError&) {
                connection.reset();
                pollfd wake{wakeFd_, POLLIN, 0};
                // Waits on the wake descriptor alone, so a shutdown does not have to sit out the
                // second.
                poll(&wake, 1, 1000);  // try again in a second, or stop
                continue;
            }
            ++changes_;  // whatever happened while nobody listened
        }
        const auto now = SteadyClock::now();
        if (now >= nextTick) {
            ++changes_;
            nextTick = now + kCacheExpiry;
        }
        // The cast rounds down, so one millisecond is added: with 0.4 ms left it would give 0, and
        // the loop would spin until the tick came due.
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - now).count() + 1;
        pollfd fds[2] = {{PQsocket(connection->raw()), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (poll(fds, 2, static_cast<int>(wait)) <= 0 || !(fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        bool changed = false;
        // PQnotifies only hands out what has already been read from the socket, so the input has
        // to be consumed first. However many notifications are waiting, they raise the count once.
        if (PQconsumeInput(connection->raw()) == 1) {
            while (PGnotify* n = PQnotifies(connection->raw())) {
                PQfreemem(n);
                changed = true;
            }
        }
        if (PQstatus(connection->raw()) != CONNECTION_OK) {
            // Cleared as soon as the loss is seen, so outsideChangeCount goes back to a new number
            // per call until the next round of the loop has reconnected.
            listening_ = false;
            connection.reset();
            changed = true;
        }
        if (changed) ++changes_;
    }
    listening_ = false;
}

}  // namespace korvane::web
