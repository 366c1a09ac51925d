// korvane-web-load: a small HTTP/1.1 load client for korvane-web on the loopback.
// Closed loop (each connection sends its next request when the last reply is in) or open
// loop at a fixed rate, where latency counts from the moment a request was due, so a stalled
// service cannot hide its queue. It can hold slow connections open meanwhile (--hold-slow),
// and play the attacks the service must withstand (--mode endless-line and the like).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;
using TimePoint = SteadyClock::time_point;

// Filled by parse from the command line; these defaults stand for options that are not given.
// parse refuses port 0 and an empty mode, so both have to be supplied.
struct Options {
    std::string host = "127.0.0.1";
    int port = 0;
    std::string mode;  // get, pulse, prime
    std::string serversFile;
    int connections = 16;
    double seconds = 5;
    double warmup = 1;
    double rate = 0;  // requests per second; 0 = closed loop
    int version = 9;
    // Negative turns the server count check of get replies off; 0 or more makes parse() in Load
    // compare the body with this number.
    int expectServers = -1;
    int holdSlow = 0;          // slow connections held open meanwhile, from 127.0.0.2 up
    double reportEvery = 0;    // seconds between interim figures; 0: only the total
    std::string watchFile;     // a file whose largest size is reported (the journal)
};

// One line of the servers file. The pulse and post requests send the secret in a header beside the
// id.
struct ServerCred {
    std::string id, secret;
};

// Ends the process with status 2. std::exit does not unwind the stack, so the destructors of local
// objects, such as SlowClients, do not run and the kernel closes their sockets.
[[noreturn]] void die(const std::string& message) {
    std::fprintf(stderr, "korvane-web-load: %s\n", message.c_str());
    std::exit(2);
}

// Collects the pairs in a map first, so a repeated option keeps its last value, then converts them
// and checks the ranges the rest of the program relies on. atoi and atof turn text that is no
// number into 0, which the checks on port, connections and seconds refuse.
Options parse(int argc, char** argv) {
    Options o;
    std::map<std::string, std::string> kv;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strncmp(argv[i], "--", 2) != 0) die(std::string("unexpected ") + argv[i]);
        kv[argv[i] + 2] = argv[i + 1];
    }
    // argc counts the program name too, so complete pairs make it odd: "--port 80 --mode get"
    // gives 5. An even argc means a name without its value, which the loop above has left out.
    if (argc % 2 == 0) die("options come in pairs: --name value");
    for (const auto& [k, v] : kv) {
        if (k == "host") o.host = v;
        else if (k == "port") o.port = std::atoi(v.c_str());
        else if (k == "mode") o.mode = v;
        else if (k == "servers") o.serversFile = v;
        else if (k == "connections") o.connections = std::atoi(v.c_str());
        else if (k == "seconds") o.seconds = std::atof(v.c_str());
        else if (k == "warmup") o.warmup = std::atof(v.c_str());
        else if (k == "rate") o.rate = std::atof(v.c_str());
        else if (k == "version") o.version = std::atoi(v.c_str());
        else if (k == "expect-servers") o.expectServers = std::atoi(v.c_str());
        else if (k == "hold-slow") o.holdSlow = std::atoi(v.c_str());
        else if (k == "report-every") o.reportEvery = std::atof(v.c_str());
        else if (k == "watch-file") o.watchFile = v;
        else die("unknown option --" + k);
    }
    if (o.port <= 0 || o.port > 65535) die("--port is required");
    static const char* modes[] = {"get", "pulse", "post", "prime", "endless-line", "endless-header",
                                  "big-length"};
    if (std::none_of(std::begin(modes), std::end(modes), [&](const char* m) { return o.mode == m; }))
        die("--mode get|pulse|post|prime|endless-line|endless-header|big-length");
    // At least one connection is needed: run() sizes its epoll event array by this number and
    // takes its cursor modulo it.
    if (o.connections < 1 || o.connections > 1024) die("--connections from 1 to 1024");
    if (o.holdSlow < 0 || o.holdSlow > 4000) die("--hold-slow up to 4000");
    if (o.seconds <= 0 || o.seconds > 600 || o.warmup < 0 || o.warmup > 30)
        die("--seconds up to 600, --warmup up to 30");  // runs are always bounded
    in_addr addr{};
    if (inet_pton(AF_INET, o.host.c_str(), &addr) != 1 || (ntohl(addr.s_addr) >> 24) != 127)
        die("--host must be a loopback address (127.x.x.x)");
    return o;
}

