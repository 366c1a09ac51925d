/*
 * Carries GET and form POST requests over one libcurl multi handle, which is opened by the first
 * request and shared by the rest. start() builds an easy handle, hands it to the multi handle and
 * keeps its Transfer in a map; poll() moves the transfers on, collects the finished ones and calls
 * their completions. Completions run from poll() only, never from inside get() or postForm(), so
 * nothing is answered unless poll() keeps being called. The awaitable forms are the callback forms
 * with a completion that fills a shared state.
 */
#include "engine/http/http_client.h"

#include <map>
#include <utility>

#include "engine/http/curl_api.h"

namespace engine {

struct HttpClient::Impl {
    http::CurlApi curl;
    std::string loadError;  // why the library could not be opened, once tried
    CURLM* multi = nullptr;
    struct Transfer {
        CURL* easy = nullptr;
        curl_slist* headers = nullptr;
        std::string body;
        std::string received;
        Done done;
    };
    // Keyed by easy handle because that is what a finished message names. Each Transfer lives on
    // the heap since libcurl holds pointers into it (received, body) while it moves from start()
    // to this map.
    std::map<CURL*, std::unique_ptr<Transfer>> transfers;

    // Requests that could not start (no library), answered with the reason on the next poll.
    std::vector<Done> refused;

