/*
 * Passes calls from the game's threads to one worker thread, which posts them through libcurl.
 * Callers change the queue, flags and heartbeat time under mutex_; run() takes the work out and
 * releases the mutex around post(). shutdown() waits on done_ for run() to report the outcome, and
 * the destructor joins the worker.
 */
#include "engine/ops/agones.h"

#include <cstdlib>

#include "engine/http/curl_api.h"

namespace engine::ops {

std::optional<int> AgonesClient::portFromEnvironment() {
    const char* text = std::getenv("AGONES_SDK_HTTP_PORT");
    if (!text || !*text) return kDefaultPort;
    char* end = nullptr;
    const long port = std::strtol(text, &end, 10);
    // Leftover text such as "80x" gives nullopt, as do 0 and 65536; a number too big for long is
    // clamped by strtol and fails the range test.
    if (*end || port < 1 || port > 65535) return std::nullopt;
    return static_cast<int>(port);
}

// thread_ is declared last in the class, so the other members exist before run() uses them.
AgonesClient::AgonesClient(int port, std::function<void(const std::string&)> log)
    : port_(port), log_(std::move(log)), thread_([this] { run(); }) {}

// Calls still queued are dropped, but a post under way finishes before the join returns.
AgonesClient::~AgonesClient() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void AgonesClient::ready() {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back("ready");
    }
    wake_.notify_all();
}

void AgonesClient::allocate() {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back("allocate");
    }
    wake_.notify_all();
}

void AgonesClient::heartbeat() {
    std::lock_guard lock(mutex_);
    lastHeartbeat_ = std::chrono::steady_clock::now();
}

bool AgonesClient::shutdown(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    queue_.push_back("shutdown");
    wake_.notify_all();
    // The wait releases the mutex, without which run() could not take the call or set the flags.
    done_.wait_for(lock, timeout, [&] { return shutdownSent_; });
    return shutdownTaken_;
}

void AgonesClient::run() {
    using clock = std::chrono::steady_clock;
    auto nextHealth = clock::now();
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        wake_.wait_until(lock, nextHealth, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_) break;
        if (!queue_.empty()) {
            const std::string call = queue_.front();
            queue_.pop_front();
            // Unlocked during the request, so heartbeat() and the queueing methods never wait on
            // the network.
            lock.unlock();
            const bool taken = post(call);
            lock.lock();
            if (call == "shutdown") {
                shutdownSent_ = true;
                shutdownTaken_ = taken;
                done_.notify_all();
            }
            continue;
        }
        const auto now = clock::now();
        if (now < nextHealth) continue;
        // Set before the staleness test, so a skipped ping also waits a full interval instead of
        // spinning: with the last heartbeat at 4 s and a check at 10 s, the 6 s gap exceeds 5 and
        // the next check is at 12 s.
        nextHealth = now + kHealthInterval;
        // No pings once shut down, nor while the game loop has stopped going round.
        if (shutdownSent_ || now - lastHeartbeat_ > kHeartbeatStale) continue;
        lock.unlock();
        post("health");
        lock.lock();
    }
}

bool AgonesClient::post(const std::string& call) {
    // Only the worker calls post(), so curl_ and failing_ need no lock. A failed load leaves curl_
    // set, so it is neither retried nor logged again.
    if (!curl_) {
        curl_ = std::make_unique<http::CurlApi>();
        if (std::string error; !curl_->load(error)) log_("agones: " + error + "; no calls reach the side-car");
    }
    if (!curl_->ready) return false;
    const http::CurlApi& api = *curl_;
    CURL* curl = api.easy_init();
    if (!curl) return false;
    const std::string url = "http://127.0.0.1:" + std::to_string(port_) + "/" + call;
    curl_slist* headers = api.slist_append(nullptr, "Content-Type: application/json");
    api.easy_setopt(curl, CURLOPT_URL, url.c_str());
    api.easy_setopt(curl, CURLOPT_POSTFIELDS, "{}");
    api.easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    api.easy_setopt(curl, CURLOPT_TIMEOUT_MS, 2000L);
    api.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    api.easy_setopt(curl, CURLOPT_NOPROXY, "*");  // the side-car is always local
    // Discards the reply; returning less than the full size would make libcurl fail the transfer.
    api.easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) { return size * count; });
    const CURLcode rc = api.easy_perform(curl);
    long status = 0;
    api.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    api.slist_free_all(headers);
    api.easy_cleanup(curl);
    const bool ok = rc == CURLE_OK && status >= 200 && status < 300;
    if (!ok && !failing_)
        log_("agones: " + call + " failed (" +
             (rc != CURLE_OK ? std::string(api.easy_strerror(rc)) : "status " + std::to_string(status)) +
             "); later failures are not logged until a call succeeds");
    else if (ok && failing_)
        log_("agones: the side-car answers again");
    else if (ok && call != "health")
        log_("agones: " + call);
    failing_ = !ok;
    return ok;
}

}  // namespace engine::ops
