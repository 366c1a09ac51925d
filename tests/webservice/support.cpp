/*
 * Gives the web service tests their surroundings: a throwaway database, the service itself, and
 * clients that talk to it over real loopback sockets. WebServiceTest runs the service inside the
 * test process, stacking storage, service, HTTP server, serving thread and client in SetUp() and
 * taking them down in reverse, while the test moves the clock the service reads. Program and
 * runProgram() start the real executable through spawn() and read its output from pipes, the first
 * for a process that stays up, the second for a command that ends. RawConnection exchanges plain
 * bytes with no HTTP library in between. An environment variable decides whether the databases are
 * SQLite files or fresh databases on a PostgreSQL cluster.
 */
#include "support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <libpq-fe.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

extern char** environ;

namespace korvane::web::test {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. mkdtemp() replaces the X's in place, so it
    // needs a writable buffer, which afterwards holds the name of the directory it made.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/korvane-web-test-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // With an error_code a failed removal is dropped; an exception leaving the destructor would
    // end the test program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

bool testingPostgres() {
    const char* file = std::getenv("KORVANE_WEB_TEST_POSTGRES_FILE");
    return file && *file;
}

namespace {

// Call only when testingPostgres() is true, as the variable is not checked again here. Callers
// append a database name directly to the result, so the line in the file must end with the slash.
std::string clusterUrl() {
    std::ifstream in(std::getenv("KORVANE_WEB_TEST_POSTGRES_FILE"));
    std::string url;
    std::getline(in, url);
    if (url.empty()) throw std::runtime_error("the PostgreSQL test cluster is not running");
    return url;
}

// Runs one statement of the test's own making; the first value it returns, if any.
std::string runStatement(const std::string& location, const std::string& sql) {
    PGconn* c = PQconnectdb(location.c_str());
    // A failed connection still gives an object that holds the error text and must be finished, so
    // both outcomes share the path below.
    const bool connected = PQstatus(c) == CONNECTION_OK;
    PGresult* r = connected ? PQexec(c, sql.c_str()) : nullptr;
    const auto status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    // The value and the error text are copied before PQclear() and PQfinish() free the memory they
    // point into, and the throw waits until after both. No rows, or an SQL NULL, give an empty
    // string.
    const std::string value = ok && PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "";
    const std::string error = PQerrorMessage(c);
    PQclear(r);
    PQfinish(c);
    if (!ok) throw std::runtime_error("test cluster: " + error);
    return value;
}

void adminStatement(const std::string& cluster, const std::string& sql) {
    // A database cannot be created or dropped from a connection to itself, so these statements run
    // in the cluster's "postgres" database.
    runStatement(cluster + "postgres", sql);
}

// A file that cannot be opened gives an empty string, which storedBytes() needs when there is no
// -wal file.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

TestDatabase::TestDatabase() {
    if (!testingPostgres()) {
        // name_ stays empty for SQLite; the destructor and the methods below use that to tell the
        // two kinds apart.
        location_ = dir_.file("web.sqlite");
        return;
    }
    clusterUrl_ = clusterUrl();
    std::random_device random;
    // The process id separates test programs running at once, and the random part separates
    // databases made by one of them. Lower-case letters, digits and underscores need no quoting in
    // the SQL.
    name_ = "korvane_test_" + std::to_string(::getpid()) + "_" + std::to_string(random() % 1000000);
    adminStatement(clusterUrl_, "CREATE DATABASE " + name_);
    location_ = clusterUrl_ + name_;
}

TestDatabase::~TestDatabase() {
    if (name_.empty()) return;
    try {
        // FORCE ends sessions still open on the database, which would otherwise make the drop
        // fail.
        adminStatement(clusterUrl_, "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    } catch (const std::exception&) {
        // The cluster is thrown away at the end of the run anyway.
    }
}

std::string TestDatabase::password() const {
    if (name_.empty()) return {};
    const std::size_t colon = clusterUrl_.find(':', std::string("postgresql://").size());
    const std::size_t at = clusterUrl_.find('@');
    return clusterUrl_.substr(colon + 1, at - colon - 1);
}

std::string TestDatabase::sql(const std::string& statement) const {
    if (name_.empty()) throw std::logic_error("sql() is for PostgreSQL databases");
    return runStatement(location_, statement);
}

std::string TestDatabase::storedBytes() const {
    // Recent SQLite commits may still be only in the write-ahead log, so the main file alone could
    // miss them.
    if (name_.empty()) return fileBytes(location_) + fileBytes(location_ + "-wal");
    PGconn* c = PQconnectdb(location_.c_str());
    std::string out;
    // Each row is cast to text, one per line. A table new to the schema is searched only once it
    // is named here.
    for (const char* table : {"meta", "players", "monthly_kills", "joined_ids", "servers"}) {
        PGresult* r = PQexec(c, (std::string("SELECT t::text FROM ") + table + " t").c_str());
        for (int i = 0; r && i < PQntuples(r); ++i) out += PQgetvalue(r, i, 0) + std::string("\n");
        PQclear(r);
    }
    PQfinish(c);
    return out;
}

struct Http::Impl {
    httplib::Client client;
    explicit Impl(int port) : client("127.0.0.1", port) {
        // Requests of one Http share a connection, and no-delay sends small ones without waiting
        // for earlier data to be acknowledged. The 5 s limits turn a hung server into a failed
        // request.
        client.set_keep_alive(true);
        client.set_tcp_nodelay(true);
        client.set_connection_timeout(5, 0);
        client.set_read_timeout(5, 0);
        client.set_write_timeout(5, 0);
    }
};

namespace {
httplib::Headers toHeaders(const Headers& headers) {
    return httplib::Headers(headers.begin(), headers.end());
}
// A refused connection or a timeout becomes a default HttpReply, not an exception, so a test meets
// it as a reply that does not match.
HttpReply toReply(const httplib::Result& result) {
    if (!result) return {};
    return {result->status, result->body, result->get_header_value("Content-Type")};
}
}  // namespace

Http::Http(int port) : impl_(std::make_unique<Impl>(port)) {}
// Defaulted here, where Impl is complete, because unique_ptr must know the whole type to delete
// it.
Http::~Http() = default;

HttpReply Http::get(const std::string& target, const Headers& headers) {
    return toReply(impl_->client.Get(target, toHeaders(headers)));
}

HttpReply Http::post(const std::string& path, const Fields& fields, const Headers& headers,
                     bool multipart) {
    if (multipart) {
        httplib::MultipartFormDataItems items;
        // The empty file name and content type make each part a plain form field, not an uploaded
        // file.
        for (const auto& [name, value] : fields) items.push_back({name, value, "", ""});
        return toReply(impl_->client.Post(path, toHeaders(headers), items));
    }
    httplib::Params params(fields.begin(), fields.end());
    return toReply(impl_->client.Post(path, toHeaders(headers), params));
}

// Escapes every byte except ASCII letters, digits and "-_.~". The unsigned char keeps bytes above
// 127 within the range of isalnum() and of the digit table. "G:7" becomes "G%3A7", as ":" is 58 =
// 3 * 16 + 10.
std::string encode(const std::string& value) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : value) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

// Keeps empty pieces, so there is one more piece than separators: "a,b," gives "a", "b" and "",
// and an empty text gives one empty piece. The tests that count fields depend on this.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return out;
        start = end + 1;
    }
}