// Reads pairs of id and secret separated by white space; an id at the end without a secret is
// dropped. The result is never empty, which Load::send needs because it takes remainders by the
// list's size.
std::vector<ServerCred> readServers(const std::string& path) {
    std::vector<ServerCred> out;
    std::ifstream in(path);
    if (!in) die("cannot read " + path);
    ServerCred c;
    while (in >> c.id >> c.secret) out.push_back(c);
    if (out.empty()) die(path + " lists no servers");
    return out;
}

// Leaves out a Connection header, so under HTTP/1.1 the connection stays open for the next request
// unless the service closes it.
std::string pulseRequest(const ServerCred& s, int players) {
    return "GET /masterserver.php?action=pulse&serverid=" + s.id + "&status=1&players=" +
           std::to_string(players) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Korvane-Server-Id: " + s.id +
           "\r\nX-Korvane-Server-Secret: " + s.secret + "\r\n\r\n";
}

// The player id goes into the form body unescaped, so it must hold only characters that need no
// encoding; the caller builds it from letters, digits and hyphens. Content-Length is taken from
// the finished body and so stays right when the id's length changes.
std::string postRequest(const ServerCred& s, const std::string& playerId) {
    const std::string body = "id=" + playerId + "&name=Load&kills=1";
    return "POST /post.php HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Korvane-Server-Id: " + s.id +
           "\r\nX-Korvane-Server-Secret: " + s.secret +
           "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Opens a non-blocking connection from a chosen loopback address, so that one process can appear
// as many clients. The local port stays 0 and the kernel picks one. The connection may still be in
// progress on return, so callers have to cope with a first send that fails. The caller owns the
// descriptor.
int connectFrom(const std::string& from, const std::string& host, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd < 0) die("socket failed");
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) die("cannot bind to " + from);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, host.c_str(), &addr.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 && errno != EINPROGRESS)
        die(std::string("connect failed: ") + std::strerror(errno));
    return fd;
}

// Connections that each send the start of a request and then a byte a second, from many
// loopback addresses (48 each, under the service's cap per address); reopened when closed.
class SlowClients {
public:
    // Keeps a reference to the options, which must therefore outlive this object; in Load::run
    // they belong to the Load itself.
    SlowClients(const Options& o) : o_(o) {
        for (int i = 0; i < o.holdSlow; ++i) fds_.push_back(open(i));
    }
    ~SlowClients() {
        for (int fd : fds_) ::close(fd);
    }
    // A twentieth of them every 50 ms: a byte a second each, spread out.
    void tick(TimePoint now) {
        if (fds_.empty() || now < next_) return;
        // Counted from now and not from the previous due time, so a late call does not cause a
        // burst of catch-up ticks. The caller's loop can wait up to 100 ms, so 50 ms is the least
        // gap and not an exact period.
        next_ = now + std::chrono::milliseconds(50);
        // Rounded up so that twenty slices cover the whole list. With 50 connections the share is
        // 3: slice 0 takes 0 to 2, slice 16 takes 48 and 49, and slices 17 to 19 start past the
        // end and do nothing.
        const std::size_t share = (fds_.size() + 19) / 20;
        const std::size_t first = (slice_++ % 20) * share;
        for (std::size_t i = first; i < std::min(fds_.size(), first + share); ++i) {
            // A full send buffer or a connection still being set up is no reason to give up; the
            // byte is skipped until the next turn. Other errors mean the service has ended the
            // connection, and the slot gets a new one.
            if (::send(fds_[i], "a", 1, MSG_NOSIGNAL) == 1 || errno == EAGAIN || errno == ENOTCONN) continue;
            ::close(fds_[i]);
            fds_[i] = open(static_cast<int>(i));
            ++reopened_;
        }
    }
    std::size_t reopened() const { return reopened_; }

private:
    int open(int i) {
        const int fd = connectFrom("127.0.0." + std::to_string(2 + i / 48), o_.host, o_.port);
        for (int tries = 0; tries < 100; ++tries) {  // wait for the connection, briefly
            static const char start[] = "GET /health HTTP/1.1\r\nX-Slow: ";
            // The header line is left without its end, so the bytes that tick adds lengthen the
            // X-Slow value and the request never becomes complete. The terminating zero of the
            // array is not sent.
            if (::send(fd, start, sizeof start - 1, MSG_NOSIGNAL) > 0) break;
            ::usleep(1000);
        }
        return fd;
    }
    const Options& o_;
    std::vector<int> fds_;
    TimePoint next_{};
    std::size_t slice_ = 0;
    std::size_t reopened_ = 0;
};

