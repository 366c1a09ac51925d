#pragma once
// What the crowd's tests share: a server registered at a real web service and run as an
// operator runs it (paced faster than real time), korvane-crowd as a process, a data folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "game/web_process.h"
#include "support/free_port.h"
#include "support/run_process.h"

namespace crowd_tests {

using testing_support::ProcessResult;
using testing_support::runProcess;

constexpr const char* kPace = "4";

inline bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class TempDir {
public:
    TempDir() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() / ("korvane-crowd-test-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The kind of game a server hosts, as the web service lists it and its configuration names it.
struct ServerKind {
    const char* name;  // the browser's row
    const char* type;  // "TDM", "Coop"
    const char* game;  // "tdm", "coop"
    int maxPlayers;
};
inline constexpr ServerKind kTeamServer{"Crowd TDM", "TDM", "tdm", 10};
inline constexpr ServerKind kCoopServer{"Crowd Coop", "Coop", "coop", 4};

// A server registered at a real web service, run paced for at most `seconds` of wall time;
// `start` runs it again on the same port once it has ended, as its supervisor does.
struct RegisteredServer {
    TempDir data;
    std::string db = (data.path() / "web.db").string();
    std::unique_ptr<game_tests::WebProcess> web;
    testing_support::FreePort claim;
    int port = claim.number();
    double seconds;
    std::string pace;
    std::future<ProcessResult> run;

    RegisteredServer(const ServerKind& kind, int mission, double wallSeconds, std::string runnerPace)
        : seconds(wallSeconds), pace(std::move(runnerPace)) {
        auto made = runProcess({KORVANE_WEB_BINARY, "--db", db, "register-server", "--name", kind.name, "--address", "127.0.0.1",
                                "--port", std::to_string(port), "--type", kind.type, "--max-players",
                                std::to_string(kind.maxPlayers), "--version", "9"});
        EXPECT_EQ(made.exitCode, 0) << made.err;
        auto value = [&](const std::string& key) {
            const auto at = made.out.find(key + " ");
            return at == std::string::npos ? std::string()
                                           : made.out.substr(at + key.size() + 1, made.out.find('\n', at) - at - key.size() - 1);
        };
        web = std::make_unique<game_tests::WebProcess>(db);
        std::ofstream(data.path() / "server.conf") << "game = " << kind.game << "\nmission = " << mission << "\nserver-id = "
                                                   << value("id") << "\nsecret = " << value("secret") << "\nweb = " << web->base()
                                                   << "\n";
        start();
    }
    void start() {
        const std::vector<std::string> argv{KORVANE_BINARY,     "--server", "--config", (data.path() / "server.conf").string(),
                                            "--port",           std::to_string(port), "--data-dir", (data.path() / "server").string(),
                                            "--pace",           pace};
        run = std::async(std::launch::async, [argv, limit = seconds] { return runProcess(argv, limit); });
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(port); }
    // The server's exit status and log, once it has ended.
    ProcessResult finish() { return run.get(); }
};

inline ProcessResult crowd(std::vector<std::string> args, double timeout = 300) {
    args.insert(args.begin(), KORVANE_CROWD_BINARY);
    return runProcess(args, timeout);
}

}  // namespace crowd_tests
