#include "engine/ops/metrics_endpoint.h"

#include <httplib.h>

#include <thread>

#include "engine/ops/prometheus.h"

namespace engine::ops {

struct MetricsEndpoint::Impl {
    std::string host;
    int requestedPort = 0;
    int boundPort = 0;
    std::function<std::string()> render;
    httplib::Server server;
    std::thread serving;
};

MetricsEndpoint::MetricsEndpoint(std::string host, int port, std::function<std::string()> render)
    : impl_(std::make_unique<Impl>()) {
    impl_->host = std::move(host);
    impl_->requestedPort = port;
    impl_->render = std::move(render);
}

MetricsEndpoint::~MetricsEndpoint() {
    if (impl_->serving.joinable()) {
        impl_->server.stop();
        impl_->serving.join();
    }
}

bool MetricsEndpoint::start(std::string* error) {
    httplib::Server& s = impl_->server;
    // A scrape is one short request: slow or idle connections are let go quickly.
    s.set_read_timeout(2, 0);
    s.set_write_timeout(2, 0);
    s.set_keep_alive_timeout(2);
    s.set_keep_alive_max_count(100);
    s.set_payload_max_length(4096);
    s.set_tcp_nodelay(true);
    // Only SO_REUSEADDR: the library's default adds SO_REUSEPORT, with which a second server
    // given the same port would share it silently instead of failing to start.
    s.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    s.Get("/metrics", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(impl_->render(), std::string(kMetricsContentType));
    });
    const int port = impl_->requestedPort == 0 ? s.bind_to_any_port(impl_->host)
                                               : (s.bind_to_port(impl_->host, impl_->requestedPort)
                                                      ? impl_->requestedPort
                                                      : -1);
    if (port <= 0) {
        if (error) *error = "cannot open the metrics port " + impl_->host + ":" + std::to_string(impl_->requestedPort);
        return false;
    }
    impl_->boundPort = port;
    impl_->serving = std::thread([this] { impl_->server.listen_after_bind(); });
    return true;
}

int MetricsEndpoint::port() const { return impl_->boundPort; }

}  // namespace engine::ops
