// Preloaded into the server benchmark's players: every IPv4 datagram socket is bound at once to
// the loopback address in KORVANE_BENCH_SOURCE, so ten players on one machine reach the server
// from ten addresses, as ten phones would (the server admits at most four peers per address).
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>

extern "C" int socket(int domain, int type, int protocol) {
    using Socket = int (*)(int, int, int);
    static const Socket real = reinterpret_cast<Socket>(dlsym(RTLD_NEXT, "socket"));
    const int fd = real(domain, type, protocol);
    const char* source = std::getenv("KORVANE_BENCH_SOURCE");
    if (fd >= 0 && source && domain == AF_INET && (type & 0xf) == SOCK_DGRAM) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        if (inet_pton(AF_INET, source, &a.sin_addr) == 1) bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    return fd;
}
