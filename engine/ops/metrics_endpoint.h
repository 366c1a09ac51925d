#pragma once
// A metrics port: GET /metrics answers Prometheus' text format, rendered on the endpoint's own
// thread so a scrape never holds up a frame. Meant for a local scraper: bind it to the
// loopback (or the pod's address) and keep it off the public internet.
#include <functional>
#include <memory>
#include <string>

namespace engine::ops {

class MetricsEndpoint {
public:
    // render() runs on the endpoint's thread: it may read only what is safe to share.
    MetricsEndpoint(std::string host, int port, std::function<std::string()> render);
    ~MetricsEndpoint();
    MetricsEndpoint(const MetricsEndpoint&) = delete;
    MetricsEndpoint& operator=(const MetricsEndpoint&) = delete;

    // Binds (port 0 picks a free one) and starts serving; false with the reason on failure.
    bool start(std::string* error);
    int port() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine::ops