    // Unfinished requests are dropped without calling their completions. Each easy handle leaves
    // the multi handle before it is cleaned up, and its header list is freed after the handle that
    // refers to it.
    ~Impl() {
        for (auto& [easy, t] : transfers) {
            curl.multi_remove_handle(multi, easy);
            curl.easy_cleanup(easy);
            curl.slist_free_all(t->headers);
        }
        if (multi) {
            curl.multi_cleanup(multi);
            curl.global_cleanup();
        }
    }
    // Started on the first request: most runs (and a dedicated server between pulses)
    // should not pay for the library or the TLS set-up at start.
    bool ensure() {
        if (multi) return true;
        // A failure is remembered, so the library is looked for once and later requests are
        // refused with the same reason.
        if (!loadError.empty()) return false;
        std::string error;
        if (!curl.load(error)) return loadError = error, false;
        curl.global_init(CURL_GLOBAL_DEFAULT);
        multi = curl.multi_init();
        if (!multi) loadError = "libcurl: no multi handle";
        return multi != nullptr;
    }
};

namespace {
// libcurl calls this for each piece of a reply. Returning a count other than the one given would
// make it abort the transfer.
size_t collect(char* data, size_t size, size_t n, void* user) {
    static_cast<std::string*>(user)->append(data, size * n);
    return size * n;
}
}  // namespace

HttpClient::HttpClient(EventLog& log) : log_(log), impl_(std::make_unique<Impl>()) {}
HttpClient::~HttpClient() = default;

// Refused requests count until poll() has answered them.
size_t HttpClient::inFlight() const { return impl_->transfers.size() + impl_->refused.size(); }

void HttpClient::get(const std::string& url, Done done, std::vector<std::string> headers) {
    start("GET", url, {}, std::move(done), std::move(headers));
}

void HttpClient::postForm(const std::string& url, const FormFields& fields, Done done, std::vector<std::string> headers) {
    std::string body;
    // The escaping functions come from the library, so it must be loaded first. If that fails the
    // body stays empty and start() refuses the request.
    if (impl_->ensure())
        for (auto& [k, v] : fields) {
            if (!body.empty()) body += '&';
            char* ek = impl_->curl.easy_escape(nullptr, k.c_str(), static_cast<int>(k.size()));
            char* ev = impl_->curl.easy_escape(nullptr, v.c_str(), static_cast<int>(v.size()));
            // Fields {a, "1 2"} and {b, "x"} give "a=1%202&b=x". A failed escape yields null,
            // which becomes an empty string here.
            body += std::string(ek ? ek : "") + "=" + (ev ? ev : "");
            impl_->curl.free(ek);
            impl_->curl.free(ev);
        }
    start("POST", url, std::move(body), std::move(done), std::move(headers));
}

HttpClient::Await HttpClient::get(const std::string& url, std::vector<std::string> headers) {
    Await a;
    get(url, [s = a.state_](const HttpResponse& r) {
        s->response = r;
        *s->done = true;
    }, std::move(headers));
    return a;
}

HttpClient::Await HttpClient::postForm(const std::string& url, const FormFields& fields, std::vector<std::string> headers) {
    Await a;
    postForm(url, fields, [s = a.state_](const HttpResponse& r) {
        s->response = r;
        *s->done = true;
    }, std::move(headers));
    return a;
}

void HttpClient::start(const std::string& method, const std::string& url, std::string body, Done done,
                       std::vector<std::string> headers) {
    // Recorded before the library is tried, so a refused request shows in the log too.
    log_.record("http " + method + " " + url);
    if (!impl_->ensure()) {
        impl_->refused.push_back(std::move(done));
        return;
    }
    const http::CurlApi& curl = impl_->curl;
    auto t = std::make_unique<Impl::Transfer>();
    t->easy = curl.easy_init();
    t->body = std::move(body);
    t->done = std::move(done);
    // slist_append copies the string and returns the list's head, so the vector need not outlive
    // this call but the list must last as long as the transfer.
    for (auto& h : headers) t->headers = curl.slist_append(t->headers, h.c_str());
    CURL* e = t->easy;
    curl.easy_setopt(e, CURLOPT_URL, url.c_str());
    curl.easy_setopt(e, CURLOPT_WRITEFUNCTION, collect);
    curl.easy_setopt(e, CURLOPT_WRITEDATA, &t->received);
    curl.easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl.easy_setopt(e, CURLOPT_TIMEOUT, timeoutSeconds);
    // With the default of 20 seconds connecting may take 10; with a timeout of 5 it may take 5.
    curl.easy_setopt(e, CURLOPT_CONNECTTIMEOUT, std::min(timeoutSeconds, 10L));
    curl.easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl.easy_setopt(e, CURLOPT_MAXFILESIZE, 1L << 20);  // replies are a few lines of text
    if (t->headers) curl.easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
    if (method == "POST") {
        curl.easy_setopt(e, CURLOPT_POST, 1L);
        // libcurl doesn't copy the POST body, unlike the URL, so it points into the Transfer,
        // which lives until the request is over.
        curl.easy_setopt(e, CURLOPT_POSTFIELDS, t->body.c_str());
        curl.easy_setopt(e, CURLOPT_POSTFIELDSIZE, static_cast<long>(t->body.size()));
    }
    curl.multi_add_handle(impl_->multi, e);
    impl_->transfers[e] = std::move(t);
    int running = 0;
    // A transfer that finishes here already waits for poll() to read its message.
    curl.multi_perform(impl_->multi, &running);  // sends what it can now, without waiting
}

void HttpClient::poll() {
    if (!impl_->refused.empty()) {
        const HttpResponse failed{impl_->loadError, {}, 0};
        // The list is taken out first, since a completion may make another request that is
        // refused; that one is answered by the next poll.
        for (Done& done : std::exchange(impl_->refused, {}))
            if (done) done(failed);
    }
    if (!impl_->multi || impl_->transfers.empty()) return;
    const http::CurlApi& curl = impl_->curl;
    int running = 0;
    curl.multi_perform(impl_->multi, &running);
    int left = 0;
    std::vector<std::pair<std::unique_ptr<Impl::Transfer>, HttpResponse>> finished;
    while (CURLMsg* m = curl.multi_info_read(impl_->multi, &left)) {
        if (m->msg != CURLMSG_DONE) continue;
        CURL* e = m->easy_handle;
        auto it = impl_->transfers.find(e);
        if (it == impl_->transfers.end()) continue;
        HttpResponse r;
        // The status and the result are read before the handle is removed, because the message
        // doesn't survive that. The status is 0 if no response came.
        curl.easy_getinfo(e, CURLINFO_RESPONSE_CODE, &r.status);
        // A transport error wins over the status. A 404 gives the error "HTTP/1.1 404" and still
        // carries the reply text; redirects are not followed, so a 302 counts as success.
        if (m->data.result != CURLE_OK) r.error = curl.easy_strerror(m->data.result);
        else if (r.status >= 400) r.error = "HTTP/1.1 " + std::to_string(r.status);
        r.text = std::move(it->second->received);
        curl.multi_remove_handle(impl_->multi, e);
        curl.easy_cleanup(e);
        curl.slist_free_all(it->second->headers);
        // Ownership moves to the local list before the map entry goes, so the completion outlives
        // its bookkeeping.
        finished.emplace_back(std::move(it->second), std::move(r));
        impl_->transfers.erase(it);
    }
    // Completions run after the bookkeeping, so one may start a new request.
    for (auto& [t, r] : finished)
        if (t->done) t->done(r);
}

}  // namespace engine
