/*
 * Runs the robber side of a bank robbery. Each fixed step builds the vault script from the virtual
 * hooks, tests the vault, moves the intro on and plays the vault's events, then lets the SWAT
 * waves go. A derived bank replaces the hooks, such as vault(), texts() and waveTable(), and keeps
 * this order.
 */
#include "game/missions/bank_robbery_robber.h"

#include "engine/core/world.h"
#include "game/player/player_stats.h"

namespace game {

void BankRobberyRobber::describe(engine::Describe<BankRobberyRobber>& d) {
    d.base<MissionFrame>();
}

void BankRobberyRobber::start() {
    robberSetUp(false, 2.5f);
    // The first officer in and the one who covers him hold back a full second whatever the
    // difficulty.
    for (int i : {0, 5})
        if (AI* s = botAI(SWATS, i)) s->reactionTime = 1;
    // Comes last so that a derived bank can override what is set above.
    setUp();
}

void BankRobberyRobber::update() { backgroundGunfire(shotSound(SWATS, 0)); }

VaultScript BankRobberyRobber::vaultScript() {
    return {.robbery = kRobbery,
            .lootComplete = kLootComplete,
            .alarm = kAlarm,
            .next = kWaves,
            .vault = vault(),
            .refusal = texts().refusal,
            .fallingCrewMember = kFallingCrewMember,
            .lootIn = [this] { lootComplete(); },
            .crewDown = [this] {
                // Done here rather than in crewDown(), so it also holds for a bank that overrides
                // that hook.
                setActive(Civilians, false);
                crewDown();
            }};
}

void BankRobberyRobber::fixedUpdate() {
    // One script serves both calls below, so they share the same vault box and hooks.
    const VaultScript script = vaultScript();
    vaultTest(script);
    twoViewIntro(6, engine::Vec3{0, 0, 0});
    vaultEvents(script);
    // Event 557 passes this test too, but the wave table has no row for it.
    if (currentEvent >= kWaves) releaseWaves(SWATS);
}

void BankRobberyRobber::lootComplete() {
    allyToStairs();
    show(SWATS, {0, 1, 5});
}

void BankRobberyRobber::crewDown() { send(SWATS, {0}); }

std::vector<Wave> BankRobberyRobber::waveTable() {
    return {
        {.event = 5, .kills = 1, .send = {1, 5}},
        {.event = 6, .kills = 2, .show = {2, 3, 4, 10}},
        // The street wave waits for the player at the stairs, however many have fallen inside.
        {.event = 7, .kills = 6, .send = {6, 7, 8}, .where = [this] { return nearStairs(kStairsReach); }},
        {.event = 8, .kills = 9, .send = {9}},
        {.event = 9, .kills = 11, .send = {12, 11}},
        {.event = 10, .kills = 12, .show = {13, 14}},
    };
}

void BankRobberyRobber::allyToStairs() {
    if (AI* partner = ally()) partner->navCheckpoint = stairs;
}

bool BankRobberyRobber::nearStairs(float distance) const {
    // Only the player counts here, unlike in pastStairs(), and height is part of the distance.
    return stairs && glm::length(playerPosition() - stairs->transform.position()) <= distance;
}

bool BankRobberyRobber::pastStairs() const {
    if (!stairs) return false;
    const float z = stairs->transform.position().z;
    return playerOrAlly([&](engine::Vec3 p) { return p.z >= z; });
}

void BankRobberyRobber::onGUI() {
    twoViewIntroOverlay();
    const Texts& t = texts();
    // 557 is above kRobbery, so the escape text shows as soon as the loot is complete.
    objectiveWindow(currentEvent <= kRobbery ? t.objective : t.escape);
    lootProgress(t.robbing, t.done);
}

}  // namespace game
