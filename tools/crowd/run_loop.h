#pragma once
// What the team and the co-operative runs of the crowd share: the game's types, the report
// file, each player's settings from the command line, and the pace of the frame loop.
#include <chrono>
#include <fstream>
#include <ostream>

#include "engine/core/reflection.h"
#include "tools/crowd/crowd.h"
#include "tools/crowd/crowd_player.h"

namespace crowd {

// The engine's and the game's types, as the game registers them.
void registerTypes(engine::Registry& registry);

// Opens --report's file when one was asked for; false (the reason on `err`) when it cannot be
// written.
bool openReport(const Options& options, std::ofstream& report, std::ostream& err);

// Player `number`'s settings from the command line, its profile folder made.
PlayerConfig playerConfig(const Options& options, int number, std::ofstream& report);

// Rounds of frames at the pace asked for: a frame's worth of wall time per round. A round that
// ran late is made up only for a moment's worth; beyond that the players fall behind rather
// than race (a burst would move them faster than the server's clock allows).
class Pacer {
public:
    Pacer(double frameSeconds, double pace);
    void waitForTheNextRound();
    double secondsSinceStart() const;
    // Wall seconds the rounds fell behind the pace and never made up (a loaded machine).
    double secondsBehind() const { return std::chrono::duration<double>(behind_).count(); }

private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point started_ = Clock::now(), next_ = started_;
    Clock::duration period_;
    Clock::duration behind_{};
};

}  // namespace crowd
