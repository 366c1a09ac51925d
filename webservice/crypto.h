// Random ids, server secrets and their stored form. Built on the kernel's random source and
// OpenSSL's digests; nothing here is home-made cryptography.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::web {

using Bytes = std::vector<std::uint8_t>;

// Bytes from the kernel's random source (getrandom). Throws std::runtime_error if it fails.
Bytes randomBytes(std::size_t count);

std::string toHex(const Bytes& bytes);

// What is stored for a server secret: a random salt and SHA-256(salt || secret).
struct SecretHash {
    Bytes salt;
    Bytes hash;
};

SecretHash hashSecret(std::string_view secret);

// Constant-time check of a presented secret against its stored form.
bool secretMatches(std::string_view presented, const SecretHash& stored);

// Player ids the service hands out: 16 random bytes followed by the first 8 bytes of an
// HMAC-SHA256 of them under the service's own key, in lowercase hex (48 characters). The tag
// lets the service recognise its own ids without keeping a list of every id it gave out.
class IdIssuer {
public:
    explicit IdIssuer(Bytes key);
    std::string issue() const;
    bool issuedHere(std::string_view id) const;

private:
    Bytes tagOf(const std::uint8_t* data, std::size_t size) const;
    Bytes key_;
};

}  // namespace korvane::web
