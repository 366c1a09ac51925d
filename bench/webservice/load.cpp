// korvane-web-load: a small HTTP/1.1 load client for korvane-web on the loopback.
// Closed loop (each connection sends its next request when the last reply is in) or open
// loop at a fixed rate, where latency counts from the moment a request was due, so a stalled
// service cannot hide its queue.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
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
    int expectServers = -1;
};

struct ServerCred {
    std::string id, secret;
};

[[noreturn]] void die(const std::string& message) {
    std::fprintf(stderr, "korvane-web-load: %s\n", message.c_str());
    std::exit(2);
}

Options parse(int argc, char** argv) {
    Options o;
    std::map<std::string, std::string> kv;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strncmp(argv[i], "--", 2) != 0) die(std::string("unexpected ") + argv[i]);
        kv[argv[i] + 2] = argv[i + 1];
    }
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
        else die("unknown option --" + k);
    }
    if (o.port <= 0 || o.port > 65535) die("--port is required");
    if (o.mode != "get" && o.mode != "pulse" && o.mode != "prime") die("--mode get|pulse|prime");
    if (o.connections < 1 || o.connections > 1024) die("--connections from 1 to 1024");
    if (o.seconds <= 0 || o.seconds > 120 || o.warmup < 0 || o.warmup > 30)
        die("--seconds up to 120, --warmup up to 30");  // runs are always bounded
    in_addr addr{};
    if (inet_pton(AF_INET, o.host.c_str(), &addr) != 1 || (ntohl(addr.s_addr) >> 24) != 127)
        die("--host must be a loopback address (127.x.x.x)");
    return o;
}

std::vector<ServerCred> readServers(const std::string& path) {
    std::vector<ServerCred> out;
    std::ifstream in(path);
    if (!in) die("cannot read " + path);
    ServerCred c;
    while (in >> c.id >> c.secret) out.push_back(c);
    if (out.empty()) die(path + " lists no servers");
    return out;
}

std::string pulseRequest(const ServerCred& s, int players) {
    return "GET /masterserver.php?action=pulse&serverid=" + s.id + "&status=1&players=" +
           std::to_string(players) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Korvane-Server-Id: " + s.id +
           "\r\nX-Korvane-Server-Secret: " + s.secret + "\r\n\r\n";
}

std::string getRequest(int version) {
    return "GET /masterserver.php?action=get&version=" + std::to_string(version) +
           "&adrs=0123456789abcdef0123456789abcdef0123456789abcdef HTTP/1.1\r\nHost: "
           "127.0.0.1\r\n\r\n";
}

struct Connection {
    int fd = -1;
    bool busy = false;
    std::string out;
    std::size_t sent = 0;
    std::string in;
    TimePoint due;  // when the request in flight was due
    unsigned generation = 0;  // grows with every reconnection
};

class Load {
public:
    Load(Options o, std::vector<ServerCred> servers) : o_(std::move(o)), servers_(std::move(servers)) {
        epoll_ = epoll_create1(0);
        if (epoll_ < 0) die("epoll_create1 failed");
        for (const auto& s : servers_) pulses_.push_back(pulseRequest(s, 3));
        get_ = getRequest(o_.version);
    }

    void run() {
        conns_.resize(static_cast<std::size_t>(o_.connections));
        for (auto& c : conns_) open(c);
        const TimePoint start = SteadyClock::now();
        measureFrom_ = start + toDuration(o_.warmup);
        const TimePoint end = measureFrom_ + toDuration(o_.seconds);
        TimePoint nextDue = start;
        const auto interval = o_.rate > 0 ? toDuration(1.0 / o_.rate) : SteadyClock::duration{};
        std::vector<epoll_event> events(conns_.size());
        for (;;) {
            TimePoint now = SteadyClock::now();
            if (now >= end) break;
            if (o_.rate > 0) {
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
                timeoutMs = static_cast<int>(std::clamp<long long>(untilNext / 1000, 0, 100));
            }
            const int n = epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), timeoutMs);
            if (n < 0 && errno != EINTR) die("epoll_wait failed");
            for (int i = 0; i < n; ++i) handle(conns_[events[static_cast<std::size_t>(i)].data.u32], events[static_cast<std::size_t>(i)].events);
        }
        report(std::chrono::duration<double>(end - measureFrom_).count());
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
    static SteadyClock::duration toDuration(double seconds) {
        return std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(seconds));
    }

    void open(Connection& c) {
        c.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (c.fd < 0) die("socket failed");
        int one = 1;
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
        c.in.clear();
        c.busy = false;
    }

    void reopen(Connection& c) {
        epoll_ctl(epoll_, EPOLL_CTL_DEL, c.fd, nullptr);
        ::close(c.fd);
        ++reconnects_;
        ++c.generation;
        open(c);
    }

    void send(Connection& c, TimePoint due) {
        c.out = o_.mode == "get" ? get_ : pulses_[next_++ % pulses_.size()];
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
        if (!(events & (EPOLLIN | EPOLLHUP | EPOLLERR))) return;
        char buffer[65536];
        bool closed = false;
        for (;;) {
            const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                c.in.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            closed = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
            break;
        }
        const unsigned generation = c.generation;
        parse(c);  // a reply may have arrived together with the close
        if (closed && c.generation == generation) {
            if (c.busy) {
                ++errors_;
                if (o_.rate > 0) pending_.push_front(c.due);  // retried, still counted from its due time
            }
            reopen(c);
        }
    }

    void parse(Connection& c) {
        const std::size_t headerEnd = c.in.find("\r\n\r\n");
        if (headerEnd == std::string::npos) return;
        std::string head = c.in.substr(0, headerEnd);
        std::string lower = head;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
        const std::size_t lengthAt = lower.find("content-length:");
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
    std::string lastBody_;
};

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    std::vector<ServerCred> servers;
    if (o.mode != "get" || !o.serversFile.empty()) servers = readServers(o.serversFile);
    Load load(o, servers);
    if (o.mode == "prime") load.prime();
    else load.run();
    return 0;
}