// SIGPIPE is ignored first: by default, writing to a connection the other side has closed would
// end the whole test program.
void WebServiceTest::SetUp() {
    ::signal(SIGPIPE, SIG_IGN);
    dbPath_ = db_.location();
    storage_ = openStorage(dbPath_, {8});
    ServiceOptions options;
    options.clock = [this] { return nowMs_.load(); };
    // Lines can come from the server's threads while the test reads them, so log_ is touched only
    // under logMutex_, here and in logLines().
    options.log = [this](std::string_view line) {
        std::lock_guard lock(logMutex_);
        log_.emplace_back(line);
    };
    service_ = std::make_unique<Service>(*storage_, options);
    // Port 0 lets the system pick a free port, so the number is known only after bind(), and the
    // client must be made after that.
    server_ = std::make_unique<HttpServer>(*service_, HttpOptions{"127.0.0.1", 0, 2, {}});
    server_->bind();
    serving_ = std::thread([this] { server_->run(); });
    http_ = std::make_unique<Http>(server_->port());
}

// The client goes first, which closes its kept connection. The thread is joined before server_ is
// destroyed because run() is still using it, and the service and storage go after the server that
// refers to them. The checks cover a SetUp() that threw partway, as GoogleTest still calls
// TearDown() then.
void WebServiceTest::TearDown() {
    http_.reset();
    if (server_) server_->stop();
    if (serving_.joinable()) serving_.join();
    server_.reset();
    service_.reset();
    storage_.reset();
}

