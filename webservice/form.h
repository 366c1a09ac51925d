// Strict readers for what arrives in a request's target and body: the query string, a
// URL-encoded form and a multipart form. A field given twice, a raw "=" inside a value, a NUL
// anywhere or a broken %-escape makes the whole request unreadable, so a request means one
// thing only, whoever reads it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "service.h"

namespace korvane::web {

// Adds the fields of "a=1&b=2" (a query string or a URL-encoded body; "+" is a space) to
// params. Returns what is wrong, or an empty string when every field was added.
std::string decodeUrlEncoded(std::string_view text, Params& params);

// Adds the fields of a multipart/form-data body to params; contentType is the request's
// Content-Type, which names the boundary. Returns what is wrong, or an empty string.
std::string decodeMultipart(std::string_view body, std::string_view contentType, Params& params);

// The path part of a request target with its %-escapes decoded ("+" stays "+"); nullopt if an
// escape is broken or the path holds a NUL.
std::optional<std::string> decodePath(std::string_view raw);

// True when a Content-Type names the given media type ("Multipart/Form-Data; boundary=x"
// names "multipart/form-data").
bool isMediaType(std::string_view contentType, std::string_view type);

}  // namespace korvane::web
