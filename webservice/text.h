// Checks and clean-up for everything that arrives from outside. Replies are split by the
// game at "," and ";", so no stored text may contain either.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::web {

inline constexpr std::size_t kMaxNameBytes = 32;       // player names, server names, game types
inline constexpr std::size_t kMaxPlayerIdBytes = 128;  // issued ids are 48; sign-in ids vary
inline constexpr std::size_t kMaxAddressBytes = 253;

// Plain decimal ("-" allowed only when min < 0; no "+", spaces, or exponent), within [min, max].
std::optional<std::int64_t> parseInteger(std::string_view text, std::int64_t min,
                                         std::int64_t max);

// 1 to kMaxPlayerIdBytes printable ASCII characters other than "," and ";".
bool isValidPlayerId(std::string_view id);

bool isValidUtf8(std::string_view text);

// A player name as the game sent it: nullopt if it is not UTF-8; otherwise the name with
// ",", ";" and control characters removed, cut to at most maxBytes on a character boundary.
std::optional<std::string> cleanName(std::string_view raw, std::size_t maxBytes = kMaxNameBytes);

// For operator input, which is refused rather than cleaned: empty when the label is fine,
// otherwise what is wrong with it.
std::string labelProblem(std::string_view label, std::size_t maxBytes = kMaxNameBytes);

// A host name, an IPv4 address or an IPv6 literal: letters, digits, ".", "-" and ":".
bool isValidAddress(std::string_view address);

}  // namespace korvane::web