// One attack, over and over for the run's length: a connection that sends it as fast as it
// can until the service refuses it (reads a reply or sees the close), then a new one.
void attack(const Options& o) {
    std::string start, filler;
    if (o.mode == "endless-line") {
        start = "GET /getfullrank.php?nick=";
        filler.assign(65536, 'a');
    } else if (o.mode == "endless-header") {
        start = "GET /health HTTP/1.1\r\nX-Long: ";
        filler.assign(65536, 'a');
    } else {  // big-length: a body announced at 28 GB, then sent
        // The announced length does not fit in 32 bits, so it also tests how the service parses
        // the number.
        start = "POST /post.php HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                "Content-Length: 30000000000\r\n\r\n";
        filler.assign(65536, 'k');
    }
    // Only the seconds option bounds this run; warmup, rate and connections play no part, and one
    // connection is open at a time.
    const TimePoint end = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                                   std::chrono::duration<double>(o.seconds));
    std::size_t sent = 0, refused = 0, connections = 0;
    std::map<int, std::size_t> statuses;
    while (SteadyClock::now() < end) {
        const int fd = connectFrom("127.0.0.1", o.host, o.port);
        ++connections;
        std::size_t offset = 0;
        std::string pending = start;
        std::string reply;
        bool done = false;
        while (!done && SteadyClock::now() < end) {
            pollfd p{fd, POLLIN | POLLOUT, 0};
            // The short timeout brings the loop back to its end time even when the service neither
            // reads nor answers.
            if (::poll(&p, 1, 100) <= 0) continue;
            // Reading comes before writing, so a refusal is noticed even while the socket would
            // still take more data. A complete reply header is enough; the body is not waited for.
            if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
                char buffer[4096];
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n > 0) reply.append(buffer, static_cast<std::size_t>(n));
                if (n <= 0 || reply.find("\r\n\r\n") != std::string::npos) done = true;
                continue;
            }
            if (p.revents & POLLOUT) {
                const ssize_t n = ::send(fd, pending.data() + offset, pending.size() - offset, MSG_NOSIGNAL);
                if (n < 0 && errno != EAGAIN) done = true;
                if (n > 0) {
                    sent += static_cast<std::size_t>(n);
                    offset += static_cast<std::size_t>(n);
                    // After the opening text has gone out whole, the same filler block is sent
                    // again and again. The offset carries a partial send over to the next round.
                    if (offset == pending.size()) {
                        pending = filler;
                        offset = 0;
                    }
                }
            }
        }
        if (done) {
            ++refused;
            // The status code starts after the nine characters of "HTTP/1.1 ", so "HTTP/1.1 413"
            // counts under 413. Status 0 stands for a connection that ended without a status line.
            // A connection still open when time runs out is not counted as refused.
            ++statuses[reply.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(reply.c_str() + 9) : 0];
        }
        ::close(fd);
    }
    std::printf("mode=%s seconds=%.1f connections=%zu refused=%zu sent_mb=%.1f statuses=", o.mode.c_str(),
                o.seconds, connections, refused, static_cast<double>(sent) / 1e6);
    for (const auto& [status, count] : statuses) std::printf("%d:%zu ", status, count);
    std::printf("\n");
}

std::string getRequest(int version) {
    return "GET /masterserver.php?action=get&version=" + std::to_string(version) +
           "&adrs=0123456789abcdef0123456789abcdef0123456789abcdef HTTP/1.1\r\nHost: "
           "127.0.0.1\r\n\r\n";
}

// One socket with at most one request in flight. busy is set when a request is handed over and
// cleared when its whole reply is in or the socket is replaced; out and sent let a partial write
// go on later.
struct Connection {
    int fd = -1;
    bool busy = false;
    std::string out;
    std::size_t sent = 0;
    std::string in;
    TimePoint due;  // when the request in flight was due
    unsigned generation = 0;  // grows with every reconnection
};

// Drives its connections from a single thread through epoll. send() starts a request, flush()
// writes as much as the socket takes, handle() reacts to events and parse() judges the reply and
// frees the connection. Either run() or prime() is called on an object, after the constructor has
// built the requests that can be reused.
class Load {
public:
    Load(Options o, std::vector<ServerCred> servers) : o_(std::move(o)), servers_(std::move(servers)) {
        epoll_ = epoll_create1(0);
        if (epoll_ < 0) die("epoll_create1 failed");
        for (const auto& s : servers_) pulses_.push_back(pulseRequest(s, 3));
        get_ = getRequest(o_.version);
    }

