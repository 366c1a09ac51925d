#pragma once
// A UDP port on 127.0.0.1 for a server that a test or benchmark starts later, in this process
// or as a program of its own, and that nothing else takes in the meantime.
//
// Asking the system for port 0 and closing the socket again leaves a window in which any
// socket bound to port 0 (every ENet client of every test running in parallel) may be handed
// the same port. The port here comes from below the system's ephemeral range instead, which it
// never hands out by itself, and a TCP listener on the same number is held as a claim while the
// value lives, so two claimants in parallel processes never get the same port.
namespace testing_support {

class FreePort {
public:
    FreePort();  // throws std::runtime_error when no port can be claimed
    ~FreePort();
    FreePort(FreePort&& other) noexcept;
    FreePort& operator=(FreePort&&) = delete;
    FreePort(const FreePort&) = delete;
    FreePort& operator=(const FreePort&) = delete;

    int number() const { return number_; }

private:
    int claim_ = -1;  // the TCP listener on the same number
    int number_ = 0;
};

}  // namespace testing_support
