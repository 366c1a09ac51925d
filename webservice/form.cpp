/*
 * Turns query strings, form bodies and paths into decoded text, refusing input that could be read
 * in two ways. Both form decoders pass each field through addField, which is where empty and
 * repeated names are caught. They add to the caller's params as they go, so after an error the map
 * may already hold the earlier fields and should not be used as a full request.
 */
#include "form.h"

#include <algorithm>
#include <cstring>

namespace korvane::web {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes %XX escapes (and "+" as a space when asked); nullopt for a broken escape or a NUL.
std::optional<std::string> percentDecode(std::string_view raw, bool plusIsSpace) {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '%') {
            // An escape needs two characters after the "%": in "%4" the index 0 + 2 is not below
            // the size 2, so it is broken.
            if (i + 2 >= raw.size()) return std::nullopt;
            const int hi = hexValue(raw[i + 1]), lo = hexValue(raw[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            // Decoded in a single pass: "%2541" becomes "%41" and is not decoded again, and "%2B"
            // stays a "+" even where a raw "+" means a space.
            c = static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            c = ' ';
        }
        // Tested after decoding, so this catches a raw NUL and "%00" alike.
        if (c == '\0') return std::nullopt;
        out += c;
    }
    return out;
}

// A field name for an error text: only a plain short name is repeated back.
std::string shown(std::string_view name) {
    const bool plain = !name.empty() && name.size() <= 32 &&
                       std::all_of(name.begin(), name.end(), [](char c) {
                           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                  (c >= '0' && c <= '9') || c == '_' || c == '-';
                       });
    return plain ? std::string(name) : std::string("a field");
}

std::string addField(std::string name, std::string value, Params& params) {
    if (name.empty()) return "a field has no name";
    // The name is already decoded here, so "a" and "%61" count as the same field. Overwriting or
    // ignoring the second value would hide that the request was ambiguous.
    if (params.count(name)) return "repeated " + shown(name);
    params.emplace(std::move(name), std::move(value));
    return {};
}

// Folds ASCII letters only and ignores the locale, which suits header names and media types.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The value of a "; key=value" parameter of a header such as Content-Type or
// Content-Disposition (quotes removed); nullopt when it is absent or malformed.
std::optional<std::string> headerParameter(std::string_view header, std::string_view key) {
    std::size_t i = header.find(';');
    while (i != std::string_view::npos) {
        ++i;  // past the ";"
        while (i < header.size() && (header[i] == ' ' || header[i] == '\t')) ++i;
        // A ";" with no "=" after it, as at the end of "form-data;", ends the search with nullopt.
        const std::size_t eq = header.find('=', i);
        if (eq == std::string_view::npos) return std::nullopt;
        const std::string_view name = trim(header.substr(i, eq - i));
        std::string_view value;
        i = eq + 1;
        if (i < header.size() && header[i] == '"') {
            const std::size_t close = header.find('"', i + 1);
            if (close == std::string_view::npos) return std::nullopt;
            value = header.substr(i + 1, close - i - 1);
            // The search goes on from the closing quote, so the ";" in name="a;b" belongs to the
            // value and does not start a new parameter.
            i = header.find(';', close);
        } else {
            const std::size_t semi = header.find(';', i);
            value = trim(header.substr(i, semi == std::string_view::npos ? std::string_view::npos : semi - i));
            i = semi;
        }
        if (equalsIgnoringCase(name, key)) return std::string(value);
    }
    return std::nullopt;
}

}  // namespace

std::string decodeUrlEncoded(std::string_view text, Params& params) {
    std::size_t start = 0;
    // The last pair sets start to size + 1, which ends the loop. For "a=1&b" (size 5) start goes
    // 0, 4, 6, and the fields are a = "1" and b = "".
    while (start <= text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view pair = text.substr(start, end - start);
        start = end + 1;
        if (pair.empty()) continue;  // "a=1&&b=2", a trailing "&"
        const std::size_t eq = pair.find('=');
        const std::string_view rawName = pair.substr(0, eq);
        const std::string_view rawValue =
            eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
        // "kills=1=999" could be read as 1 or as 999: it is neither.
        if (rawValue.find('=') != std::string_view::npos)
            return "a raw \"=\" inside the value of " + shown(rawName);
        // Splitting comes before decoding, so "%26" and "%3D" can stand for "&" and "=" inside a
        // value.
        auto name = percentDecode(rawName, true);
        auto value = percentDecode(rawValue, true);
        if (!name || !value) return "a broken %-escape or a NUL in " + shown(rawName);
        if (std::string problem = addField(std::move(*name), std::move(*value), params); !problem.empty())
            return problem;
    }
    return {};
}

