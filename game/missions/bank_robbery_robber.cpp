#include "game/missions/bank_robbery_robber.h"

#include "engine/core/world.h"
#include "game/player/player_stats.h"

namespace game {

void BankRobberyRobber::describe(engine::Describe<BankRobberyRobber>& d) {
    d.base<MissionFrame>()
        .field("SecurityCamera1", &BankRobberyRobber::SecurityCamera1)
        .field("SecurityCamera2", &BankRobberyRobber::SecurityCamera2)
        .field("Civilians", &BankRobberyRobber::Civilians)
        .field("stairs", &BankRobberyRobber::stairs);
}

void BankRobberyRobber::start() {
    currentEvent = 0;
    findCommon();
    setActive(Player, false);
    setActive(SecurityCamera1, true);
    setActive(SecurityCamera2, false);

    takeBots(Robbers, RobberAI, false);  // the crew stays as placed
    takeBots(SWATS, SWATAI, true);
    setReactionTimes(SWATAI);
    // The first officer in and the one who covers him hold back a full second whatever the
    // difficulty.
    for (int i : {0, 5})
        if (AI* s = botAI(SWATS, i)) s->reactionTime = 1;

    currentEvent = kCamera1;
    ingotid = 1;
    lastMoney = 0;
    objFade = 40;
    nextEventIn = now() + 2.5f;
    setUp();
}

void BankRobberyRobber::update() {
    AI* first = botAI(SWATS, 0);
    backgroundGunfire(first ? first->shotSound : engine::Asset<engine::SoundClip>());
}

void BankRobberyRobber::fixedUpdate() {
    if (currentEvent == kRobbery) vaultRobbery(vault(), texts().refusal);
    else if (currentEvent == kLootComplete) vaultHold(vault());

    if (currentEvent == kCamera1 && now() > nextEventIn) {
        setActive(SecurityCamera1, false);
        setActive(SecurityCamera2, true);
        nextEventIn = now() + 6;
        currentEvent = kCamera2;
    }
    if (currentEvent == kCamera2 && now() > nextEventIn) {
        setActive(SecurityCamera2, false);
        showPlayer({0, 0, 0});
        nextEventIn = now() + 1;
        requestAd();
        currentEvent = kRobbery;
    }
    if (currentEvent == kRobbery && robbing && stolenMoney >= kLootTarget) {
        lootComplete();
        requestAd();
        currentEvent = kLootComplete;
    }
    // Nothing happens until the player or the ally has left the vault.
    if (currentEvent == kLootComplete && stolenMoney >= kLootTarget && !robbing) {
        objFade = 30;
        startMissionMusic();
        shoots = 1;
        currentEvent = kAlarm;
    }
    if (currentEvent == kAlarm && shoots >= kCrewShotAfter) {
        scriptedDeath(botAI(Robbers, kFallingCrewMember));
        for (int i = 0; i < static_cast<int>(Robbers.size()); ++i)
            if (i != kFallingCrewMember) hide(Robbers, {i});
        setActive(Civilians, false);
        crewDown();
        currentEvent = kWaves;
    }
    if (currentEvent >= kWaves) waves();
}

void BankRobberyRobber::lootComplete() {
    allyToStairs();
    show(SWATS, {0, 1, 5});
}

void BankRobberyRobber::crewDown() { send(SWATS, {0}); }

void BankRobberyRobber::waves() {
    if (waves_.empty())
        waves_ = {
            {.event = 5, .kills = 1, .send = {1, 5}},
            {.event = 6, .kills = 2, .show = {2, 3, 4, 10}},
            // The street wave waits for the player at the stairs, however many have fallen inside.
            {.event = 7, .kills = 6, .send = {6, 7, 8}, .where = [this] { return nearStairs(kStairsReach); }},
            {.event = 8, .kills = 9, .send = {9}},
            {.event = 9, .kills = 11, .send = {12, 11}},
            {.event = 10, .kills = 12, .show = {13, 14}},
        };
    releaseWaves(SWATS, waves_);
}

void BankRobberyRobber::allyToStairs() {
    if (AI* partner = ally()) partner->navCheckpoint = stairs;
}

bool BankRobberyRobber::nearStairs(float distance) const {
    return stairs && glm::length(playerPosition() - stairs->transform.position()) <= distance;
}

bool BankRobberyRobber::pastStairs() const {
    if (!stairs) return false;
    const float z = stairs->transform.position().z;
    if (playerPosition().z >= z) return true;
    const AI* partner = ally();
    return partner && partner->transform().position().z >= z;
}

void BankRobberyRobber::skip() {
    setActive(SecurityCamera1, false);
    nextEventIn = now();
    currentEvent = kCamera2;
}

void BankRobberyRobber::onGUI() {
    if ((currentEvent == kCamera1 || currentEvent == kCamera2) && introOverlay(0.7f)) skip();
    const Texts& t = texts();
    objectiveWindow(currentEvent <= kRobbery ? t.objective : t.escape);
    lootProgress(t.robbing, t.done);
}

}  // namespace game
