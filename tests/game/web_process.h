#pragma once
// The real korvane-web as a process on a port of its choosing (read from its first log line),
// on a database file of the test's, stopped when the object goes.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace game_tests {

class WebProcess {
public:
    explicit WebProcess(const std::string& db) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], 2);
            close(fds[0]);
            close(fds[1]);
            execl(KORVANE_WEB_BINARY, KORVANE_WEB_BINARY, "--db", db.c_str(), "--listen", "127.0.0.1:0", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string line;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') line += c;
        err_ = fds[0];
        const std::string key = "listening on 127.0.0.1:";
        if (auto at = line.find(key); at != std::string::npos) port_ = std::atoi(line.c_str() + at + key.size());
    }
    ~WebProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (err_ >= 0) close(err_);
    }
    WebProcess(const WebProcess&) = delete;
    WebProcess& operator=(const WebProcess&) = delete;
    int port() const { return port_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    pid_t pid_ = -1;
    int err_ = -1;
    int port_ = 0;
};

}  // namespace game_tests
