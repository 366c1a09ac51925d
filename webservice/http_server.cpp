#include "http_server.h"

#include <httplib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace korvane::web {

namespace {
// httplib's own stop() does nothing until the accept loop has started; closing the
// listening socket ourselves also stops a loop that is about to start.
class StoppableServer : public httplib::Server {
public:
    void halt() {
        const auto sock = svr_sock_.exchange(INVALID_SOCKET);
        if (sock != INVALID_SOCKET) {
            ::shutdown(sock, SHUT_RDWR);
            ::close(sock);
        }
    }
};
}  // namespace

struct HttpServer::Impl {
    Service& service;
    HttpOptions options;
    StoppableServer server;
    int port = 0;

    Impl(Service& s, HttpOptions o) : service(s), options(std::move(o)) {}

    void serve(const httplib::Request& req, httplib::Response& res) {
        // Form posts may come URL-encoded (fields land in params) or as multipart.
        const Params* params = &req.params;
        Params merged;
        if (!req.files.empty()) {
            merged = req.params;
            for (const auto& [name, part] : req.files) merged.emplace(name, part.content);
            params = &merged;
        }
        const std::string serverId = req.get_header_value(std::string(kServerIdHeader).c_str());
        const std::string secret = req.get_header_value(std::string(kServerSecretHeader).c_str());
        const Request request{req.method, req.path, *params, serverId, secret, req.remote_addr};
        Reply reply = service.handle(request);
        res.status = reply.status;
        res.set_content(std::move(reply.body), "text/plain; charset=utf-8");
    }
};

HttpServer::HttpServer(Service& service, HttpOptions options)
    : impl_(std::make_unique<Impl>(service, std::move(options))) {
    auto& server = impl_->server;
    const int threads = impl_->options.threads > 0 ? impl_->options.threads : 1;
    server.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    // Without it small replies on a kept-alive connection wait for delayed ACKs.
    server.set_tcp_nodelay(true);
    server.set_keep_alive_max_count(1000);
    server.set_keep_alive_timeout(2);
    server.set_read_timeout(5, 0);
    server.set_write_timeout(5, 0);
    server.set_payload_max_length(64 * 1024);
    const auto handler = [impl = impl_.get()](const httplib::Request& req, httplib::Response& res) {
        impl->serve(req, res);
    };
    server.Get(".*", handler);
    server.Post(".*", handler);
    // Errors the library makes itself (unknown method, oversized request) get a short text.
    server.set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request&, httplib::Response& res) {
            if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
            res.set_content("error: " + std::to_string(res.status), "text/plain; charset=utf-8");
            return httplib::Server::HandlerResponse::Handled;
        }));
}

HttpServer::~HttpServer() { stop(); }

void HttpServer::bind() {
    auto& o = impl_->options;
    int port = o.port;
    if (port == 0) {
        port = impl_->server.bind_to_any_port(o.host);
        if (port < 0) port = 0;
    } else if (!impl_->server.bind_to_port(o.host, port)) {
        port = 0;
    }
    if (port <= 0) throw std::runtime_error("cannot listen on " + o.host + ":" + std::to_string(o.port));
    impl_->port = port;
}

int HttpServer::port() const { return impl_->port; }

bool HttpServer::run() { return impl_->server.listen_after_bind(); }

void HttpServer::stop() { impl_->server.halt(); }

}  // namespace korvane::web
