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

    currentEvent = 1;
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
    if (currentEvent == 3) vaultRobbery(vault(), texts().refusal);
    else if (currentEvent == kLootComplete) vaultHold(vault());

    if (currentEvent == 1 && now() > nextEventIn) {
        setActive(SecurityCamera1, false);
        setActive(SecurityCamera2, true);
        nextEventIn = now() + 6;
        currentEvent = 2;
    }
    if (currentEvent == 2 && now() > nextEventIn) {
        setActive(SecurityCamera2, false);
        showPlayer({0, 0, 0});
        nextEventIn = now() + 1;
        requestAd();
        currentEvent = 3;
    }
    if (currentEvent == 3 && robbing && stolenMoney >= kLootTarget) {
        lootComplete();
        requestAd();
        currentEvent = kLootComplete;
    }
    // Nothing happens until the player or the ally has left the vault.
    if (currentEvent == kLootComplete && stolenMoney >= kLootTarget && !robbing) {
        objFade = 30;
        startMissionMusic();
        shoots = 1;
        currentEvent = 4;
    }
    if (currentEvent == 4 && shoots >= 5) {
        scriptedDeath(botAI(Robbers, 4));
        for (int i = 0; i < static_cast<int>(Robbers.size()); ++i)
            if (i != 4) hide(Robbers, {i});
        setActive(Civilians, false);
        crewDown();
        currentEvent = 5;
    }
    if (currentEvent >= 5) waves();
}

void BankRobberyRobber::lootComplete() {
    allyToStairs();
    show(SWATS, {0, 1, 5});
}

void BankRobberyRobber::crewDown() { send(SWATS, {0}); }

void BankRobberyRobber::waves() {
    if (currentEvent == 5 && kills() >= 1) {
        send(SWATS, {1, 5});
        currentEvent = 6;
    }
    if (currentEvent == 6 && kills() >= 2) {
        show(SWATS, {2, 3, 4, 10});
        currentEvent = 7;
    }
    // The street wave waits for the player at the stairs, however many have fallen inside.
    if (currentEvent == 7 && nearStairs(6) && kills() >= 6) {
        send(SWATS, {6, 7, 8});
        currentEvent = 8;
    }
    if (currentEvent == 8 && kills() >= 9) {
        send(SWATS, {9});
        currentEvent = 9;
    }
    if (currentEvent == 9 && kills() >= 11) {
        send(SWATS, {12, 11});
        currentEvent = 10;
    }
    if (currentEvent == 10 && kills() >= 12) {
        show(SWATS, {13, 14});
        currentEvent = 11;
    }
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
    currentEvent = 2;
}

void BankRobberyRobber::onGUI() {
    if ((currentEvent == 1 || currentEvent == 2) && introOverlay(0.7f)) skip();
    const Texts& t = texts();
    objectiveWindow(currentEvent <= 3 ? t.objective : t.escape);
    lootProgress(t.robbing, t.done);
}

}  // namespace game
