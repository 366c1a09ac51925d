// The service on HTTP (cpp-httplib). Only http_server.cpp includes the library's header.
#pragma once

#include <memory>
#include <string>

#include "service.h"

namespace korvane::web {

struct HttpOptions {
    std::string host = "127.0.0.1";
    int port = 8080;   // 0: any free port, see HttpServer::port()
    int threads = 64;  // a connection holds a thread while it is kept alive
};

class HttpServer {
public:
    HttpServer(Service& service, HttpOptions options);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds and listens; connections queue until run() serves them. Throws
    // std::runtime_error if the address cannot be bound.
    void bind();
    int port() const;

    // Serves until stop(); returns false if serving failed.
    bool run();
    // Safe from any thread, also before run() starts.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace korvane::web
