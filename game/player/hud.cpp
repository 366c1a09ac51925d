/*
 * Draws the player's or spectator's overlay and runs the pause, game-over and mission-passed
 * panels. The panels come from the canvas when the overlay is enabled; online, start() puts the
 * match's own in their place and then checks that nothing needed is absent. From there update()
 * answers the escape key, fixedUpdate() watches for the end of the mission or match, and onGUI()
 * draws. They share showPausePanel, set while any of the three panels is up: it keeps the overlay
 * undrawn, refuses another pause and holds back the single-player end. The buttons that leave a
 * mission go through leave(), which clears the screen and requests the next scene.
 */
#include "game/player/hud.h"

#include <cmath>

#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/particles/particle_system.h"
#include "engine/platform/ad_bridge.h"
#include "game/core/loading.h"
#include "game/player/player_controller.h"
#include "game/player/player_stats.h"
#include "game/player/ui_canvas.h"
#include "game/player/weapon_info.h"

namespace game {

void HUD::describe(engine::Describe<HUD>& d) {
    d.state("playerSettings", &HUD::playerSettings)
        .field("playerController", &HUD::playerController)
        .field("playerStats", &HUD::playerStats)
        .field("specPlayer", &HUD::specPlayer)
        .state("showPausePanel", &HUD::showPausePanel)
        .state("showMissionPassed", &HUD::showMissionPassed)
        .state("showCommands", &HUD::showCommands)
        .state("commandsZoom", &HUD::commandsZoom)
        .field("ammoT1", &HUD::ammoT1)
        .field("ammoT2", &HUD::ammoT2)
        .field("ammoS", &HUD::ammoS)
        .field("grenadeT", &HUD::grenadeT)
        .field("stunT", &HUD::stunT)
        .field("droneT", &HUD::droneT)
        .field("hpHeart", &HUD::hpHeart)
        .field("commandsT", &HUD::commandsT)
        .field("pauseButton", &HUD::pauseButton)
        .field("chatButton", &HUD::chatButton)
        .field("chatOffButton", &HUD::chatOffButton)
        .field("hpFont", &HUD::hpFont)
        .field("specStyle", &HUD::specStyle)
        .field("pausePanel", &HUD::pausePanel)
        .field("gameOverPanel", &HUD::gameOverPanel)
        .field("missionPassedPanel", &HUD::missionPassedPanel)
        .field("resumeButton", &HUD::resumeButton)
        .field("disconnectButton", &HUD::disconnectButton)
        .state("dieTime", &HUD::dieTime)
        .state("grenadeHold", &HUD::grenadeHold)
        .state("bigInfo", &HUD::bigInfo)
        .state("bigInfoT", &HUD::bigInfoT)
        .method("pauseGame", &HUD::pauseGame)
        .method("unPauseGame", &HUD::unPauseGame)
        .method("backToMainMenu", &HUD::backToMainMenu)
        .method("RetryMission", &HUD::RetryMission)
        .method("RetryMissionHD", &HUD::RetryMissionHD)
        .method("disconnectFromGame", &HUD::disconnectFromGame);
}

namespace {

// An unlinked panel is skipped, so callers need no test of their own; online the end panels may be
// absent.
void show(const engine::ObjRef& panel, bool on) {
    if (panel) panel->setActive(on);
}

// Names the first empty slot, such as "ammoT1[3]" when pictures 0 to 2 are set and 3 is not; an
// empty string means the row is complete.
template <size_t N>
std::string firstMissing(const char* field, const std::array<engine::Asset<engine::Picture>, N>& pictures) {
    for (size_t i = 0; i < N; ++i)
        if (!pictures[i]) return std::string(field) + "[" + std::to_string(i) + "]";
    return {};
}

}  // namespace

// Decides whether this overlay may stop time: a match runs on for the other peers, so pausing and
// leaving touch timeScale only when this is false. Without a controller it counts as single
// player.
bool HUD::onlineOverlay() const {
    return playerController && (playerController->multiplayerObject || playerController->spectatePlayer);
}

// Without stats the player counts as dead: escape opens no pause panel unless specPlayer is set,
// and the player's overlay is not drawn.
float HUD::health() const { return playerStats ? playerStats->health : 0; }

void HUD::onEnable() {
    if (auto* canvas = world().findComponent<UICanvas>()) {
        pausePanel = canvas->PauseGoBbj.get();
        missionPassedPanel = canvas->MissionPassedGoBbj.get();
        gameOverPanel = canvas->GameOverGoBbj.get();
    }
}

// The controller is tested first because the later checks depend on what it says. An online
// overlay is not asked for panels, since the match may supply none for the end.
std::string HUD::missingAsset() const {
    if (!playerController) return "playerController";
    if (!playerStats) return "playerStats";
    if (!onlineOverlay()) {
        if (!pausePanel) return "pausePanel";
        if (!gameOverPanel) return "gameOverPanel";
        if (!missionPassedPanel) return "missionPassedPanel";
    }
    return missingPicture();
}

// What is required follows the role: a spectator needs no ammunition, grenade or heart pictures,
// the drone row is asked for only online, and the buttons only on mobile. chatOffButton is left
// out on purpose, because drawPlayer() falls back on chatButton.
std::string HUD::missingPicture() const {
    std::string m;
    if (!specPlayer) {
        for (auto s : {firstMissing("ammoT1", ammoT1), firstMissing("ammoT2", ammoT2), firstMissing("ammoS", ammoS),
                       firstMissing("grenadeT", grenadeT), firstMissing("stunT", stunT)})
            if (!s.empty()) return s;
        if (!hpHeart) return "hpHeart";
        if (playerController && playerController->multiplayerObject && !(m = firstMissing("droneT", droneT)).empty())
            return m;
    }
    if (playerController && playerController->mobileVersion) {
        if (!pauseButton) return "pauseButton";
        if (!chatButton) return "chatButton";
        if (!specPlayer && !commandsT) return "commandsT";
    }
    return {};
}

bool HUD::validate(std::string& error) const {
    // The pictures are known once the scene has loaded; the panels come from the canvas when the
    // overlay is enabled, and are checked at start.
    const std::string m = missingPicture();
    if (!m.empty()) error = "has no " + m;
    return m.empty();
}

void HUD::start() {
    auto& w = world();
    if (engine::Object* o = w.findWithTag("Player Settings")) playerSettings = o->getComponent<PlayerSettings>();
    // -1 means that no end has been seen yet; singlePlayerEnd() replaces it with the time of the
    // end.
    dieTime = -1;

    if (onlineOverlay()) {
        auto& link = w.part<OnlineLink>();
        if (link.matchPanels) {
            OnlineLink::Panels p = link.matchPanels();
            // These three are taken as the match gives them, while the end panels below replace
            // the canvas's only when the match has some.
            pausePanel = p.pausePanel.get();
            resumeButton = p.resumeButton.get();
            disconnectButton = p.disconnectButton.get();
            // The team-match screen has no end panels of its own.
            if (p.gameOverPanel) gameOverPanel = p.gameOverPanel.get();
            if (p.missionPassedPanel) missionPassedPanel = p.missionPassedPanel.get();
        }
        // The listeners stay with the match's buttons, so they hold a Ref and test it before each
        // call instead of relying on this overlay still being there.
        engine::Ref<HUD> self(this);
        if (resumeButton) resumeButton->addListener([self] { if (self) self->unPauseGame(); });
        if (disconnectButton) disconnectButton->addListener([self] { if (self) self->disconnectFromGame(); });
    }

    // Checked only after the match's panels are in place; earlier, the check would judge links
    // that are about to change.
    if (const std::string missing = missingAsset(); !missing.empty()) {
        w.log().diagnostic("scene '" + w.sceneName() + "': HUD on '" + object().path() + "' has no " + missing);
        setEnabled(false);
    }
}

void HUD::update() {
    auto& input = world().part<engine::Input>();
    if (!input.getKeyDown("escape")) return;
    // A player with no health cannot open the pause panel, which would otherwise hold back the
    // game-over panel due two seconds after the death.
    if (!showPausePanel && (health() > 0 || specPlayer)) pauseGame();
    // A second press resumes, from the pause panel only: an ended mission stays ended.
    else if (showPausePanel && pausePanel && pausePanel->activeSelf() && playerSettings && playerSettings->gamePaused)
        unPauseGame();
}

void HUD::setControllerEnabled(bool on) {
    if (playerController) playerController->controllerEnabled = on;
}

void HUD::pauseGame() {
    // An open panel blocks a second pause: resuming it would unfreeze an ended mission.
    if (showPausePanel) return;
    world().ads().show("ADShowNative", "108");
    if (playerSettings) playerSettings->gamePaused = true;
    show(pausePanel, true);
    if (!onlineOverlay()) world().time().timeScale = 0;
    // Saved before the controller is switched off, so that resuming restores what was there: a
    // controller already off before the pause stays off after it.
    if (playerSettings && playerController) playerSettings->tmpControllerStatus = playerController->controllerEnabled;
    setControllerEnabled(false);
    showPausePanel = true;
}

// Also called by onlineEnd() to clear an open pause, perhaps with none open; the controller state
// restored here is then overridden, as onlineEnd() switches the controller off right after.
void HUD::unPauseGame() {
    if (playerSettings) playerSettings->gamePaused = false;
    show(pausePanel, false);
    if (auto& link = world().part<OnlineLink>(); link.hideKickPanel) link.hideKickPanel();
    if (!onlineOverlay()) world().time().timeScale = 1;
    if (playerSettings) setControllerEnabled(playerSettings->tmpControllerStatus);
    showPausePanel = false;
}

// The position is checked before anything changes, so a false return leaves panels and time as
// they were. True means the load has been requested.
bool HUD::leave(int buildIndex) {
    auto& w = world();
    if (buildIndex < 0 || buildIndex >= static_cast<int>(w.assets().buildList().size())) {
        // A retry button with a wrong level would leave the player on a dead screen.
        w.log().diagnostic("HUD: no scene at build position " + std::to_string(buildIndex));
        return false;
    }
    // Undoes the 0 set by a pause or a single-player end panel.
    if (!onlineOverlay()) w.time().timeScale = 1;
    show(gameOverPanel, false);
    show(missionPassedPanel, false);
    show(pausePanel, false);
    Loading* loading = playerSettings ? playerSettings->loadingScreen.get() : nullptr;
    if (!loading)
        if (engine::Object* o = w.findWithTag("Loading Screen")) loading = o->getComponent<Loading>();
    if (loading) loading->showLoading = true;
    w.requestLoad(buildIndex);
    return true;
}

void HUD::backToMainMenu() { leave(world().assets().sceneIndex("MainMenu")); }

// Levels count from 0 but sit one place later in the build list: level 3 loads position 4.
void HUD::RetryMission(int level) { leave(level + 1); }

// Raises the difficulty by one up to 3, so 2 becomes 3 and 3 stays. At 3 a passed mission is
// recorded as completed, see singlePlayerEnd().
void HUD::RetryMissionHD(int level) {
    // Only for the restarted mission: the next LoadPlayerSettings brings back the stored value.
    if (playerSettings && playerSettings->difficulty <= 2) ++playerSettings->difficulty;
    RetryMission(level);
}

void HUD::disconnectFromGame() {
    if (auto& link = world().part<OnlineLink>(); link.disconnect) link.disconnect();
}

void HUD::stopWeaponEffects() {
    if (!playerController || !playerController->hasWeapon()) return;
    WeaponInfo& weapon = playerController->currentWeapon();
    if (!weapon.muzzleFlash.empty() && weapon.muzzleFlash[0]) weapon.muzzleFlash[0]->stop();
    if (!weapon.shells.empty() && weapon.shells[0]) weapon.shells[0]->stop();
}

void HUD::fixedUpdate() {
    if (!specPlayer && !(playerController && playerController->multiplayerObject)) singlePlayerEnd();
    onlineEnd();
}

// Works in two stages: one step notes when the mission ended, and the first step more than two
// seconds later puts up a panel. The outcome is judged at that second stage, so a player who
// reaches maxKills but dies during the wait gets the game-over panel.
void HUD::singlePlayerEnd() {
    if (!playerStats) return;
    auto& w = world();
    const PlayerStats& s = *playerStats;
    const float now = w.time().time();
    if (dieTime == -1) {
        // A kill count from -999 to -889 is a signal, not a tally: it ends the mission even with
        // health left, and being below a normal maxKills it leads to the game-over panel.
        const bool failedByController = s.kills >= -999 && s.kills <= -889;
        if (s.health <= 0 || s.kills >= s.maxKills || s.missionPassed || failedByController) dieTime = now;
        return;
    }
    // With the pause panel open the end waits and comes after resuming. The same test stops the
    // end panel from being put up again on later steps.
    if (!(now - dieTime > 2) || showPausePanel) return;
    if ((s.kills >= s.maxKills || s.missionPassed) && s.health > 0) {
        show(missionPassedPanel, true);
        setControllerEnabled(false);
        showPausePanel = true;
        stopWeaponEffects();
        w.time().timeScale = 0;
        if (playerSettings && playerSettings->difficulty == 3) {
            const int level = w.sceneIndex();
            const int side = playerSettings->team == Teams::ROBBER ? 1 : 0;
            // Written only when nothing is stored yet for this level and side, so a repeated win
            // leaves the record alone.
            if (playerSettings->GetLevelCompleted(level, side) == 0) playerSettings->SetLevelCompleted(level, side);
        }
    } else {
        show(gameOverPanel, true);
        w.time().timeScale = 0;
        setControllerEnabled(false);
        showPausePanel = true;
    }
}

// Each flag is cleared as it is handled, so one signal raises one panel. If both arrive in the
// same step, the game-over panel goes up first, then the second block takes it down and shows
// mission passed: a pass wins. Once it has, a later gameOver is ignored.
void HUD::onlineEnd() {
    auto& link = world().part<OnlineLink>();
    if (link.gameOver && !showMissionPassed) {
        link.gameOver = false;
        unPauseGame();
        show(gameOverPanel, true);
        setControllerEnabled(false);
        showPausePanel = true;
    }
    if (link.missionPassed) {
        link.missionPassed = false;
        if (showPausePanel) {
            unPauseGame();
            show(gameOverPanel, false);
        }
        showMissionPassed = true;
        show(missionPassedPanel, true);
        setControllerEnabled(false);
        showPausePanel = true;
        if (!specPlayer) stopWeaponEffects();
    }
}

// ---- the GUI pass ---------------------------------------------------------------------------------

void HUD::onGUI() {
    if (showPausePanel || !playerController || !playerController->controllerEnabled) return;
    auto& gui = world().part<engine::Gui>();
    const float W = static_cast<float>(gui.screenWidth()), H = static_cast<float>(gui.screenHeight());
    // Scale of the pictures and their spacing: at 0.5 the 120-unit heart is drawn 60 wide.
    const float g = playerSettings ? playerSettings->GUIResolution : 1.0f;
    if (!specPlayer) {
        if (health() > 0) drawPlayer(gui, W, H, g);
    } else if (playerController->mobileVersion) {
        drawSpectator(gui, W, H, g);
    }
    drawFlashMessage(gui, W, H);
}

void HUD::drawPlayer(engine::Gui& gui, float W, float H, float g) {
    PlayerController& pc = *playerController;
    // A player with no weapon in hand shows no ammunition row and no weapon picture.
    WeaponInfo unarmed;
    // A magazine size of 0 matches none of the rows below, so no ammunition is drawn and what
    // follows moves up.
    unarmed.maxAmmo = 0;
    const WeaponInfo& weapon = pc.hasWeapon() ? pc.currentWeapon() : unarmed;
    const engine::Color white = engine::Color::white(), half{1, 1, 1, 0.5f};

    // The ammunition row, by magazine size; a count outside the row's pictures draws none.
    float a = 0;
    // The picture index is the number of rounds left, so entry 0 shows the empty magazine.
    auto ammo = [&](const auto& pictures, float width, float height) {
        if (weapon.currentAmmo >= 0 && weapon.currentAmmo < static_cast<int>(pictures.size()))
            gui.drawTexture({W - 10 - width * g, 120 * g + 20, width * g, height * g},
                            pictures[static_cast<size_t>(weapon.currentAmmo)]);
    };
    if (weapon.maxAmmo == 30) ammo(ammoT1, 400, 96), a = 96;
    else if (weapon.maxAmmo == 12) ammo(ammoT2, 216, 48), a = 48;
    else if (weapon.maxAmmo == 7) ammo(ammoS, 216, 48), a = 48;

    gui.color = white;
    const float p = weapon.hudPreview ? static_cast<float>(weapon.hudPreview->width) : 0;
    gui.drawTexture({W - 10 * g - p * g, 120 * g + 25 + a * g, p * g, 120 * g}, weapon.hudPreview);

    // Everything under the ammunition row shifts by its height a. At scale 1 with a 30-round
    // magazine the weapon picture starts at 120 + 25 + 96 = 241 and this row at 241 + 120 + 10 =
    // 371; with no magazine row it starts at 275.
    const float y = 120 * g + 25 + a * g + 120 * g + 10 * g;
    auto pick = [](const auto& pictures, int index) {
        return index >= 0 && index < static_cast<int>(pictures.size()) ? pictures[static_cast<size_t>(index)]
                                                                        : engine::Asset<engine::Picture>();
    };
    gui.color = grenadeHold == 1 ? white : half;
    // The pictures run opposite to the count: one grenade picks entry 0, none picks entry 1. A
    // count of 2 gives -1, for which pick() returns no picture.
    gui.drawTexture({W - 10 * g - 128 * g, y, 128 * g, 128 * g}, pick(grenadeT, 1 - pc.grenade));
    gui.color = grenadeHold == 2 ? white : half;
    gui.drawTexture({W - 20 * g - 256 * g, y, 128 * g, 128 * g}, pick(stunT, 1 - pc.stun));
    if (pc.multiplayerObject) {
        gui.color = half;
        // State 3 shares picture 0, states 1 and 2 use their own number, and 0 draws nothing.
        if (pc.drone != 0) gui.drawTexture({W - 30 * g - 384 * g, y, 128 * g, 128 * g}, pick(droneT, pc.drone == 3 ? 0 : pc.drone));
    }
    // Rearmed on each pass while a grenade is held, so the hint stays up and fades over the second
    // after release.
    if (grenadeHold > 0) {
        bigInfo = kGrenadeHint;
        bigInfoT = 1;
    }
    // Holds for one drawing only: whoever sets it must set it again before the next pass, or the
    // icon dims.
    grenadeHold = 0;

    gui.color = white;
    // A copy, so that the scaled size does not stick to hpFont.
    engine::GUIStyle hp = hpFont;
    hp.fontSize = static_cast<int>(96 * g);
    // The fraction is cut off: a player alive with 0.6 health reads 0.
    gui.label({W - 15 - 128 * g - 120 * g, 10, 120 * g, 120 * g}, std::to_string(static_cast<int>(health())), hp);
    gui.drawTexture({W - 10 - 128 * g, 10, 120 * g, 120 * g}, hpHeart);

    if (!pc.mobileVersion) return;
    gui.drawTexture({10, 10, 128 * g, 128 * g}, pauseButton);
    const bool noAlly = !pc.teamAI || pc.teamAI->health <= 0;
    gui.drawTexture({128 * g + 20, 10, 128 * g, 128 * g}, chatOffButton && noAlly ? chatOffButton : chatButton);

    const float dt = world().time().deltaTime();
    // Four units a second: the panel opens or closes in a quarter of a second.
    if (showCommands) commandsZoom = commandsZoom >= 1 ? 1 : commandsZoom + 4 * dt;
    else commandsZoom = commandsZoom <= 0 ? 0 : commandsZoom - 4 * dt;
    if (commandsZoom != 0) {
        const float z = commandsZoom;
        // Size and offset shrink together, so the panel grows from the middle of the screen: at
        // zoom 0.5 and scale 1 it is 256 by 132, starting 128 left of the centre and 66 above it.
        gui.drawTexture({W / 2 - 256 * g * z, H / 2 - 132 * g * z, 512 * g * z, 264 * g * z}, commandsT);
    }
}

void HUD::drawSpectator(engine::Gui& gui, float W, float H, float g) {
    gui.drawTexture({10, 10, 128 * g, 128 * g}, pauseButton);
    gui.drawTexture({128 * g + 20, 10, 128 * g, 128 * g}, chatButton);
    // The black text goes first, shifted slightly, so that the green one drawn over it gets a
    // shadow.
    gui.color = engine::Color{0, 0, 0, 1};
    gui.label({0, 11, W - 9, H}, kSpectatorText, specStyle);
    gui.color = engine::Color::green();
    gui.label({0, 10, W - 10, H}, kSpectatorText, specStyle);
    gui.color = engine::Color::white();
}

// bigInfoT is both the seconds left and the opacity, so a message started at 1 fades out evenly
// over one second.
void HUD::drawFlashMessage(engine::Gui& gui, float W, float H) {
    if (!(bigInfoT > 0)) return;
    bigInfoT -= world().time().deltaTime();
    gui.labelStyle.fontSize = 30;
    gui.labelStyle.alignment = engine::TextAnchor::MiddleCenter;
    gui.labelStyle.font = specStyle.font;
    gui.color = engine::Color{0, 0, 0, bigInfoT};
    // Centred in an area 2 larger each way, the black copy lands one unit right of and below the
    // white one.
    gui.label({0, -30, W + 2, H + 2}, bigInfo);
    gui.color = engine::Color{1, 1, 1, bigInfoT};
    gui.label({0, -30, W, H}, bigInfo);
    // labelStyle belongs to the shared Gui, so the changes made above are reset here; otherwise
    // later labels would inherit the size, centring and font.
    gui.labelStyle.alignment = engine::TextAnchor::UpperLeft;
    gui.labelStyle.fontSize = 0;
    gui.labelStyle.font.clear();
    gui.color = engine::Color::white();
}

}  // namespace game
