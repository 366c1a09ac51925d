// Test fixtures for korvane-web: a temporary folder, a clock the test moves, the service
// running in this process on a free loopback port, an HTTP client, and the real program.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "admin.h"
#include "http_server.h"
#include "open_storage.h"
#include "service.h"

namespace korvane::web::test {

// 2025-01-15T12:00:00Z
inline constexpr std::int64_t kMidJanuary2025Ms = 1736942400000;
// 2025-02-01T00:00:00Z
inline constexpr std::int64_t kFebruary2025Ms = 1738368000000;

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// True when this run of the tests is against PostgreSQL: KORVANE_WEB_TEST_POSTGRES_FILE names
// a file holding the test cluster's postgresql://USER:PASSWORD@HOST:PORT/ (see
// tools/postgres/cluster.sh). Otherwise the tests use SQLite files.
bool testingPostgres();

// A database of the backend under test, empty and the test's own: an SQLite file in a
// temporary folder, or a fresh database in the PostgreSQL test cluster (dropped afterwards).
class TestDatabase {
public:
    TestDatabase();
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;
    // What --db takes.
    const std::string& location() const { return location_; }
    bool isPostgres() const { return !name_.empty(); }
    // PostgreSQL: the login password in the location (empty for SQLite).
    std::string password() const;
    // Every stored byte: the SQLite files, or every row of every table as text.
    std::string storedBytes() const;
    // PostgreSQL: runs a statement of the test's own on this database; the first value of
    // its first row, or "" when it returns no row.
    std::string sql(const std::string& statement) const;

private:
    TempDir dir_;
    std::string location_;
    std::string clusterUrl_;  // PostgreSQL: the cluster, without a database name
    std::string name_;        // PostgreSQL: this test's database
};

struct HttpReply {
    int status = 0;  // 0: no reply (connection failed)
    std::string body;
    std::string contentType;
};

using Fields = std::vector<std::pair<std::string, std::string>>;
using Headers = std::map<std::string, std::string>;

// A keep-alive HTTP client for 127.0.0.1:port (cpp-httplib).
class Http {
public:
    explicit Http(int port);
    ~Http();
    HttpReply get(const std::string& target, const Headers& headers = {});
    // A URL-encoded form post, or a multipart one.
    HttpReply post(const std::string& path, const Fields& fields, const Headers& headers = {},
                   bool multipart = false);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Percent-encodes a value for a query string.
std::string encode(const std::string& value);

// Splits at a separator, keeping empty fields (as the game does).
std::vector<std::string> split(const std::string& text, char separator);

// The service in this process, over real HTTP on 127.0.0.1 with a real SQLite file.
class WebServiceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void setClock(std::int64_t ms) { nowMs_ = ms; }
    void advanceClock(std::int64_t ms) { nowMs_ += ms; }

    NewServer addServer(const std::string& name = "Bank TDM", int version = 9, int maxPlayers = 8,
                        int port = 27015);
    static Headers credentials(const NewServer& s);
    HttpReply postKills(const NewServer& s, const std::string& id, const std::string& name,
                        const std::string& kills);
    HttpReply pulse(const NewServer& s, int status, int players);
    HttpReply serverList(int version = 9);
    HttpReply rank(const std::string& id);
    // The server list once it shows `expected`. A change made through another connection shows
    // at once on SQLite and after its notification (milliseconds) on PostgreSQL, where this
    // waits up to 3 s for it.
    HttpReply serverListShowing(const std::string& expected, int version = 9);
    std::string newId();  // one issued by getid.php
    std::vector<std::string> logLines();

    TestDatabase db_;
    std::string dbPath_;  // what --db takes
    std::atomic<std::int64_t> nowMs_{kMidJanuary2025Ms};
    std::unique_ptr<Storage> storage_;
    std::unique_ptr<Service> service_;
    std::unique_ptr<HttpServer> server_;
    std::thread serving_;
    std::unique_ptr<Http> http_;

private:
    std::mutex logMutex_;
    std::vector<std::string> log_;
};

// A plain TCP connection to the service, for what a well-behaved client never sends: bytes
// exactly as given, slowly, pipelined, or never finished.
class RawConnection {
public:
    // Connects to 127.0.0.1:port from the loopback address `from` (any of 127.0.0.0/8).
    explicit RawConnection(int port, const std::string& from = "127.0.0.1");
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;
    bool connected() const { return fd_ >= 0; }
    // False once the service has closed the connection (or it would block for 2 s).
    bool send(const std::string& bytes);
    // Reads until `count` whole replies (headers and Content-Length body) are in, the service
    // closes the connection, or the timeout passes; returns the replies read.
    std::vector<HttpReply> replies(std::size_t count, std::chrono::milliseconds timeout);
    HttpReply reply(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // True when the service closes the connection within the timeout.
    bool closedWithin(std::chrono::milliseconds timeout);
    // Whether a reply (or the close) has begun to arrive, waiting up to `wait` for it.
    bool readable(std::chrono::milliseconds wait = std::chrono::milliseconds(0));

private:
    int fd_ = -1;
    std::string in_;
    bool closed_ = false;
    bool fill(std::chrono::milliseconds timeout);  // false on timeout or close
};

// The real korvane-web program as a child process.
struct CommandResult {
    int exitCode = -1;
    std::string out, err;
};

class Program {
public:
    // Starts `korvane-web args...`, with standard error piped back.
    explicit Program(const std::vector<std::string>& args,
                     const std::vector<std::string>& extraEnv = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The next line the program writes to standard error, or "" after the timeout.
    std::string readErrLine(std::chrono::milliseconds timeout);
    // Waits for the first "listening on HOST:PORT" line and returns the port (0 if none).
    int waitForPort();
    void signal(int sig);
    // The exit status, or -1 if it is still running after the timeout (it is then killed).
    int wait(std::chrono::milliseconds timeout);

private:
    pid_t pid_ = -1;
    int errFd_ = -1;
    std::string buffered_;
};

// Runs korvane-web to completion (bounded to 20 s).
CommandResult runProgram(const std::vector<std::string>& args,
                         const std::vector<std::string>& extraEnv = {});

// The text after "KEY " on its line of a command's output; "" when there is none.
std::string valueAfter(const std::string& text, const std::string& key);
// A team server registered with the program's register-server command on the store `db`
// (id 0 after a failure, which the test reports).
NewServer registerWithProgram(const std::string& db, const std::string& name);
// The headers a game server proves itself with.
Headers serverCredentials(const NewServer& s);

}  // namespace korvane::web::test