    void run() {
        // The slow connections are set up before the clock starts, since opening them can wait on
        // the service and would otherwise eat into the measured time.
        SlowClients slow(o_);
        if (o_.holdSlow > 0) {
            slow.tick(SteadyClock::now());
            std::printf("holding %d slow connections\n", o_.holdSlow);
        }
        // Sized before the first open() and not changed afterwards, because epoll events carry a
        // connection's index in this vector.
        conns_.resize(static_cast<std::size_t>(o_.connections));
        for (auto& c : conns_) open(c);
        const TimePoint start = SteadyClock::now();
        // Requests due before this moment still load the service but enter neither the latencies
        // nor the measured count.
        measureFrom_ = start + toDuration(o_.warmup);
        const TimePoint end = measureFrom_ + toDuration(o_.seconds);
        TimePoint nextReport = measureFrom_ + toDuration(o_.reportEvery);
        std::size_t reportedOk = 0;
        int round = 0;
        TimePoint nextDue = start;
        const auto interval = o_.rate > 0 ? toDuration(1.0 / o_.rate) : SteadyClock::duration{};
        // A descriptor appears at most once in a single epoll_wait result, so one entry per
        // connection is enough.
        std::vector<epoll_event> events(conns_.size());
        for (;;) {
            TimePoint now = SteadyClock::now();
            if (now >= end) break;
            slow.tick(now);
            if (!o_.watchFile.empty()) watch();
            if (o_.reportEvery > 0 && now >= nextReport) {
                std::printf("round=%d rps=%.0f largest_file_mb=%.1f\n", ++round,
                            static_cast<double>(measuredOk_ - reportedOk) / o_.reportEvery,
                            static_cast<double>(largestFile_) / 1e6);
                std::fflush(stdout);
                reportedOk = measuredOk_;
                // Advanced by the fixed interval and not from now, so late reports do not shift
                // those that follow.
                nextReport += toDuration(o_.reportEvery);
            }
            if (o_.rate > 0) {
                // Queues every due time that has passed, also those missed during a stall. At a
                // rate of 200 the interval is 5 ms, so a loop held up for 20 ms adds about four
                // entries, each with its own due time, and the waiting shows in their latencies.
                while (nextDue <= now) {
                    pending_.push_back(nextDue);
                    nextDue += interval;
                }
            }
            // Round robin, so every connection stays in use and none idles into a timeout.
            const std::size_t first = cursor_;
            for (std::size_t k = 0; k < conns_.size(); ++k) {
                const std::size_t i = (first + k) % conns_.size();
                Connection& c = conns_[i];
                if (c.busy || c.fd < 0) continue;
                if (o_.rate > 0) {
                    if (pending_.empty()) break;
                    // Takes the oldest due time, so time spent in the queue for want of a free
                    // connection counts as latency.
                    send(c, pending_.front());
                    pending_.pop_front();
                } else {
                    send(c, now);
                }
                cursor_ = (i + 1) % conns_.size();
            }
            int timeoutMs = 100;
            if (o_.rate > 0) {
                const auto untilNext = std::chrono::duration_cast<std::chrono::microseconds>(nextDue - now).count();
                // Whole milliseconds, rounded down: with 900 microseconds left the wait is 0 and
                // the loop spins rather than sending late. The limit of 100 ms keeps the end time
                // and the slow connections served at low rates.
                timeoutMs = static_cast<int>(std::clamp<long long>(untilNext / 1000, 0, 100));
            }
            const int n = epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), timeoutMs);
            if (n < 0 && errno != EINTR) die("epoll_wait failed");
            for (int i = 0; i < n; ++i) handle(conns_[events[static_cast<std::size_t>(i)].data.u32], events[static_cast<std::size_t>(i)].events);
        }
        // Divides by the planned length of the measured stretch; requests still in flight at its
        // end are left out.
        report(std::chrono::duration<double>(end - measureFrom_).count());
        if (o_.holdSlow > 0) std::printf("slow connections reopened: %zu\n", slow.reopened());
        if (!o_.watchFile.empty()) std::printf("largest %s: %.1f MB\n", o_.watchFile.c_str(), static_cast<double>(largestFile_) / 1e6);
    }

    // One pulse per server, one at a time, so every server is listed.
    void prime() {
        conns_.resize(1);
        open(conns_[0]);
        for (std::size_t i = 0; i < servers_.size(); ++i) {
            Connection& k = conns_[0];
            k.out = pulseRequest(servers_[i], static_cast<int>(i % 8));
            k.sent = 0;
            k.busy = true;
            k.due = SteadyClock::now();
            flush(k);
            // parse() raises ok_ only for an accepted reply, so an unchanged count after the
            // connection is free again means that the pulse was refused or the connection was
            // lost.
            const std::size_t before = ok_;
            while (k.busy) {
                epoll_event ev{};
                if (epoll_wait(epoll_, &ev, 1, 2000) <= 0) die("no reply to a pulse");
                handle(k, ev.events);
            }
            if (ok_ == before) die("pulse of server " + servers_[i].id + " refused: " + lastBody_);
        }
        std::printf("primed %zu servers\n", servers_.size());
    }

