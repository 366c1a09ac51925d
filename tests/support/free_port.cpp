/*
 * Claims a port number by keeping a listening TCP socket open on it, once a brief datagram bind
 * has shown that UDP can use the number too. The constructor picks a range outside the ephemeral
 * one, starts at a random number and walks through the range at most once. The descriptor then
 * belongs to the object: a move hands it on and the destructor closes it.
 */
#include "support/free_port.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

namespace testing_support {
namespace {

sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    return a;
}

bool bindTo(int socket, int port) {
    const sockaddr_in a = loopback(port);
    return bind(socket, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
}

// The ports the system picks from for port 0 and for outgoing connections.
void ephemeralRange(int& low, int& high) {
    // These values stand when the file cannot be opened, as reading from a failed stream leaves
    // its targets alone.
    low = 32768;
    high = 60999;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low >> high;
}

}  // namespace

FreePort::FreePort() {
    int low = 0, high = 0;
    ephemeralRange(low, high);
    // Ports from 10000 to just below the ephemeral range, else just above it.
    int first = 10000, last = low - 1;
    // With low at 32768 the range is 10000 to 32767. With low 10500 and high 60999 only 500 ports
    // would remain, so it becomes 61000 to 65535.
    if (last - first < 1000) first = high + 1, last = 65535;
    std::uniform_int_distribution<int> pick(first, last);
    std::random_device seed;
    int candidate = pick(seed);
    for (int tries = 0; tries <= last - first; ++tries, candidate = candidate == last ? first : candidate + 1) {
        const int claim = socket(AF_INET, SOCK_STREAM, 0);
        if (claim < 0) break;
        if (!bindTo(claim, candidate) || listen(claim, 1) != 0) {
            close(claim);  // claimed by someone else, or in use
            continue;
        }
        const int probe = socket(AF_INET, SOCK_DGRAM, 0);
        const bool udpFree = probe >= 0 && bindTo(probe, candidate);
        // The UDP number must be free again for the server; the TCP claim does not block it, as
        // the protocols have separate port spaces.
        if (probe >= 0) close(probe);
        if (!udpFree) {
            close(claim);
            continue;
        }
        claim_ = claim;
        number_ = candidate;
        return;
    }
    throw std::runtime_error("no free UDP port below " + std::to_string(low));
}

FreePort::~FreePort() {
    if (claim_ >= 0) close(claim_);
}

FreePort::FreePort(FreePort&& other) noexcept : claim_(other.claim_), number_(other.number_) {
    // Leaves the moved-from object nothing to close, so the claim lasts until the new owner goes.
    other.claim_ = -1;
}

}  // namespace testing_support
