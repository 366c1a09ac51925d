/*
 * Checks or cleans text one byte or one UTF-8 character at a time, keeping no state between calls.
 * sequenceLength is the single judge of UTF-8: isValidUtf8 and cleanName step through their input
 * by the lengths it returns, and labelProblem relies on it through isValidUtf8. Player ids and
 * addresses are held to ASCII and never reach it.
 */
#include "text.h"

#include <charconv>

namespace korvane::web {

namespace {
bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// Length of the UTF-8 sequence starting at text[i], or 0 if it is not well formed
// (overlong forms, surrogates and code points past U+10FFFF are refused).
std::size_t sequenceLength(std::string_view text, std::size_t i) {
    // The cast matters where char is signed: bytes from 0x80 up would otherwise be negative and
    // fail the range tests.
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = at(i);
    if (c < 0x80) return 1;
    std::size_t n;
    // Narrowed below for four lead bytes. For example, ED A0 80 would decode to the surrogate
    // U+D800; after ED, hi is 0x9f, so A0 is refused.
    unsigned char lo = 0x80, hi = 0xbf;  // allowed range of the second byte
    if (c >= 0xc2 && c <= 0xdf) {
        n = 2;
    } else if (c >= 0xe0 && c <= 0xef) {
        n = 3;
        if (c == 0xe0) lo = 0xa0;
        if (c == 0xed) hi = 0x9f;
    } else if (c >= 0xf0 && c <= 0xf4) {
        n = 4;
        if (c == 0xf0) lo = 0x90;
        if (c == 0xf4) hi = 0x8f;
    } else {
        return 0;
    }
    // Must come before the reads below, which would otherwise run past the end of a text cut off
    // inside a character.
    if (i + n > text.size()) return 0;
    if (at(i + 1) < lo || at(i + 1) > hi) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (at(i + k) < 0x80 || at(i + k) > 0xbf) return 0;
    return n;
}
}  // namespace

std::optional<std::int64_t> parseInteger(std::string_view text, std::int64_t min,
                                         std::int64_t max) {
    // 20 characters hold the longest 64-bit value, "-9223372036854775808".
    if (text.empty() || text.size() > 20) return std::nullopt;
    // Without this, "-0" would parse as 0 and pass when min is 0.
    if (text[0] == '-' && min >= 0) return std::nullopt;
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it can't use, so "12x" gives 12 with ptr short of
    // end. Overflow is reported in ec.
    if (ec != std::errc{} || ptr != end) return std::nullopt;
    if (value < min || value > max) return std::nullopt;
    return value;
}

bool isValidPlayerId(std::string_view id) {
    if (id.empty() || id.size() > kMaxPlayerIdBytes) return false;
    for (char ch : id) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7f || c == ',' || c == ';') return false;
    }
    return true;
}

bool isValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = sequenceLength(text, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::optional<std::string> cleanName(std::string_view raw, std::size_t maxBytes) {
    std::string out;
    bool full = false;  // once a character does not fit, the rest is only checked
    for (std::size_t i = 0; i < raw.size();) {
        const std::size_t n = sequenceLength(raw, i);
        if (n == 0) return std::nullopt;
        const auto c = static_cast<unsigned char>(raw[i]);
        const bool dropped = n == 1 && (c == ',' || c == ';' || isControl(c));
        if (!dropped && !full) {
            // Once set, full keeps a later, shorter character from slipping in: with maxBytes 4,
            // "abcéd" becomes "abc", not "abcd".
            if (out.size() + n <= maxBytes) out.append(raw.substr(i, n));
            else full = true;
        }
        i += n;
    }
    return out;
}

std::string labelProblem(std::string_view label, std::size_t maxBytes) {
    if (label.empty()) return "is empty";
    if (label.size() > maxBytes) return "is longer than " + std::to_string(maxBytes) + " bytes";
    if (!isValidUtf8(label)) return "is not valid UTF-8";
    // Testing single bytes is enough here, as every byte of a multi-byte character is 0x80 or
    // higher.
    for (char ch : label) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == ',' || c == ';') return "contains \",\" or \";\"";
        if (isControl(c)) return "contains a control character";
    }
    return {};
}

bool isValidAddress(std::string_view address) {
    if (address.empty() || address.size() > kMaxAddressBytes) return false;
    for (char c : address) {
        // Brackets are refused, so "::1" passes and "[::1]" does not.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '-' || c == ':';
        if (!ok) return false;
    }
    return true;
}

}  // namespace korvane::web
