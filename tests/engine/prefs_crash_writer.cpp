// Helper for the preferences crash test: opens the store given on the command line and, frame
// after frame, sets a few keys to values derived from the frame number and commits, printing
// the number of each completed commit on its own line. It runs until it is killed.
// The values must match expectedFrameValues() in prefs_store_test.cpp.
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/prefs/prefs_store.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: prefs_crash_writer STORE_FILE\n");
        return 2;
    }
    alarm(30);  // never outlive a test that lost track of it
    engine::PrefsStore store(argv[1], [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    // Goes on from the frame a previous, killed run got to.
    for (int frame = store.getInt("frame") + 1;; ++frame) {
        const auto f = static_cast<std::uint32_t>(frame);
        store.setInt("frame", frame);
        store.setInt("score", frame * 31 - 7);
        store.setInt("neg", -frame);
        store.setFloat("sensitivity", std::bit_cast<float>(0x3f800000u + f * 977u));
        store.setFloat("nan", std::bit_cast<float>(0x7fc00000u | (f & 0x3fffffu)));
        store.setString("name", "player-" + std::to_string(frame));
        store.setString("journal", std::string((f * 37u) % 5000u, static_cast<char>('a' + f % 26u)));
        if (frame % 2) store.setInt("odd", frame);
        else store.deleteKey("odd");
        if (!store.commit()) {
            std::fprintf(stderr, "commit of frame %d failed\n", frame);
            return 1;
        }
        std::printf("%d\n", frame);
        std::fflush(stdout);
    }
}
