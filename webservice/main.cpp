// korvane-web: the game's web service, and the operator's commands for its game servers.
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "admin.h"
#include "http_server.h"
#include "service.h"
#include "open_storage.h"
#include "postgres_storage.h"
#include "text.h"

namespace web = korvane::web;

namespace {

constexpr const char* kUsage = R"(usage:
  korvane-web [--db FILE | --data-dir DIR] [--listen ADDRESS:PORT] [--threads N]
      [--max-connections N] [--max-connections-per-address N] [--db-connections N]
      run the service (default 127.0.0.1:8080; port 0 picks a free port; 1 thread, 8 with
      PostgreSQL; at most 4096 connections, 64 from one address)
  korvane-web [--db FILE | --data-dir DIR] register-server --name NAME --address ADDRESS
      --port PORT --type LABEL --max-players N --version V [--id ID]
      register a game server and print its id and secret (shown only this once)
  korvane-web [--db FILE | --data-dir DIR] list-servers
  korvane-web [--db FILE | --data-dir DIR] remove-server --id ID

The database is FILE, or web.sqlite in DIR, or in $XDG_DATA_HOME/korvane
(~/.local/share/korvane when XDG_DATA_HOME is not set). A PostgreSQL database is given as
--db postgresql://USER@HOST:PORT/DBNAME (the password from PGPASSWORD or ~/.pgpass);
--db-connections bounds the connections this process opens to it (default 16).
)";

// A mistake in the command line. main answers it with the usage text and exit code 2, while other
// exceptions give code 1 and only their message.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The parsed command line. Option names are kept without their leading dashes and values as raw
// text, which is checked only when it is read.
struct Arguments {
    std::string command;  // empty: run the service
    std::map<std::string, std::string> options;

    bool has(const std::string& name) const { return options.count(name) > 0; }
    // The fallback stands in only for an option that was not given: "--listen=" is present with an
    // empty value, so the empty text is returned.
    std::string get(const std::string& name, const std::string& fallback = {}) const {
        const auto it = options.find(name);
        return it == options.end() ? fallback : it->second;
    }
    std::string required(const std::string& name) const {
        if (!has(name)) throw UsageError("missing --" + name);
        return get(name);
    }
    // Goes through required(), so a missing option is a usage error here too; for an optional one,
    // callers ask has() first.
    long long number(const std::string& name, long long min, long long max) const {
        const auto value = web::parseInteger(required(name), min, max);
        if (!value)
            throw UsageError("--" + name + " must be a whole number from " + std::to_string(min) +
                             " to " + std::to_string(max));
        return *value;
    }
};

// Collects all tokens first and checks them against the command afterwards, so options may stand
// before or after the command. --help returns at once and skips those checks.
Arguments parse(int argc, char** argv) {
    Arguments a;
    for (int i = 1; i < argc; ++i) {
        std::string token = argv[i];
        if (token == "--help" || token == "-h") {
            a.command = "help";
            return a;
        }
        // With position 0, rfind can match only at the start, which makes this a prefix test.
        if (token.rfind("--", 0) == 0) {
            std::string name = token.substr(2), value;
            // Splits at the first equals sign, so a value may contain more of them: "--db=a=b"
            // gives name "db" and value "a=b". Without one, the next token is the value, even if
            // it begins with a dash.
            const auto eq = name.find('=');
            if (eq != std::string::npos) {
                value = name.substr(eq + 1);
                name.resize(eq);
            } else {
                if (i + 1 >= argc) throw UsageError("--" + name + " needs a value");
                value = argv[++i];
            }
            // emplace leaves an existing entry alone and reports false, so a repeated option is
            // refused instead of one value silently winning.
            if (!a.options.emplace(name, value).second) throw UsageError("--" + name + " given twice");
        } else if (a.command.empty()) {
            a.command = token;
        } else {
            throw UsageError("unexpected argument " + token);
        }
    }
    // The options each command accepts; the empty key is running the service. A new option must be
    // added here or it is rejected before any code reads it.
    static const std::map<std::string, std::set<std::string>> allowed = {
        {"", {"db", "data-dir", "listen", "threads", "max-connections", "max-connections-per-address",
              "db-connections"}},
        {"register-server",
         {"db", "data-dir", "name", "address", "port", "type", "max-players", "version", "id"}},
        {"list-servers", {"db", "data-dir"}},
        {"remove-server", {"db", "data-dir", "id"}},
    };
    const auto it = allowed.find(a.command);
    if (it == allowed.end()) throw UsageError("unknown command " + a.command);
    for (const auto& [name, value] : a.options)
        if (!it->second.count(name)) throw UsageError("--" + name + " does not apply here");
    // databasePath() would otherwise take --db and ignore the folder without a word.
    if (a.has("db") && a.has("data-dir")) throw UsageError("give --db or --data-dir, not both");
    return a;
}

