#pragma once
// The Agones side-car's REST interface, on 127.0.0.1:AGONES_SDK_HTTP_PORT: POST /ready,
// /health, /allocate and /shutdown, each with the body {}. Calls are sent in order from a
// thread of their own, so a slow side-car never holds up a frame. Health is sent every few
// seconds only while the game loop keeps calling heartbeat(): a loop that hangs stops the
// health pings, and Agones then marks the server unhealthy and replaces it.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace engine::http {
struct CurlApi;
}

namespace engine::ops {

class AgonesClient {
public:
    static constexpr int kDefaultPort = 9358;  // the SDK server's HTTP port unless the pod sets another
    static constexpr std::chrono::seconds kHealthInterval{2};
    static constexpr std::chrono::seconds kHeartbeatStale{5};

    // The port from AGONES_SDK_HTTP_PORT, or the default; nullopt when the variable is malformed.
    static std::optional<int> portFromEnvironment();

    AgonesClient(int port, std::function<void(const std::string&)> log);
    ~AgonesClient();
    AgonesClient(const AgonesClient&) = delete;
    AgonesClient& operator=(const AgonesClient&) = delete;

    void ready();
    void allocate();
    void heartbeat();
    // Sends /shutdown after every call queued before it and waits for it, at most `timeout`;
    // true when the side-car took it.
    bool shutdown(std::chrono::milliseconds timeout);

private:
    void run();
    bool post(const std::string& call);

    int port_;
    std::function<void(const std::string&)> log_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<std::string> queue_;
    std::chrono::steady_clock::time_point lastHeartbeat_{};
    bool stopping_ = false;
    bool shutdownSent_ = false, shutdownTaken_ = false;
    bool failing_ = false;  // the last call failed (logged once until one succeeds)
    std::unique_ptr<http::CurlApi> curl_;  // libcurl, opened by the first call
    std::thread thread_;
};

}  // namespace engine::ops
