#pragma once
// The HTTP client: GET and form POST on libcurl's multi interface, polled once a frame, so a
// request never blocks a frame. A request completes with an error text (transport error or an
// error status) or with the reply text. A waiting routine awaits one directly:
//
//     HttpResponse r = co_await world().http().get(url);
//     if (r.ok()) ...
#include <coroutine>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/event_log.h"
#include "engine/core/routine.h"

namespace engine {

struct HttpResponse {
    std::string error;   // empty when the request succeeded
    std::string text;
    long status = 0;
    bool ok() const { return error.empty(); }
};

using FormFields = std::vector<std::pair<std::string, std::string>>;

class HttpClient {
public:
    using Done = std::function<void(const HttpResponse&)>;

    explicit HttpClient(EventLog& log);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    void get(const std::string& url, Done done, std::vector<std::string> headers = {});
    void postForm(const std::string& url, const FormFields& fields, Done done, std::vector<std::string> headers = {});

    // Awaitable forms for waiting routines.
    class Await {
    public:
        bool await_ready() const noexcept { return *state_->done; }
        template <class P>
        void await_suspend(std::coroutine_handle<P> h) noexcept {
            waitSignal(state_->done).suspendTask(h.promise().task, h);
        }
        HttpResponse await_resume() { return std::move(state_->response); }

    private:
        friend class HttpClient;
        struct State {
            std::shared_ptr<bool> done = std::make_shared<bool>(false);
            HttpResponse response;
        };
        std::shared_ptr<State> state_ = std::make_shared<State>();
    };
    Await get(const std::string& url, std::vector<std::string> headers = {});
    Await postForm(const std::string& url, const FormFields& fields, std::vector<std::string> headers = {});

    // Moves transfers on and runs the completions of finished ones; never blocks.
    void poll();
    size_t inFlight() const;

    // Seconds before a request gives up.
    long timeoutSeconds = 20;

private:
    struct Impl;
    void start(const std::string& method, const std::string& url, std::string body, Done done,
               std::vector<std::string> headers);
    EventLog& log_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
