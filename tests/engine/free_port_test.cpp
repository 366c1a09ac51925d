// The port tests and benchmarks hand to a server they start: free for the server to bind, and
// never handed to a second claimant while the first holds it.
#include "support/free_port.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <vector>

namespace {

using testing_support::FreePort;

bool bindUdp(int socket, int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    return bind(socket, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

TEST(FreePort, AServerCanBindTheClaimedPortOutsideTheRangeTheSystemHandsOut) {
    int low = 32768, high = 60999;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low >> high;
    const FreePort claim;
    EXPECT_TRUE(claim.number() < low || claim.number() > high) << claim.number();
    const int server = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(server, 0);
    EXPECT_TRUE(bindUdp(server, claim.number())) << claim.number();
    close(server);
}

TEST(FreePort, ClaimsHeldTogetherAreAllDifferent) {
    std::vector<FreePort> claims;
    std::set<int> numbers;
    for (int i = 0; i < 50; ++i) {
        claims.emplace_back();
        numbers.insert(claims.back().number());
    }
    EXPECT_EQ(numbers.size(), claims.size());
}

}  // namespace
