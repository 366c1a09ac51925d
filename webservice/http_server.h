// The service on HTTP/1.1: an event loop (Boost.Beast's parser over Asio) in which every limit
// is enforced while a request is read, so a slow or hostile client holds a few kilobytes and
// a timer, never a thread. Only http_server.cpp includes the libraries' headers.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "service.h"

namespace korvane::web {

struct HttpLimits {
    std::size_t requestLineBytes = 16 * 1024;  // 414 past this (100 long ids fit)
    std::size_t headerBytes = 32 * 1024;       // request line and headers together; 431 past this
    std::size_t bodyBytes = 64 * 1024;         // 413 past this
    // From a request's first byte to its last: a client that trickles gets no more.
    std::chrono::milliseconds requestTimeout{10'000};
    // A kept-alive connection waiting for its next request.
    std::chrono::milliseconds idleTimeout{5'000};
    std::chrono::milliseconds writeTimeout{10'000};
    int maxConnections = 4096;          // open at once, in all; more are answered 503 and closed
    int maxConnectionsPerAddress = 64;  // from one client address
    // What all connections together may hold of requests not yet complete; a connection that
    // would pass it is answered 503 and closed.
    std::size_t bufferedBytes = 32 * 1024 * 1024;
};

struct HttpOptions {
    std::string host = "127.0.0.1";
    int port = 8080;  // 0: any free port, see HttpServer::port()
    int threads = 1;  // event-loop threads
    HttpLimits limits;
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
    // Safe from any thread, also before run() starts. New connections are refused at once,
    // replies being written get half a second to finish, and run() returns within a second
    // whatever the clients do.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace korvane::web
