#pragma once
// What a benchmark reads off a game server's metrics port: its frame-time histogram, and the
// quantiles of the frames between two scrapes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

namespace bench {

// GET /metrics from the server's metrics port, the body only.
inline std::string scrape(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return {};
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    std::string reply;
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        const std::string request = "GET /metrics HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        if (write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
            char buf[4096];
            for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) reply.append(buf, static_cast<size_t>(n));
        }
    }
    close(fd);
    const auto body = reply.find("\r\n\r\n");
    return body == std::string::npos ? std::string() : reply.substr(body + 4);
}

// The frame histogram's cumulative bucket counts by upper bound (+Inf as infinity).
inline std::map<double, double> frameBuckets(const std::string& metrics) {
    std::map<double, double> out;
    const std::string key = "korvane_server_frame_seconds_bucket{le=\"";
    for (size_t at = metrics.find(key); at != std::string::npos; at = metrics.find(key, at + 1)) {
        const size_t le = at + key.size(), quote = metrics.find('"', le), space = metrics.find(' ', quote);
        const std::string bound = metrics.substr(le, quote - le);
        const double upper = bound == "+Inf" ? 1e30 : std::atof(bound.c_str());
        out[upper] = std::atof(metrics.c_str() + space + 1);
    }
    return out;
}

// The q-quantile of the frames between two scrapes, interpolated within its bucket.
inline double quantile(const std::map<double, double>& before, const std::map<double, double>& after, double q) {
    double total = 0;
    if (!after.empty()) total = after.rbegin()->second - (before.empty() ? 0 : before.rbegin()->second);
    if (total <= 0) return -1;
    double lower = 0, below = 0;
    for (const auto& [upper, cumulative] : after) {
        const auto b = before.find(upper);
        const double count = cumulative - (b == before.end() ? 0 : b->second);
        if (count >= q * total) {
            if (upper > 1e29) return lower;
            return lower + (upper - lower) * (q * total - below) / std::max(1.0, count - below);
        }
        lower = upper;
        below = count;
    }
    return lower;
}

}  // namespace bench