NewServer WebServiceTest::addServer(const std::string& name, int version, int maxPlayers, int port) {
    return registerServer(*storage_, {name, "127.0.0.1", port, "TDM", maxPlayers, version},
                          std::nullopt, nowMs_.load());
}

Headers serverCredentials(const NewServer& s) {
    return {{std::string(kServerIdHeader), std::to_string(s.id)},
            {std::string(kServerSecretHeader), s.secret}};
}

Headers WebServiceTest::credentials(const NewServer& s) { return serverCredentials(s); }

// Returns the rest of the line after the key and a space: in "id 7\nsecret ab\n" the key "id"
// gives "7". A missing key gives an empty string. The first match anywhere counts, so the key must
// not end an earlier word of the text.
std::string valueAfter(const std::string& text, const std::string& key) {
    const std::size_t at = text.find(key + " ");
    if (at == std::string::npos) return {};
    const std::size_t start = at + key.size() + 1;
    return text.substr(start, text.find('\n', start) - start);
}

// Registers through the program's own command and reads the id and secret from what it prints. If
// that fails the id is 0, which callers check for before going on.
NewServer registerWithProgram(const std::string& db, const std::string& name) {
    const CommandResult r = runProgram({"--db", db, "register-server", "--name", name, "--address",
                                        "127.0.0.1", "--port", "27015", "--type", "TDM",
                                        "--max-players", "8", "--version", "9"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return {std::atoi(valueAfter(r.out, "id").c_str()), valueAfter(r.out, "secret")};
}

HttpReply WebServiceTest::postKills(const NewServer& s, const std::string& id,
                                    const std::string& name, const std::string& kills) {
    return http_->post("/post.php", {{"id", id}, {"name", name}, {"kills", kills}}, credentials(s));
}

HttpReply WebServiceTest::pulse(const NewServer& s, int status, int players) {
    return http_->get("/masterserver.php?action=pulse&serverid=" + std::to_string(s.id) +
                          "&status=" + std::to_string(status) + "&players=" + std::to_string(players),
                      credentials(s));
}

HttpReply WebServiceTest::serverList(int version) {
    return http_->get("/masterserver.php?action=get&version=" + std::to_string(version) +
                      "&adrs=player1");
}

HttpReply WebServiceTest::rank(const std::string& id) {
    return http_->get("/getfullrank.php?nick=" + encode(id));
}

// On SQLite the first reply is returned as it is, so a stale list fails the test. On PostgreSQL it
// asks again every 5 ms for up to 3 s of real time, not the test's clock, and returns the last
// reply for the caller to compare.
HttpReply WebServiceTest::serverListShowing(const std::string& expected, int version) {
    HttpReply reply = serverList(version);
    if (!testingPostgres()) return reply;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (reply.body != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        reply = serverList(version);
    }
    return reply;
}

std::string WebServiceTest::newId() {
    const HttpReply reply = http_->get("/getid.php");
    const auto fields = split(reply.body, ',');
    if (reply.status != 200 || fields.size() != 2 || fields[0] != "1337")
        throw std::runtime_error("getid.php answered " + reply.body);
    return fields[1];
}

std::vector<std::string> WebServiceTest::logLines() {
    std::lock_guard lock(logMutex_);
    return log_;
}

namespace {

std::vector<std::string> environmentWith(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        // Comparing up to and including the "=" keeps names apart: "TMPDIR=x" compares seven
        // characters and leaves "TMPDIR2=y" alone. Each extra entry must contain a "=", or it
        // would compare no characters and match every variable.
        for (const auto& x : extra)
            if (entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0) replaced = true;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// The result points into the given strings, which must stay alive and unchanged while it is used.
// The final null ends the array, as argv and envp require.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Starts korvane-web with standard output and error going to the given pipe ends (-1: null).
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
            int outFd, int errFd) {
    std::vector<std::string> argv{KORVANE_WEB_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = environmentWith(extraEnv);
    auto argp = pointers(argv);
    auto envp = pointers(env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The copies made by dup2 stay open in the child, while the pipe ends themselves are
    // close-on-exec and vanish there.
    if (outFd >= 0) posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    else posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (errFd >= 0) posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    else posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawn() returns the error number instead of setting errno, so rc is what strerror()
    // gets.
    const int rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error(std::string("cannot start korvane-web: ") + std::strerror(rc));
    return pid;
}

// Close-on-exec keeps these ends out of other children; a write end held open elsewhere would keep
// the reader from seeing the end of the output.
void makePipe(int fds[2]) {
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
}

// Follows the shell's convention for a death by signal: SIGKILL, 9, gives 128 + 9 = 137.
int exitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

Program::Program(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
    int err[2];
    makePipe(err);
    // The parent's copy of the write end is closed right after this, or the child's exit would not
    // show as the end of its output.
    pid_ = spawn(args, extraEnv, -1, err[1]);
    ::close(err[1]);
    errFd_ = err[0];
}

// Kills and reaps a child that wait() has not collected, so a failed test leaves no process
// behind. wait() sets pid_ to -1 once it has reaped, since the system may then give that number to
// another process.
Program::~Program() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    if (errFd_ >= 0) ::close(errFd_);
}

// One read may bring several lines, so the buffer is searched before reading more. An empty result
// can mean a timeout, the end of the output or an empty line; callers cannot tell these apart.
std::string Program::readErrLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const std::size_t newline = buffered_.find('\n');
        if (newline != std::string::npos) {
            std::string line = buffered_.substr(0, newline);
            buffered_.erase(0, newline + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return {};
        pollfd p{errFd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(errFd_, buffer, sizeof buffer);
        if (n <= 0) return {};
        buffered_.append(buffer, static_cast<std::size_t>(n));
    }
}

int Program::waitForPort() {
    const std::string marker = "listening on 127.0.0.1:";
    const std::string line = readErrLine(std::chrono::seconds(10));
    const std::size_t at = line.find(marker);
    if (at == std::string::npos) return 0;
    return std::atoi(line.c_str() + at + marker.size());
}

void Program::signal(int sig) {
    if (pid_ > 0) ::kill(pid_, sig);
}

// waitpid() has no time limit of its own, so this polls without blocking. The result is -1 when
// the program is still running at the deadline or was already collected.
int Program::wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (pid_ > 0) {
        int status = 0;
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            pid_ = -1;
            return exitCodeOf(status);
        }
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

CommandResult runProgram(const std::vector<std::string>& args,
                         const std::vector<std::string>& extraEnv) {
    int out[2], err[2];
    makePipe(out);
    makePipe(err);
    const pid_t pid = spawn(args, extraEnv, out[1], err[1]);
    ::close(out[1]);
    ::close(err[1]);
    CommandResult result;
    // Both pipes are watched together: reading one to its end first could leave the child blocked
    // on the other once that is full.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int open = 2;
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        if (poll(fds, 2, 200) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            // A hang-up without data must be read too, as the read that returns 0 is what closes
            // the pipe and counts it off.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                // poll() skips negative descriptors, and the clean-up loop below sees that this
                // one is already closed.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    int status = 0;
    // A pipe still open here means the 20 s ran out. The kill comes first so that waitpid() cannot
    // block, and the result is then -1, not the 137 of the signal.
    if (open > 0) ::kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    result.exitCode = open > 0 ? -1 : exitCodeOf(status);
    return result;
}

// The from address is the client's own end, so a test can arrive from different loopback
// addresses. A failed bind or connect does not throw: fd_ becomes -1, and send() and fill() then
// return false.
RawConnection::RawConnection(int port, const std::string& from) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw std::runtime_error("socket failed");
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    // If the peer stops reading and the buffers fill up, send() gives up after 2 s instead of
    // hanging the test.
    timeval timeout{2, 0};
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd_, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

RawConnection::~RawConnection() {
    if (fd_ >= 0) ::close(fd_);
}

bool RawConnection::send(const std::string& bytes) {
    if (fd_ < 0) return false;
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // The system may take only part of the bytes, so the loop goes on from what was sent.
        // MSG_NOSIGNAL makes a closed connection an error, not a signal.
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Waits for one batch of data and appends it to in_. After false, closed_ tells an ended
// connection from a mere timeout.
bool RawConnection::fill(std::chrono::milliseconds timeout) {
    if (fd_ < 0 || closed_) return false;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
    char buffer[16384];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) {
        closed_ = true;
        return false;
    }
    in_.append(buffer, static_cast<std::size_t>(n));
    return true;
}

// Cuts complete replies off the front of in_, in order, and leaves later bytes for the next call,
// so pipelined replies may be fetched in steps. A timeout or a closed connection gives fewer than
// count.
std::vector<HttpReply> RawConnection::replies(std::size_t count, std::chrono::milliseconds timeout) {
    std::vector<HttpReply> out;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (out.size() < count) {
        const std::size_t end = in_.find("\r\n\r\n");
        if (end != std::string::npos) {
            std::string head = in_.substr(0, end);
            for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // The head was lower-cased because header names ignore case. The name with its colon
            // is 15 characters long, and strtoul() skips the space after it. Without the header
            // the body counts as empty.
            const std::size_t at = head.find("content-length:");
            const std::size_t length = at == std::string::npos ? 0 : std::strtoul(head.c_str() + at + 15, nullptr, 10);
            if (in_.size() >= end + 4 + length) {
                // In "http/1.1 200 ok" the status starts at position 9. A first line of another
                // form gives -1.
                const int status = head.rfind("http/1.", 0) == 0 ? std::atoi(head.c_str() + 9) : -1;
                // An interim 100 Continue is not a reply.
                if (status != 100) out.push_back({status, in_.substr(end + 4, length)});
                in_.erase(0, end + 4 + length);
                continue;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !fill(left)) break;
    }
    return out;
}

HttpReply RawConnection::reply(std::chrono::milliseconds timeout) {
    auto got = replies(1, timeout);
    return got.empty() ? HttpReply{} : got.front();
}

// The close shows only after the data sent before it has been read, so this keeps reading. Past 1
// MiB the bytes are dropped to stop in_ from growing without limit.
bool RawConnection::closedWithin(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!closed_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        fill(left);
        if (in_.size() > 1024 * 1024) in_.clear();
    }
    return true;
}

// Reads nothing and ignores what is already in in_. A connection closed by the peer counts as
// readable too, and so does one that was never made.
bool RawConnection::readable(std::chrono::milliseconds wait) {
    if (fd_ < 0) return true;
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, static_cast<int>(wait.count())) > 0;
}

}  // namespace korvane::web::test