private:
    void watch() {
        struct stat st {};
        // A file that does not exist yet leaves the maximum as it was. The largest size is kept
        // because the file may shrink again between two looks.
        if (::stat(o_.watchFile.c_str(), &st) == 0)
            largestFile_ = std::max(largestFile_, static_cast<std::size_t>(st.st_size));
    }

    static SteadyClock::duration toDuration(double seconds) {
        return std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(seconds));
    }

    void open(Connection& c) {
        c.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (c.fd < 0) die("socket failed");
        int one = 1;
        // Sends small requests at once; Nagle's algorithm could hold back a partial segment and
        // add to the latency.
        setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(o_.port));
        inet_pton(AF_INET, o_.host.c_str(), &addr.sin_addr);
        if (::connect(c.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 && errno != EINPROGRESS)
            die(std::string("connect failed: ") + std::strerror(errno));
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLOUT | EPOLLET;  // edge-triggered: read and write until EAGAIN
        ev.data.u32 = static_cast<uint32_t>(&c - conns_.data());
        epoll_ctl(epoll_, EPOLL_CTL_ADD, c.fd, &ev);
        // Half a reply from the previous socket must not be joined to what the new one receives.
        c.in.clear();
        c.busy = false;
    }

    void reopen(Connection& c) {
        epoll_ctl(epoll_, EPOLL_CTL_DEL, c.fd, nullptr);
        ::close(c.fd);
        ++reconnects_;
        // Tells handle() that the socket was already replaced while parse() ran.
        ++c.generation;
        open(c);
    }

    void send(Connection& c, TimePoint due) {
        if (o_.mode == "get") {
            c.out = get_;
        } else if (o_.mode == "post") {  // a new player each time, the most the database can write
            c.out = postRequest(servers_[next_ % servers_.size()],
                                "load-" + std::to_string(runId_) + "-" + std::to_string(next_));
            // Serves both to rotate through the servers and to make the player id unique within
            // the run.
            ++next_;
        } else {
            c.out = pulses_[next_++ % pulses_.size()];
        }
        c.sent = 0;
        c.busy = true;
        c.due = due;
        flush(c);
    }

    void flush(Connection& c) {
        while (c.sent < c.out.size()) {
            const ssize_t n = ::send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
            if (n < 0) return;  // EAGAIN (or not yet connected): EPOLLOUT tells when to go on
            c.sent += static_cast<std::size_t>(n);
        }
    }

    void handle(Connection& c, uint32_t events) {
        if (c.busy && (events & EPOLLOUT)) flush(c);
        // Errors and hang-ups go on to the read below, where recv reports them as a close.
        if (!(events & (EPOLLIN | EPOLLHUP | EPOLLERR))) return;
        char buffer[65536];
        bool closed = false;
        for (;;) {
            const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                c.in.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            // A return of 0 is the service's orderly close, and an empty socket gives EAGAIN,
            // which leaves the connection open.
            closed = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
            break;
        }
        const unsigned generation = c.generation;
        parse(c);  // a reply may have arrived together with the close
        // If the reply asked for a close, parse() has already reopened the connection, and the
        // close seen above belonged to the old socket. Without this comparison the new socket
        // would be thrown away too.
        if (closed && c.generation == generation) {
            if (c.busy) {
                ++errors_;
                if (o_.rate > 0) pending_.push_front(c.due);  // retried, still counted from its due time
            }
            reopen(c);
        }
    }

    // Takes one complete reply from the front of the buffer, or returns and waits for more data.
    // One reply at a time is enough, since a connection sends nothing new until the last reply is
    // in.
    void parse(Connection& c) {
        const std::size_t headerEnd = c.in.find("\r\n\r\n");
        if (headerEnd == std::string::npos) return;
        std::string head = c.in.substr(0, headerEnd);
        // Header names are case-insensitive, so the search runs on a lower-case copy; it has the
        // same length, so positions found in it also hold for head.
        std::string lower = head;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
        const std::size_t lengthAt = lower.find("content-length:");
        // Skips the 15 characters of "content-length:"; strtoul passes over the blank that
        // follows. Without the header the body counts as empty.
        const std::size_t length = lengthAt == std::string::npos ? 0 : std::strtoul(head.c_str() + lengthAt + 15, nullptr, 10);
        if (c.in.size() < headerEnd + 4 + length) return;
        const std::string body = c.in.substr(headerEnd + 4, length);
        const bool close = lower.find("connection: close") != std::string::npos;
        const bool okStatus = head.compare(0, 12, "HTTP/1.1 200") == 0;
        bool good = okStatus;
        if (o_.mode != "get") good = good && body == "1succes";
        else if (o_.expectServers >= 0)
            good = good && std::count(body.begin(), body.end(), ',') == 6L * o_.expectServers;
        const TimePoint now = SteadyClock::now();
        if (good) ++ok_;
        else {
            ++errors_;
            lastBody_ = head.substr(0, 40) + " " + body.substr(0, 80);
        }
        // Refused replies enter the latencies as well, but only good ones count towards the rate.
        // The test uses the due time, so a request due in the warm-up is left out even if its
        // reply comes later.
        if (c.due >= measureFrom_ || o_.mode == "prime") {
            latenciesUs_.push_back(std::chrono::duration<double, std::micro>(now - c.due).count());
            if (good) ++measuredOk_;
        }
        c.in.erase(0, headerEnd + 4 + length);
        c.busy = false;
        if (close) reopen(c);
    }

    void report(double seconds) {
        std::sort(latenciesUs_.begin(), latenciesUs_.end());
        const auto pct = [&](double p) {
            if (latenciesUs_.empty()) return 0.0;
            // The nearest-rank percentile: with five samples the median has rank ceil(2.5) = 3,
            // which is index 2. The bound on the next line keeps rounding from going past the last
            // sample.
            const auto i = static_cast<std::size_t>(std::ceil(p * static_cast<double>(latenciesUs_.size()))) - 1;
            return latenciesUs_[std::min(i, latenciesUs_.size() - 1)] / 1000.0;
        };
        std::printf("mode=%s loop=%s connections=%d seconds=%.1f replies=%zu rps=%.0f "
                    "p50_ms=%.3f p90_ms=%.3f p99_ms=%.3f max_ms=%.3f errors=%zu reconnects=%zu\n",
                    o_.mode.c_str(), o_.rate > 0 ? ("open@" + std::to_string(static_cast<int>(o_.rate))).c_str() : "closed",
                    o_.connections, seconds, measuredOk_, static_cast<double>(measuredOk_) / seconds, pct(0.50), pct(0.90),
                    pct(0.99), latenciesUs_.empty() ? 0.0 : latenciesUs_.back() / 1000.0, errors_, reconnects_);
        if (errors_ > 0 && !lastBody_.empty()) std::printf("last error: %s\n", lastBody_.c_str());
    }

    Options o_;
    std::vector<ServerCred> servers_;
    std::vector<std::string> pulses_;
    std::string get_;
    std::size_t next_ = 0;
    std::size_t cursor_ = 0;
    int epoll_ = -1;
    std::vector<Connection> conns_;
    std::deque<TimePoint> pending_;
    std::vector<double> latenciesUs_;
    TimePoint measureFrom_{};
    std::size_t ok_ = 0, measuredOk_ = 0, errors_ = 0, reconnects_ = 0;
    std::size_t largestFile_ = 0;
    // The start time in milliseconds goes into the player ids, so a later run creates new players
    // instead of updating those of an earlier one.
    long long runId_ = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch()).count();
    std::string lastBody_;
};

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    std::vector<ServerCred> servers;
    if (o.mode == "endless-line" || o.mode == "endless-header" || o.mode == "big-length") {
        attack(o);
        return 0;
    }
    // Pulses and posts need the credentials, so these modes fail here without a servers file. get
    // sends none and reads the list only if one is named.
    if (o.mode != "get" || !o.serversFile.empty()) servers = readServers(o.serversFile);
    Load load(o, servers);
    if (o.mode == "prime") load.prime();
    else load.run();
    // A finished run exits with 0 even if some replies were refused; those appear in the errors
    // figure of the report.
    return 0;
}
