#include "engine/http/http_client.h"

#include <curl/curl.h>

#include <map>

namespace engine {

struct HttpClient::Impl {
    CURLM* multi = nullptr;
    struct Transfer {
        CURL* easy = nullptr;
        curl_slist* headers = nullptr;
        std::string body;
        std::string received;
        Done done;
    };
    std::map<CURL*, std::unique_ptr<Transfer>> transfers;

    ~Impl() {
        for (auto& [easy, t] : transfers) {
            curl_multi_remove_handle(multi, easy);
            curl_easy_cleanup(easy);
            curl_slist_free_all(t->headers);
        }
        if (multi) {
            curl_multi_cleanup(multi);
            curl_global_cleanup();
        }
    }
    void ensure() {
        if (multi) return;
        // Started on the first request: most runs (and a dedicated server between pulses)
        // should not pay for the TLS set-up at start.
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi = curl_multi_init();
    }
};

namespace {
size_t collect(char* data, size_t size, size_t n, void* user) {
    static_cast<std::string*>(user)->append(data, size * n);
    return size * n;
}
}  // namespace

HttpClient::HttpClient(EventLog& log) : log_(log), impl_(std::make_unique<Impl>()) {}
HttpClient::~HttpClient() = default;

size_t HttpClient::inFlight() const { return impl_->transfers.size(); }

void HttpClient::get(const std::string& url, Done done, std::vector<std::string> headers) {
    start("GET", url, {}, std::move(done), std::move(headers));
}

void HttpClient::postForm(const std::string& url, const FormFields& fields, Done done, std::vector<std::string> headers) {
    impl_->ensure();
    std::string body;
    for (auto& [k, v] : fields) {
        if (!body.empty()) body += '&';
        char* ek = curl_easy_escape(nullptr, k.c_str(), static_cast<int>(k.size()));
        char* ev = curl_easy_escape(nullptr, v.c_str(), static_cast<int>(v.size()));
        body += std::string(ek ? ek : "") + "=" + (ev ? ev : "");
        curl_free(ek);
        curl_free(ev);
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
    log_.record("http " + method + " " + url);
    impl_->ensure();
    auto t = std::make_unique<Impl::Transfer>();
    t->easy = curl_easy_init();
    t->body = std::move(body);
    t->done = std::move(done);
    for (auto& h : headers) t->headers = curl_slist_append(t->headers, h.c_str());
    CURL* e = t->easy;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t->received);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_TIMEOUT, timeoutSeconds);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, std::min(timeoutSeconds, 10L));
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE, 1L << 20);  // replies are a few lines of text
    if (t->headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
    if (method == "POST") {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->body.c_str());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, static_cast<long>(t->body.size()));
    }
    curl_multi_add_handle(impl_->multi, e);
    impl_->transfers[e] = std::move(t);
    int running = 0;
    curl_multi_perform(impl_->multi, &running);  // sends what it can now, without waiting
}

void HttpClient::poll() {
    if (!impl_->multi || impl_->transfers.empty()) return;
    int running = 0;
    curl_multi_perform(impl_->multi, &running);
    int left = 0;
    std::vector<std::pair<std::unique_ptr<Impl::Transfer>, HttpResponse>> finished;
    while (CURLMsg* m = curl_multi_info_read(impl_->multi, &left)) {
        if (m->msg != CURLMSG_DONE) continue;
        CURL* e = m->easy_handle;
        auto it = impl_->transfers.find(e);
        if (it == impl_->transfers.end()) continue;
        HttpResponse r;
        curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &r.status);
        if (m->data.result != CURLE_OK) r.error = curl_easy_strerror(m->data.result);
        else if (r.status >= 400) r.error = "HTTP/1.1 " + std::to_string(r.status);
        r.text = std::move(it->second->received);
        curl_multi_remove_handle(impl_->multi, e);
        curl_easy_cleanup(e);
        curl_slist_free_all(it->second->headers);
        finished.emplace_back(std::move(it->second), std::move(r));
        impl_->transfers.erase(it);
    }
    // Completions run after the bookkeeping, so one may start a new request.
    for (auto& [t, r] : finished)
        if (t->done) t->done(r);
}

}  // namespace engine