// Tries --db, --data-dir, XDG_DATA_HOME and HOME in that order. A --db value is returned as given
// and no folder is created for it.
std::string databasePath(const Arguments& a) {
    if (a.has("db")) return a.get("db");
    std::filesystem::path dir;
    if (a.has("data-dir")) {
        dir = a.get("data-dir");
    } else if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
        // Only an absolute XDG_DATA_HOME gets here; an empty or relative one falls through to
        // HOME.
        dir = std::filesystem::path(xdg) / "korvane";
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        dir = std::filesystem::path(home) / ".local" / "share" / "korvane";
    } else {
        throw std::runtime_error("no data folder: set HOME or XDG_DATA_HOME, or give --data-dir");
    }
    // Creates missing parents too and accepts a folder that already exists; a failure throws and
    // ends the program through main.
    std::filesystem::create_directories(dir);
    return (dir / "web.sqlite").string();
}

// "127.0.0.1:8080", "[::1]:8080"
std::pair<std::string, int> listenAddress(const std::string& text) {
    // The last colon separates the port, because an IPv6 address has colons of its own:
    // "[::1]:8080" splits into "[::1]" and "8080", and the brackets then come off to leave "::1".
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) throw UsageError("--listen must be ADDRESS:PORT");
    std::string host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    const auto port = web::parseInteger(text.substr(colon + 1), 0, 65535);
    if (!port || !web::isValidAddress(host)) throw UsageError("--listen must be ADDRESS:PORT");
    return {host, static_cast<int>(*port)};
}

// Every connection is a file descriptor: allow as many as the connection cap asks for, within
// what the system grants.
void raiseFileLimit(int wanted) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    // An ordinary process may raise its soft limit only up to the hard one. Wanting 4160 with a
    // hard limit of 2048 gives 2048.
    const auto target = std::min<rlim_t>(limit.rlim_max, static_cast<rlim_t>(wanted));
    // A limit that is already high enough is left as it is, never lowered.
    if (limit.rlim_cur >= target) return;
    limit.rlim_cur = target;
    // The result is not checked: if the call fails, the service runs on with the old limit.
    setrlimit(RLIMIT_NOFILE, &limit);
}

// Reads the address and limits, blocks the signals, opens the database, binds, and only then
// starts the server thread. This thread then waits for a signal or for serving to end. The exit
// code is 0 only after a stop by signal with run() reporting success.
int runService(const Arguments& a) {
    const auto [host, port] = listenAddress(a.get("listen", "127.0.0.1:8080"));
    web::HttpOptions httpOptions;
    httpOptions.host = host;
    httpOptions.port = port;
    // SQLite answers from memory and takes one change at a time: one loop thread does. A
    // PostgreSQL call waits on the network, so there the loop gets a few threads.
    httpOptions.threads = web::isPostgresLocation(a.get("db")) ? 8 : 1;
    if (a.has("threads")) httpOptions.threads = static_cast<int>(a.number("threads", 1, 64));
    auto& limits = httpOptions.limits;
    if (a.has("max-connections"))
        limits.maxConnections = static_cast<int>(a.number("max-connections", 1, 100000));
    if (a.has("max-connections-per-address"))
        limits.maxConnectionsPerAddress =
            static_cast<int>(a.number("max-connections-per-address", 1, 100000));
    // The default of 4096 connections asks for 4160, which leaves 64 for descriptors that are not
    // client connections.
    raiseFileLimit(limits.maxConnections + 64);

    // Signals are taken by this thread alone (sigtimedwait below), so block them before any
    // other thread exists.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // A new thread inherits the mask of its creator. One started before this line could still
    // receive SIGTERM, whose default action ends the process without the orderly stop below.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);  // a client gone mid-reply is not a reason to exit

    const web::Clock clock = web::systemClock();
    const web::Logger log = web::stderrLogger(clock);
    const std::string path = databasePath(a);
    web::StorageOptions storageOptions;
    if (a.has("db-connections"))
        storageOptions.databaseConnections = static_cast<int>(a.number("db-connections", 2, 1000));
    const auto storagePtr = web::openStorage(path, storageOptions);
    web::Storage& storage = *storagePtr;
    web::Service service(storage, {clock, log});
    // Locals are destroyed in reverse order, so the server goes before the service it refers to,
    // and the service before the storage. Keep the declarations in this order.
    web::HttpServer http(service, httpOptions);
    // Binding here, before the thread starts, lets a failure reach main as an exception and makes
    // the real port known for the log line below.
    http.bind();
    // Puts the brackets back around an IPv6 address, so that "::1" is shown as "[::1]:8080".
    const std::string shown = host.find(':') == std::string::npos ? host : "[" + host + "]";
    log("listening on " + shown + ":" + std::to_string(http.port()) + " with database " +
        web::describeStorage(path));

    // Atomic because the wait loop reads it while the server thread may set it. The plain bool ok
    // needs no such care, as it is read only after join().
    std::atomic<bool> served{false};
    bool ok = true;
    std::thread server([&] {
        ok = http.run();
        served = true;
    });
    int signal = 0;
    while (!served) {
        // Waits at most 200 ms at a time, so that the loop also notices when run() has ended by
        // itself. On a timeout sigtimedwait returns -1 and the loop goes round again.
        timespec wait{0, 200'000'000};
        const int s = sigtimedwait(&stopSignals, nullptr, &wait);
        if (s > 0) {
            signal = s;
            break;
        }
    }
    if (signal) log(std::string("stopping on ") + (signal == SIGTERM ? "SIGTERM" : "SIGINT"));
    // Reached on both ways out of the loop. A signal right after the start can bring it here
    // before run() has begun, which stop() allows.
    http.stop();
    server.join();
    const auto c = service.counters();
    log("stopped after " + std::to_string(c.requests) + " requests (" +
        std::to_string(c.killPosts) + " kill posts, " + std::to_string(c.pulses) + " pulses, " +
        std::to_string(c.malformed + c.unauthorised + c.notFound) + " refused, " +
        std::to_string(c.storageErrors) + " failed)");
    // Reads as (ok && signal) ? 0 : 1, so serving that ends without a signal counts as a failure
    // even when run() returned true.
    return ok && signal ? 0 : 1;
}

