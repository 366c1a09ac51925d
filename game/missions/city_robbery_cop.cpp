#include "game/missions/city_robbery_cop.h"

#include "engine/core/world.h"
#include "game/missions/city_player_start.h"
#include "game/player/player_stats.h"

namespace game {

void CityRobberyCop::describe(engine::Describe<CityRobberyCop>& d) {
    using C = CityRobberyCop;
    d.base<MissionFrame>()
        .field("SecurityCamera1", &C::SecurityCamera1)
        .field("SecurityCamera2", &C::SecurityCamera2)
        .field("playerStart", &C::playerStart)
        .field("checkpoint1", &C::checkpoint1)
        .field("checkpoint2", &C::checkpoint2)
        .field("checkpoint3", &C::checkpoint3)
        .state("ssStartTime", &C::ssStartTime);
}

void CityRobberyCop::start() {
    currentEvent = 0;
    findCommon();
    if (Player) {
        Player->setActive(false);
        if (playerStart) placePlayerAt(*Player, *playerStart);
    }
    setActive(SecurityCamera1, true);
    setActive(SecurityCamera2, false);
    takeBots(SWATS, SWATAI, false);  // the SWAT team stays as placed
    takeBots(Robbers, RobberAI, false);
    setReactionTimes(RobberAI);
    // Robbers 0 to 3 hold the street; the rest come later.
    for (size_t i = 4; i < Robbers.size(); ++i) setActive(Robbers[i], false);
    ssStartTime = -1;
    lastShot = now();
    currentEvent = 1;
    nextEventIn = now() + 2;
}

engine::Asset<engine::SoundClip> CityRobberyCop::robberShotSound() const {
    AI* robber0 = botAI(Robbers, 0);
    return robber0 ? robber0->shotSound : engine::Asset<engine::SoundClip>();
}

void CityRobberyCop::update() {
    // The intro's gunfire: a shot every ssRate, fourteen in a row, then a pause of six; it goes
    // on for a second after the last burst started.
    if (ssStartTime != -1 && now() - ssStartTime >= 1) return;
    if (now() - lastShot <= ssRate) return;
    lastShot = now();
    ++shoots;
    if (shoots >= 15) shoots = -6;
    else if (shoots > 0 && sfx()) playOnce(shootingSounds, robberShotSound());
}

void CityRobberyCop::robberShot() {
    if (sfx()) playOnce(shootingSounds, robberShotSound());
}

void CityRobberyCop::setShooting(int swat) {
    if (AI* ai = botAI(SWATS, swat)) ai->shooting = true;
}

void CityRobberyCop::followPlayer(std::initializer_list<int> robbers) {
    for (int i : robbers) {
        if (AI* ai = botAI(Robbers, i)) {
            ai->follow = true;
            ai->efollow = true;
        }
    }
}

void CityRobberyCop::fixedUpdate() {
    const float t = now();
    if (currentEvent == 1 && t > nextEventIn) {
        setShooting(0);
        nextEventIn = t + 1;
        currentEvent = 2;
    }
    if (currentEvent == 2 && t > nextEventIn) {
        setShooting(1);
        setActive(SecurityCamera1, false);
        setActive(SecurityCamera2, true);
        nextEventIn = t + 3;
        currentEvent = 3;
    }
    if (currentEvent == 3 && t > nextEventIn) {
        shoots = -1;
        robberShot();
        ssStartTime = t;  // one more second of gunfire
        scriptedDeath(botAI(SWATS, 0));
        nextEventIn = t + 1;
        currentEvent = 4;
    }
    if (currentEvent == 4 && t > nextEventIn) {
        setActive(SecurityCamera2, false);
        showPlayerKeepingYaw();
        hide(SWATS, {1});
        nextEventIn = t + 1;
        requestAd();
        currentEvent = 5;
    }
    if (currentEvent == 5) {
        followPlayer({1});
        startMissionMusic();
        currentEvent = 6;
    }
    const engine::Vec3 p = playerPosition();
    if (currentEvent == 6 && p.x < 94) {
        followPlayer({0, 2, 3});
        currentEvent = 7;
    }
    if (currentEvent == 7 && (kills() >= 4 || p.x <= 76)) {
        show(Robbers, {4});
        followPlayer({4});
        send(Robbers, {5});
        currentEvent = 8;
    }
    if (currentEvent == 8 && p.x < 72) {
        followPlayer({5});
        currentEvent = 9;
    }
    if (currentEvent == 9 && p.x < 68) {
        show(Robbers, {6, 7});
        followPlayer({6, 7});
        currentEvent = 10;
    }
    if (currentEvent == 10 && p.x < 58) {
        show(Robbers, {8, 9});
        followPlayer({8, 9});
        currentEvent = 11;
    }
    if (currentEvent == 11 && p.x < 36) {
        show(Robbers, {10, 11, 12});
        followPlayer({10, 11, 12});
        currentEvent = 12;
    }
    if (currentEvent == 12 && p.x < 18 && p.z < -72) {
        show(Robbers, {13, 14});
        currentEvent = 13;
    }
}

void CityRobberyCop::drawIntroPictures(float alpha) {
    auto& gui = world().part<engine::Gui>();
    const float W = screenWidth(), H = screenHeight();
    secEffectTop += 50 * static_cast<float>(world().time().deltaTime());
    if (secEffectTop > -0.1f) secEffectTop = -20;
    gui.color = {1, 1, 1, alpha};
    gui.drawTexture({0, secEffectTop, W, H + 30}, secgui1);
    gui.color = {1, 1, 1, 1};
    gui.drawTexture({0, 0, W, H}, secgui2);
}

void CityRobberyCop::onGUI() {
    if (currentEvent == 1 || currentEvent == 2) {
        if (introOverlay(0.7f)) {
            setActive(SecurityCamera1, false);
            setActive(SecurityCamera2, true);
            nextEventIn = now();
            currentEvent = 3;
        }
    } else if (currentEvent == 3 || currentEvent == 4) {
        drawIntroPictures(0.7f);
    }
    // The objective stays until the second kill, then fades.
    objectiveWindow(kObjective, kills() >= 2);
}

}  // namespace game
