#pragma once
// A dedicated server as the benchmarks run it: registered at a real korvane-web (its own
// database in the run's folder), the web service listening on a free port of 127.0.0.1, and
// `korvane --server` with its secret in a settings file (never on its command line), with or
// without its metrics port. Also the line every figure is printed on.
#include <cstdio>
#include <string>
#include <vector>

#include "bench_process.h"

namespace bench {

struct RegisteredServer {
    Child web, server;
    std::string base;     // the web service's address, for the players
    int metricsPort = 0;  // when asked for and served
};

// "tdm" or "coop" on `port` (the game type the web service lists: TDM, Coop). False, with what
// went wrong on standard error, when the registration, the web service or the server failed;
// whatever was started is in `out` for stopRegistered either way.
inline bool startRegistered(const fs::path& dir, int port, const std::string& game, int maxPlayers, bool metrics,
                            RegisteredServer& out, const std::vector<std::string>& extra = {}) {
    const std::string type = game == "coop" ? "Coop" : "TDM";
    const std::string db = (dir / "web.db").string();
    Child reg = spawn({KORVANE_WEB_BINARY, "--db", db, "register-server", "--name", "Bench " + type, "--address", "127.0.0.1",
                       "--port", std::to_string(port), "--type", type, "--max-players", std::to_string(maxPlayers), "--version", "9"},
                      dir / "register.txt");
    int regStatus = 0;
    waitpid(reg.pid, &regStatus, 0);
    const std::string made = readFile(reg.log);
    const std::string id = value(made, "id"), secret = value(made, "secret");
    if (!WIFEXITED(regStatus) || WEXITSTATUS(regStatus) != 0 || id.empty() || secret.empty()) {
        std::fprintf(stderr, "the server could not be registered:\n%s", made.c_str());
        return false;
    }
    out.web = spawn({KORVANE_WEB_BINARY, "--db", db, "--listen", "127.0.0.1:0"}, dir / "web.log");
    int webPort = 0;
    waitFor([&] {
        const std::string log = readFile(out.web.log);
        const std::string key = "listening on 127.0.0.1:";
        if (auto at = log.find(key); at != std::string::npos) webPort = std::atoi(log.c_str() + at + key.size());
        return webPort != 0;
    }, 10);
    if (webPort == 0) {
        std::fprintf(stderr, "the web service did not start:\n%s", readFile(out.web.log).c_str());
        return false;
    }
    out.base = "http://127.0.0.1:" + std::to_string(webPort) + "/";
    std::ofstream(dir / "server.conf") << "secret = " << secret << "\n";
    std::vector<std::string> args = {KORVANE_BINARY, "--server", "--game", game, "--mission", "1", "--port", std::to_string(port),
                                     "--server-id", id, "--web", out.base, "--config", (dir / "server.conf").string(),
                                     "--data-dir", (dir / "server").string()};
    if (metrics) args.insert(args.end(), {"--metrics-port", "0"});
    args.insert(args.end(), extra.begin(), extra.end());
    out.server = spawn(args, dir / "server.log");
    const bool up = out.server.pid > 0 && waitFor([&] {
        const std::string log = readFile(out.server.log);
        const std::string key = "metrics on http://127.0.0.1:";
        if (auto at = log.find(key); metrics && at != std::string::npos) out.metricsPort = std::atoi(log.c_str() + at + key.size());
        return (!metrics || out.metricsPort != 0) && count(log, "hosting " + type) == 1;
    }, 20);
    if (!up) std::fprintf(stderr, "the server did not start:\n%s", readFile(out.server.log).c_str());
    return up;
}

#ifdef KORVANE_CROWD_BINARY
// korvane-crowd with `players` players on the server at `port`, up to `lag` ms of lag, each
// writing what it received to DIR/report.txt; its output in DIR/crowd.log.
inline Child spawnCrowd(const RegisteredServer& s, int port, int players, int lag, const fs::path& dir,
                        const std::vector<std::string>& more) {
    std::vector<std::string> args = {KORVANE_CROWD_BINARY, "--server", "127.0.0.1:" + std::to_string(port), "--web", s.base,
                                     "--clients", std::to_string(players), "--lag", std::to_string(lag), "--report",
                                     (dir / "report.txt").string()};
    args.insert(args.end(), more.begin(), more.end());
    return spawn(args, dir / "crowd.log");
}
#endif

inline void stopRegistered(RegisteredServer& s) {
    stop(s.server);
    stop(s.web);
}

// A figure beside its limit.
inline void figure(const char* what, double value, const char* unit, double limit, const char* extra = "") {
    std::printf("  %-44s %9.2f %-14s limit %6.2f %s %s\n", what, value, unit, limit, value <= limit ? "ok" : "OVER", extra);
}

}  // namespace bench