// Works on the database directly, without going through a running service. Whatever is not matched
// by name falls through to remove-server, so a new command needs its own branch above that as well
// as an entry in parse().
int runCommand(const Arguments& a) {
    const web::Clock clock = web::systemClock();
    const web::Logger log = web::stderrLogger(clock);
    const auto storagePtr = web::openStorage(databasePath(a), {2});
    web::Storage& storage = *storagePtr;
    if (a.command == "register-server") {
        web::ServerRegistration s;
        s.name = a.required("name");
        s.address = a.required("address");
        s.port = static_cast<int>(a.number("port", 1, 65535));
        s.gameType = a.required("type");
        s.maxPlayers = static_cast<int>(a.number("max-players", 1, web::kMaxPlayersLimit));
        s.version = static_cast<int>(a.number("version", 0, 2147483647));
        std::optional<int> id;
        if (a.has("id")) id = static_cast<int>(a.number("id", 1, 2147483647));
        web::NewServer made;
        try {
            made = web::registerServer(storage, s, id, clock());
        } catch (const std::invalid_argument& e) {
            // Turns rejected registration data into a usage error, so it ends with code 2 like any
            // other bad option.
            throw UsageError(e.what());
        }
        // The secret goes to standard output only; the log line on standard error carries just the
        // id, name and address.
        std::cout << "id " << made.id << "\nsecret " << made.secret << std::endl;
        log("registered server " + std::to_string(made.id) + " (" + s.name + ", " + s.address +
            ":" + std::to_string(s.port) + "); its secret is shown only this once");
        return 0;
    }
    if (a.command == "list-servers") {
        std::cout << web::describeServers(storage, clock());
        return 0;
    }
    // remove-server
    const int id = static_cast<int>(a.number("id", 1, 2147483647));
    if (!storage.removeServer(id)) {
        std::cerr << "korvane-web: no server with id " << id << '\n';
        return 1;
    }
    log("removed server " + std::to_string(id));
    return 0;
}

}  // namespace

// UsageError must be caught first: it is a std::exception too, and the general handler would take
// it and return 1 without the usage text.
int main(int argc, char** argv) {
    try {
        const Arguments a = parse(argc, argv);
        if (a.command == "help") {
            std::cout << kUsage;
            return 0;
        }
        return a.command.empty() ? runService(a) : runCommand(a);
    } catch (const UsageError& e) {
        std::cerr << "korvane-web: " << e.what() << "\n" << kUsage;
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "korvane-web: " << e.what() << '\n';
        return 1;
    }
}
