#pragma once
// The libcurl functions the HTTP client calls, looked up when the first request starts: the
// library (and the TLS and name-service libraries it pulls in) is opened then, so a run that
// never asks the web anything never maps it. Used by engine/http and the server's side-car
// client in engine/ops.
#define CURL_DISABLE_TYPECHECK 1  // calls go through the table, not the checking macros
#include <curl/curl.h>

#include <string>

#include "engine/core/shared_library.h"

namespace engine::http {

#define KORVANE_CURL_FUNCTIONS(X)                                                                     \
    X(global_init) X(global_cleanup) X(easy_init) X(easy_cleanup) X(easy_setopt) X(easy_perform) X(easy_getinfo)      \
    X(easy_escape) X(easy_strerror) X(free) X(slist_append) X(slist_free_all) X(multi_init)           \
    X(multi_cleanup) X(multi_add_handle) X(multi_remove_handle) X(multi_perform) X(multi_info_read)

struct CurlApi {
#define KORVANE_CURL_ENTRY(name) decltype(&::curl_##name) name = nullptr;
    KORVANE_CURL_FUNCTIONS(KORVANE_CURL_ENTRY)
#undef KORVANE_CURL_ENTRY

    // Opens the library and finds every function; false with the reason.
    bool load(std::string& error) {
        if (!library.open({"libcurl.so.4", "libcurl-gnutls.so.4", "libcurl.so"}, error)) return false;
#define KORVANE_CURL_BIND(name) \
    if (!library.bind(name, "curl_" #name, error)) return false;
        KORVANE_CURL_FUNCTIONS(KORVANE_CURL_BIND)
#undef KORVANE_CURL_BIND
        return ready = true;
    }

    SharedLibrary library;
    bool ready = false;  // every function found
};

}  // namespace engine::http
