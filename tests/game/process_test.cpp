// The real korvane program: the headless runner's output and exit status, the command line,
// and what a crash or a corrupt store leaves behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <thread>

#include "support/run_process.h"
#include "support/test_world.h"

using testing_support::ProcessResult;
using testing_support::runProcess;
using testing_support::TempDir;

namespace {
// Runs the program to its end on the given data directory, with the caller's arguments after the
// fixed ones. The service address is a local port where no reply is expected, which keeps the runs
// independent of a network.
ProcessResult korvane(const TempDir& data, std::vector<std::string> args) {
    std::vector<std::string> argv{KORVANE_BINARY, "--headless", "--data-dir", data.path().string(),
                                  "--db-address", "http://127.0.0.1:1/"};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProcess(argv, 60);
}
}  // namespace

// Only "scene" and "get" add to standard output; "wait" prints nothing. Half a second at 0.02 per
// step is the 25 steps in the last line.
TEST(Korvane, BootsIntoTheMenuAndPrintsOnlyValues) {
    TempDir data;
    auto r = korvane(data, {"--exec", "wait 0.5; scene; get @PlayerSettings.difficulty; get @Time.fixedStepCount"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "MainMenu 2\n2\n25\n");
}

// The first script starts with a valid command, so an error further along must still decide the
// exit status. Bad options are told apart from failing scripts by the exact status 2, including a
// --set that names an unknown field.
TEST(Korvane, AnUnknownCommandOrPathIsAnErrorWithANonZeroExit) {
    TempDir data;
    for (const char* script : {"scene; fly 3", "get @Nothing.here", "get @PlayerSettings.nosuchfield", "load 99"}) {
        auto r = korvane(data, {"--exec", script});
        EXPECT_NE(r.exitCode, 0) << script;
        EXPECT_NE(r.err.find("error:"), std::string::npos) << script;
    }
    auto bad = korvane(data, {"--screen", "wide"});
    EXPECT_EQ(bad.exitCode, 2);
    auto badSetting = korvane(data, {"--set", "PlayerSettings.nosuch=1", "--exec", "scene"});
    EXPECT_EQ(badSetting.exitCode, 2);
}

TEST(Korvane, TheCommandLineSetsTheScreenSeedAndSceneSettings) {
    // Two separate directories are needed: in a shared one the second run would load the name
    // stored by the first instead of drawing it from the seed.
    TempDir a, b;
    const std::vector<std::string> script{"--exec", "wait 0.5; get @PlayerSettings.GUIResolution; get @PlayerSettings.lookSensitivity; get @PlayerSettings.multiplayerName"};
    std::vector<std::string> args{"--screen", "1921x1080", "--dpi", "200", "--seed", "7"};
    args.insert(args.end(), script.begin(), script.end());
    auto r1 = korvane(a, args), r2 = korvane(b, args);
    EXPECT_EQ(r1.exitCode, 0) << r1.err;
    EXPECT_EQ(r1.out, r2.out);  // the same seed names the player the same
    // The first five characters are the two lines "1" and "13": width 1921 is just past the 1920
    // limit and density 200 is below 230. The name after them is only compared between the runs.
    EXPECT_EQ(r1.out.substr(0, 5), "1\n13\n");
    // A dedicated server skips the menu and hosts its game's first scene.
    auto server = korvane(a, {"--server", "--port", "0", "--exec", "wait 5; scene; get @PlayerSettings.isServer"});
    EXPECT_EQ(server.out, "Lobby 9\ntrue\n");
}

TEST(Korvane, ACorruptStoreIsMovedAsideAndTheGameStartsAfresh) {
    TempDir data;
    {
        // The stream is a temporary, so it is closed at the end of this statement and the bytes
        // are in the file before the program starts. The repeated byte is not a valid SQLite
        // header.
        std::ofstream(data.path() / "prefs.sqlite", std::ios::binary) << std::string(4096, '\x5a');
    }
    auto r = korvane(data, {"--exec", "wait 0.5; scene; prefs get Difficulty"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "MainMenu 2\n2\n");
    bool movedAside = false;
    // The name is searched for as a part of the file name, so whatever follows "corrupt" does not
    // matter.
    for (auto& e : std::filesystem::directory_iterator(data.path()))
        movedAside |= e.path().filename().string().find("prefs.sqlite.corrupt") != std::string::npos;
    EXPECT_TRUE(movedAside);
    // Once, with one line naming the file.
    EXPECT_NE(r.err.find("prefs.sqlite"), std::string::npos) << r.err;
}

TEST(Korvane, AKilledGameKeepsWhatEarlierFramesWrote) {
    TempDir data;
    // Boot, store a value, run a frame so it is committed, then keep running until killed.
    std::vector<std::string> argv{KORVANE_BINARY, "--headless", "--data-dir", data.path().string(), "--db-address",
                                  "http://127.0.0.1:1/", "--exec",
                                  "wait 0.5; prefs set marker int 41; call @PlayerSettings.SetLevelCompleted 5 1; frames 1; "
                                  "get @Time.frameCount; wait 100000"};
    // posix_spawn takes an array of char pointers ended by a null. The pointers refer to the
    // strings in argv, which must not change or go away before the call.
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The child's standard output becomes the write end of the pipe, so the test can wait for a
    // printed line.
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    // The parent must close its own write end; otherwise the read below would block for good if
    // the child exited without printing.
    close(out[1]);
    char buf[64];
    ASSERT_GT(read(out[0], buf, sizeof buf), 0);  // the frame that committed has run
    // SIGKILL cannot be caught, so no shutdown code in the child gets a chance to save anything.
    kill(pid, SIGKILL);
    int status;
    // Waiting until the child is gone ensures that it no longer holds the store when the next
    // process opens it.
    waitpid(pid, &status, 0);
    close(out[0]);
    auto r = runProcess({KORVANE_BINARY, "--headless", "--data-dir", data.path().string(), "--db-address",
                         "http://127.0.0.1:1/", "--exec", "prefs get marker; prefs get level2Robber"});
    // Build index 5 with side 1 is stored as level2Robber: the key's number is the index minus 3.
    EXPECT_EQ(r.out, "41\n1\n") << r.err;
}