// Walks the body from delimiter to delimiter, with "at" on the dashes of the current one at the
// top of each round. A part's content is stored as it stands, without %-decoding.
std::string decodeMultipart(std::string_view body, std::string_view contentType, Params& params) {
    const auto boundary = headerParameter(contentType, "boundary");
    if (!boundary || boundary->empty() || boundary->size() > 70) return "no usable multipart boundary";
    const std::string delimiter = "--" + *boundary;
    // The first delimiter opens the body (a preamble before it is allowed); later ones
    // follow a CRLF.
    std::size_t at;
    if (body.substr(0, delimiter.size()) == delimiter) at = 0;
    else if ((at = body.find("\r\n" + delimiter)) != std::string_view::npos) at += 2;
    else return "the multipart body has no boundary";
    // The CRLF before a delimiter belongs to the delimiter, so it is not left at the end of the
    // content.
    const std::string next = "\r\n" + delimiter;
    for (;;) {
        at += delimiter.size();
        if (body.substr(at, 2) == "--") return {};  // the closing delimiter; the rest is epilogue
        // Transport padding after a delimiter, then its line end.
        while (at < body.size() && (body[at] == ' ' || body[at] == '\t')) ++at;
        // This also stops a line that merely begins like the delimiter, such as "--abc" when the
        // boundary is "ab".
        if (body.substr(at, 2) != "\r\n") return "a malformed multipart delimiter";
        at += 2;
        const std::size_t headersEnd = body.find("\r\n\r\n", at);
        if (headersEnd == std::string_view::npos) return "a multipart part without a body";
        // The + 2 keeps the last header's CRLF, so the loop below finds an end for each line;
        // without it lineEnd would be npos for the last one.
        const std::string_view headers = body.substr(at, headersEnd - at + 2);
        const std::size_t contentStart = headersEnd + 4;
        // Searching from headersEnd + 2 lets the blank line's CRLF double as the one before the
        // delimiter. With headersEnd at 50 the content would start at 54 while the delimiter is
        // found at 52, so the content is taken as empty.
        const std::size_t contentEnd = body.find(next, headersEnd + 2);
        if (contentEnd == std::string_view::npos) return "the multipart body is not closed";
        const std::string_view content =
            contentStart <= contentEnd ? body.substr(contentStart, contentEnd - contentStart)
                                       : std::string_view();

        std::optional<std::string> name;
        for (std::size_t line = 0; line < headers.size();) {
            const std::size_t lineEnd = headers.find("\r\n", line);
            const std::string_view header = headers.substr(line, lineEnd - line);
            line = lineEnd + 2;
            if (header.find('\0') != std::string_view::npos) return "a NUL in a multipart header";
            const std::size_t colon = header.find(':');
            if (colon == std::string_view::npos) return "a malformed multipart header";
            // Other part headers, such as Content-Type, have to be well formed but are otherwise
            // ignored.
            if (!equalsIgnoringCase(trim(header.substr(0, colon)), "content-disposition")) continue;
            if (name) return "a multipart part with two Content-Disposition headers";
            const std::string_view value = trim(header.substr(colon + 1));
            if (!equalsIgnoringCase(trim(value.substr(0, value.find(';'))), "form-data"))
                return "a multipart part that is not form data";
            name = headerParameter(value, "name");
            if (!name) return "a multipart part without a name";
        }
        if (!name) return "a multipart part without a name";
        if (content.find('\0') != std::string_view::npos) return "a NUL in " + shown(*name);
        if (std::string problem = addField(*name, std::string(content), params); !problem.empty())
            return problem;
        // Steps over the CRLF to the dashes of the next delimiter, where the loop expects to
        // start.
        at = contentEnd + 2;
    }
}

std::optional<std::string> decodePath(std::string_view raw) { return percentDecode(raw, false); }

bool isMediaType(std::string_view contentType, std::string_view type) {
    return equalsIgnoringCase(trim(contentType.substr(0, contentType.find(';'))), type);
}

}  // namespace korvane::web
