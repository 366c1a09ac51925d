/*
 * Draws random bytes, hashes server secrets with a salt, and issues ids that can be recognised
 * later by their tag. hashSecret and secretMatches go through the same sha256 helper, and issue
 * and issuedHere through the same tagOf, so each pair has to keep the same input order. Failures
 * of the random source or of OpenSSL are thrown, never returned as a result.
 */
#include "crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace korvane::web {

namespace {
constexpr std::size_t kIdRandomBytes = 16;
constexpr std::size_t kIdTagBytes = 8;
constexpr std::size_t kSaltBytes = 16;

// Upper-case digits are refused, since toHex writes lower case: an id has one accepted spelling.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

Bytes sha256(const Bytes& salt, std::string_view secret) {
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned int size = 0;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1 &&
                    EVP_DigestUpdate(ctx, salt.data(), salt.size()) == 1 &&
                    EVP_DigestUpdate(ctx, secret.data(), secret.size()) == 1 &&
                    EVP_DigestFinal_ex(ctx, out.data(), &size) == 1;
    EVP_MD_CTX_free(ctx);
    if (!ok) throw std::runtime_error("SHA-256 failed");
    // The buffer starts at OpenSSL's largest digest size and is cut to what was written, 32 bytes
    // for SHA-256.
    out.resize(size);
    return out;
}
}  // namespace

Bytes randomBytes(std::size_t count) {
    Bytes out(count);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = getrandom(out.data() + done, count - done, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error(std::string("getrandom failed: ") + std::strerror(errno));
        }
        // getrandom may return fewer bytes than asked for, so the loop goes on from where the last
        // call ended.
        done += static_cast<std::size_t>(n);
    }
    return out;
}

std::string toHex(const Bytes& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        // The high half comes first: 0xAF gives 10 and 15, so "af".
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

SecretHash hashSecret(std::string_view secret) {
    SecretHash stored;
    stored.salt = randomBytes(kSaltBytes);
    stored.hash = sha256(stored.salt, secret);
    return stored;
}

bool secretMatches(std::string_view presented, const SecretHash& stored) {
    const Bytes hash = sha256(stored.salt, presented);
    // The sizes are compared first because CRYPTO_memcmp reads hash.size() bytes from both sides.
    return hash.size() == stored.hash.size() &&
           CRYPTO_memcmp(hash.data(), stored.hash.data(), hash.size()) == 0;
}

// The key has to stay the same for as long as issued ids should be recognised, because the tag
// depends on it.
IdIssuer::IdIssuer(Bytes key) : key_(std::move(key)) {
    if (key_.size() < 16) throw std::invalid_argument("id key too short");
}

Bytes IdIssuer::tagOf(const std::uint8_t* data, std::size_t size) const {
    Bytes mac(EVP_MAX_MD_SIZE);
    unsigned int macSize = 0;
    if (!HMAC(EVP_sha256(), key_.data(), static_cast<int>(key_.size()), data, size, mac.data(),
              &macSize) ||
        macSize < kIdTagBytes)
        throw std::runtime_error("HMAC-SHA256 failed");
    mac.resize(kIdTagBytes);
    return mac;
}

std::string IdIssuer::issue() const {
    Bytes id = randomBytes(kIdRandomBytes);
    const Bytes tag = tagOf(id.data(), id.size());
    id.insert(id.end(), tag.begin(), tag.end());
    return toHex(id);
}

bool IdIssuer::issuedHere(std::string_view id) const {
    // 16 + 8 bytes make 48 hex characters. The exact length keeps the digit lookups below in
    // range.
    if (id.size() != 2 * (kIdRandomBytes + kIdTagBytes)) return false;
    Bytes raw(kIdRandomBytes + kIdTagBytes);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const int hi = hexValue(id[2 * i]);
        const int lo = hexValue(id[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        raw[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    // The tag is computed again from the first 16 bytes and compared with the 8 that follow them.
    const Bytes tag = tagOf(raw.data(), kIdRandomBytes);
    return CRYPTO_memcmp(tag.data(), raw.data() + kIdRandomBytes, kIdTagBytes) == 0;
}

}  // namespace korvane::web
