/*
 * Drives a player's screens for a two-sided team match: side choice, pause menu, results, chat and
 * vote kicks. On start it hands the spawn places and avatar prefabs to the MultiplayerManager, and
 * a server goes no further than that. On a client, showMainPanel is the state that the per-frame
 * and fixed-step code follows: set while the side choice is up, clear while a match or a result
 * panel has the screen. Incoming calls such as MatchStarted, MatchEnded, OwnAvatarEnded and
 * UpdateTeamsPlayers switch it, and a result panel sets it again when its time runs out. The
 * player's choices go to the server as remote calls through the manager's network view.
 */
#include "game/multiplayer/tdm_level.h"

#include <cmath>
#include <cstdio>

#include "engine/core/world.h"
#include "engine/gui/gui.h"
#include "engine/input/input.h"
#include "engine/net/network.h"
#include "engine/platform/ad_bridge.h"
#include "engine/prefs/prefs_store.h"
#include "game/core/loading.h"
#include "game/core/player_settings.h"
#include "game/multiplayer/chat.h"
#include "game/multiplayer/lobby.h"
#include "game/multiplayer/mp_ui_warnings.h"
#include "game/multiplayer/multiplayer_manager.h"
#include "game/player/player_stats.h"

namespace game {

using engine::CallMode;

namespace {

constexpr float kCameraRefreshSeconds = 3;
// Shortest gap between two accepted presses on the chat icon, so a quick double press does not
// open the input and close it again.
constexpr float kChatTouchSeconds = 2;
// The window opens at the first counted action and does not slide; fixedUpdate starts afresh once
// it has run out.
constexpr float kSpamWindowSeconds = 10;
// This many actions are still allowed in one window; the 11th gets the player disconnected.
constexpr int kSpamActions = 10;
constexpr float kStartMessageUntil = 170;  // seconds left: the first 10 s of a match
// Rows are stacked downwards, so the first three sit at y = 0, -20 and -40.
constexpr float kKickRowStep = 20;

const engine::Color kRed{1, 0, 0, 1};
const engine::Color kWhite{1, 1, 1, 1};

// This helper and the three below skip a null target, so a scene that leaves a panel or label
// unset still runs.
void show(const engine::ObjRef& o, bool on) {
    if (o) o->setActive(on);
}
void show(engine::Component* c, bool on) {
    if (c) c->object().setActive(on);
}
void paint(engine::Label* l, engine::Color c) {
    if (l) l->color = c;
}
void write(engine::Label* l, const std::string& text) {
    if (l) l->text = text;
}

// Keeps empty pieces, so there is always at least one: "a;b;" gives "a", "b" and "", and an empty
// string gives a single "". The list parsers below rely on this when they leave out the last
// piece.
std::vector<std::string> split(const std::string& s, char at) {
    std::vector<std::string> out;
    size_t from = 0;
    for (;;) {
        const size_t i = s.find(at, from);
        out.push_back(s.substr(from, i == std::string::npos ? std::string::npos : i - from));
        if (i == std::string::npos) return out;
        from = i + 1;
    }
}

// A behaviour method by name on the object (the badges belong to the front end, above us).
void callOn(engine::Object& o, const char* method, const std::string& argument = {}, bool hasArgument = false) {
    engine::Binding b;
    b.target = &o;
    b.method = method;
    b.argument = argument;
    // Passed separately because an empty string could also be a real argument.
    b.hasArgument = hasArgument;
    std::string error;
    // A failed call is logged and then ignored, so one badge without the method does not stop the
    // rest of the list.
    if (!b.invoke(nullptr, error)) o.world().log().diagnostic("TDMLevel: " + error);
}

// Accepts the text only if all of it is a number: "" and "12x" fail and leave `out` as it was.
// strtol clamps huge values to the limits of long, so the range check rejects those too and the
// cast to int cannot lose digits.
bool parseInt(const std::string& s, int& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (*end != '\0' || v < -1000000 || v > 1000000) return false;
    out = static_cast<int>(v);
    return true;
}

}  // namespace

// The strings are the names by which members are found from outside the class, so spellings such
// as reactiveateSecurityCamera and ProcceedKick must stay in step with whatever refers to them.
void TDMLevel::describe(engine::Describe<TDMLevel>& d) {
    using T = TDMLevel;
    d.state("multiplayerManager", &T::multiplayerManager)
        .state("playerSettings", &T::playerSettings)
        .field("copsPlayer", &T::copsPlayer)
        .field("robbersPlayer", &T::robbersPlayer)
        .field("spawnTags", &T::spawnTags)
        .field("securityCamera", &T::securityCamera)
        .state("showMainPanel", &T::showMainPanel)
        .state("showStartMessage", &T::showStartMessage)
        .state("showCopsWon", &T::showCopsWon)
        .state("showRobbersWon", &T::showRobbersWon)
        .state("showTimeOut", &T::showTimeOut)
        .field("pausePanel", &T::pausePanel)
        .field("copsWonPanel", &T::copsWonPanel)
        .field("robbersWonPanel", &T::robbersWonPanel)
        .field("timeOutPanel", &T::timeOutPanel)
        .field("mainPanel", &T::mainPanel)
        .field("startMessage", &T::startMessage)
        .field("copBestName", &T::copBestName)
        .field("robberBestName", &T::robberBestName)
        .field("selectTeamText", &T::selectTeamText)
        .field("copsPlayers", &T::copsPlayers)
        .field("robbersPlayers", &T::robbersPlayers)
        .field("resumeButton", &T::resumeButton)
        .field("disconnectButton", &T::disconnectButton)
        .field("copsTeamButton", &T::copsTeamButton)
        .field("robbersTeamButton", &T::robbersTeamButton)
        .field("copsTeamButtonText", &T::copsTeamButtonText)
        .field("robbersTeamButtonText", &T::robbersTeamButtonText)
        .field("infoMessages", &T::infoMessages)
        .field("mainKickBText", &T::mainKickBText)
        .field("kickPanel", &T::kickPanel)
        .field("kickButton", &T::kickButton)
        .field("cancelButton", &T::cancelButton)
        .field("kickPanelList", &T::kickPanelList)
        .field("playerToKick", &T::playerToKick)
        .state("playersToKick", &T::playersToKick)
        .state("kickInfo", &T::kickInfo)
        .field("votePanel", &T::votePanel)
        .field("voteText", &T::voteText)
        .state("lastVote", &T::lastVote)
        .field("pauseTex", &T::pauseTex)
        .field("chatTex", &T::chatTex)
        .state("bestPlayer", &T::bestPlayer)
        .state("currentTeam", &T::currentTeam)
        .state("lastChatTouch", &T::lastChatTouch)
        .state("localPause", &T::localPause)
        .state("spamWatch", &T::spamWatch)
        .state("spams", &T::spams)
        .state("reactiveateSecurityCamera", &T::reactiveateSecurityCamera)
        .field("CBadge", &T::CBadge)
        .field("RBadge", &T::RBadge)
        .state("badges", &T::badges)
        .field("rewardButton", &T::rewardButton)
        .state("rewardEnabled", &T::rewardEnabled)
        .state("rewardCool", &T::rewardCool)
        .state("chatGlobal", &T::chatGlobal)
        .field("fastMessage1", &T::fastMessage1)
        .field("fastMessage2", &T::fastMessage2)
        .field("fastMessage3", &T::fastMessage3)
        .field("globalText", &T::globalText)
        .field("teamText", &T::teamText)
        .method("pauseGame", &T::pauseGame)
        .method("unPauseGame", &T::unPauseGame)
        .method("SelectTeam", &T::SelectTeam)
        .method("UpdateInactivity", &T::UpdateInactivity)
        .method("disconnectFromGame", &T::disconnectFromGame)
        .method("ClearBadges", &T::ClearBadges)
        .method("EnableRewardButton", &T::EnableRewardButton)
        .method("DisableRewardButton", &T::DisableRewardButton)
        .method("ShowRewardVideo", &T::ShowRewardVideo)
        .method("SpamController", &T::SpamController)
        .method("SendChatMessageToServer", &T::SendChatMessageToServer)
        .method("SendFastMessageToServer", &T::SendFastMessageToServer)
        .method("SetChatType", &T::SetChatType)
        .method("UpdateFastMessages", &T::UpdateFastMessages)
        .method("ToggleChatInput", &T::ToggleChatInput)
        .method("ShowVoteKick", &T::ShowVoteKick)
        .method("CancelVoteKick", &T::CancelVoteKick)
        .method("SelectPlayerToKick", &T::SelectPlayerToKick)
        .method("ProcceedKick", &T::ProcceedKick)
        .method("SendVote", &T::SendVote)
        .method("TeamFull", &T::TeamFull);
}

// True means "not a server", not "connected": it also holds before a connection exists, which is
// why send and some callers check isClient() as well. Without playerSettings the network's answer
// alone decides.
bool TDMLevel::client() const {
    const auto& net = world().part<engine::Network>();
    return !net.isServer() && !(playerSettings && playerSettings->isServer);
}

// World time in seconds. The times kept here are compared with it, and 0 in spamWatch,
// lastChatTouch or one of the result timers stands for "not running" or "never".
float TDMLevel::now() const { return world().time().time(); }

// Sends a call to the server through the manager's view, not through one of this object's own.
// Without a manager, a view or a client connection the call is dropped silently, so callers cannot
// tell whether it went out.
void TDMLevel::send(const char* method, std::vector<engine::net::Value> args) {
    auto& net = world().part<engine::Network>();
    if (!multiplayerManager || !multiplayerManager->nView || !net.isClient()) return;
    net.rpc(*multiplayerManager->nView, method, CallMode::Server, std::move(args));
}

// ---- start-up ----

void TDMLevel::start() {
    auto& w = world();
    if (engine::Object* o = w.findWithTag("Multiplayer Manager")) multiplayerManager = o->getComponent<MultiplayerManager>();
    if (engine::Object* o = w.findWithTag("Player Settings")) playerSettings = o->getComponent<PlayerSettings>();
    if (multiplayerManager) {
        MultiplayerManager& m = *multiplayerManager;
        m.tdmLevel = this;
        for (size_t side = 0; side < 2; ++side) {
            // Emptied first, so places from an earlier level are not mixed with this one's; a side
            // with no tag ends up with no places.
            m.tdmSpawnLocations[side].clear();
            if (!spawnTags[side].empty())
                for (engine::Object* o : w.findAllWithTag(spawnTags[side])) m.tdmSpawnLocations[side].emplace_back(o);
        }
        // Same order as the spawn places: index 0 is cops and 1 is robbers. The team ids used by
        // SelectTeam are one higher, since 0 there means no side.
        m.tdmPlayerPrefabs = {copsPlayer, robbersPlayer};
        if (w.part<engine::Network>().isServer()) m.allowSceneTemplates();
        if (engine::Object* o = w.findWithTag("Chat")) m.chat = o;
    }
    if (playerSettings && playerSettings->loadingScreen) playerSettings->loadingScreen->showLoading = false;
    if (multiplayerManager && playerSettings) registerWithServer(*multiplayerManager, *playerSettings);
    // What follows is screen work; the manager's data above has to be filled in on a server as
    // well.
    if (!client()) return;

    // The avatar's HUD shows this screen's pause panel and closes its kick panel.
    auto& link = w.part<OnlineLink>();
    // These lambdas hold a bare `this`, unlike the button listeners in update, so they must not be
    // called once the level is gone. The panels are read at each call, not copied now.
    link.matchPanels = [this] { return OnlineLink::Panels{pausePanel, {}, {}, resumeButton, disconnectButton}; };
    link.hideKickPanel = [this] { show(kickPanel, false); };
    if (multiplayerManager) multiplayerManager->ownAvatarEnded = [this] { OwnAvatarEnded(); };

    // Run as a pair to reach a known state: gamePaused false, pause and kick panels hidden. The
    // main panel stays hidden too unless localPause and showMainPanel are already set.
    pauseGame();
    unPauseGame();
    SetChatType(1);
    UpdateFastMessages();
}

void TDMLevel::onDestroy() {
    if (!multiplayerManager) return;
    // Cleared only while it still points here, so a level that has already taken over the manager
    // keeps its place.
    if (multiplayerManager->tdmLevel.get() == this) multiplayerManager->tdmLevel = nullptr;
    if (client()) {
        multiplayerManager->ownAvatarEnded = nullptr;
        auto& link = world().part<OnlineLink>();
        link.matchPanels = nullptr;
        link.hideKickPanel = nullptr;
    }
}

// ---- the panels ----

void TDMLevel::pauseGame() {
    if (!client()) return;
    world().ads().show("ADShowNative", "108");
    // While this is set, update ignores Escape and the pause icon, and UpdateTeamsPlayers does not
    // bring the main panel up over the pause panel.
    if (playerSettings) playerSettings->gamePaused = true;
    show(pausePanel, true);
    show(mainPanel, false);
}

void TDMLevel::unPauseGame() {
    if (!client()) return;
    if (playerSettings) playerSettings->gamePaused = false;
    show(pausePanel, false);
    show(kickPanel, false);
    // The side choice comes back only if it is still the current screen; resuming during a match
    // must not open it.
    if (localPause && showMainPanel) show(mainPanel, true);
}

void TDMLevel::SelectTeam(int teamid) {
    // 0 is no side, 1 cops, 2 robbers; other ids are ignored.
    if (!client() || teamid < 0 || teamid > 2) return;
    // Only a real change counts as an action and is sent to the server. update selects the current
    // side again every few seconds, and without this test that alone would add to the spam count
    // and repeat the call.
    if (teamid != currentTeam) {
        SpamController();
        paint(copsTeamButtonText.get(), teamid == 1 ? kRed : kWhite);
        paint(robbersTeamButtonText.get(), teamid == 2 ? kRed : kWhite);
        if (auto* net = &world().part<engine::Network>(); net->isClient()) send("SetPlayerTeam", {net->me(), teamid});
    }
    if (teamid != 0) {
        write(selectTeamText.get(), "Team selected successfully!");
        paint(selectTeamText.get(), kWhite);
    } else {
        show(selectTeamText.get(), true);
        write(selectTeamText.get(), "Please select your team");
        paint(selectTeamText.get(), kWhite);
        paint(copsTeamButtonText.get(), kWhite);
        paint(robbersTeamButtonText.get(), kWhite);
    }
    if (multiplayerManager) multiplayerManager->team = teamid == 1 ? Teams::SWAT : teamid == 2 ? Teams::ROBBER : Teams::NONE;
    // Set last, because the comparison at the top needs the previous side.
    currentTeam = teamid;
}

void TDMLevel::TeamFull() {
    if (!client()) return;
    // Must come first: it writes the "Please select" prompt, which the next two lines replace. If
    // a side was chosen, it also tells the server that the player has none now. While the side
    // choice is up, the next refresh in update puts the prompt back.
    SelectTeam(0);
    write(selectTeamText.get(), "This team is full!");
    paint(selectTeamText.get(), kRed);
}

void TDMLevel::UpdateInactivity() {
    // Stores the moment of the last activity, not a length of time.
    if (client() && multiplayerManager) multiplayerManager->inactivity = now();
}

void TDMLevel::disconnectFromGame() {
    if (client() && multiplayerManager) multiplayerManager->Disconnect();
}

void TDMLevel::ClearBadges() {
    // Each badge removes itself through its own method; a reference whose badge is already gone is
    // skipped.
    for (engine::ObjRef& b : badges)
        if (b) callOn(*b, "DisposeBadge");
    badges.clear();
}

void TDMLevel::EnableRewardButton() {
    if (!client()) return;
    show(rewardButton, true);
    rewardEnabled = true;
}

void TDMLevel::DisableRewardButton() {
    if (!client()) return;
    show(rewardButton, false);
    rewardEnabled = false;
}

void TDMLevel::ShowRewardVideo() {
    if (!client()) return;
    rewardCool = now();
    rewardEnabled = false;
    show(rewardButton, false);
}

void TDMLevel::SpamController() {
    if (!client()) return;
    // The first action opens the window and later ones only raise the count. Nothing is judged
    // here: fixedUpdate compares the count with the limit and resets both values.
    if (spamWatch <= 0) spamWatch = now();
    ++spams;
}

void TDMLevel::OwnAvatarEnded() {
    if (!client()) return;
    show(securityCamera, true);
    show(mainPanel, true);
    showMainPanel = true;
    // Zeroed before the call so that SelectTeam sees no change: the prompt, colours and the
    // manager's team are reset, but nothing is sent and no action is counted.
    currentTeam = 0;
    SelectTeam(0);
    world().ads().show("ADShowNative", "108");
}

void TDMLevel::MatchStarted(bool hasSide) {
    if (!client()) return;
    // A player without a side stays on the side choice, with the first info message swapped for
    // the one that shows the time left.
    if (!hasSide) {
        show(infoMessages[0].get(), false);
        show(infoMessages[1].get(), true);
        return;
    }
    // On its next frame update notices the cleared flag and closes the pause and kick panels.
    showMainPanel = false;
    show(mainPanel, false);
}

void TDMLevel::MatchEnded(int winner) {
    if (!client()) return;
    // currentTeam still holds the old side here, so a player who had one also has it cleared on
    // the server, unlike in OwnAvatarEnded.
    SelectTeam(0);
    // Has to be tested before the next line turns the camera on; with the camera already showing,
    // no ad is requested.
    if (securityCamera && !securityCamera->activeSelf()) world().ads().show("ADShowNative", "108");
    show(securityCamera, true);
    write(copsPlayers.get(), "");
    write(robbersPlayers.get(), "");
    ClearBadges();
    showMainPanel = false;
    show(mainPanel, false);
    show(startMessage, false);
    // Picks the timer to start: -1 is a time-out, 1 a robbers' win, and any other value a cops'
    // win. The panel itself is opened by stepResultPanel on the next fixed step.
    float& opened = winner == -1 ? showTimeOut : winner == 1 ? showRobbersWon : showCopsWon;
    opened = now();
}

void TDMLevel::OwnAvatarSpawned() {
    if (client()) show(securityCamera, false);
}

void TDMLevel::refreshSecurityCamera() {
    if (!securityCamera) return;
    // Switching it off and on restarts the camera object; one that was off ends up on.
    securityCamera->setActive(false);
    securityCamera->setActive(true);
}

// ---- the side lists ----

void TDMLevel::UpdateTeamsPlayers(const std::string& players1, const std::string& players2, int gameStatus,
                                  float gotimer, int forcePanel) {
    if (!client() || !multiplayerManager) return;
    MultiplayerManager& m = *multiplayerManager;
    if (forcePanel != 1 && !showMainPanel) return;  // in the match: the lists wait for its end
    if (!(playerSettings && playerSettings->gamePaused)) {
        show(mainPanel, true);
        show(infoMessages[0].get(), gameStatus != 1);
        show(infoMessages[1].get(), gameStatus == 1);
        if (gameStatus == 1) m.matchStarted = true;
    }
    // Turns the seconds left into a start time on the local clock. In a 180 s match, gotimer 100
    // at time 500 gives 500 - (180 - 100) = 420, and fixedUpdate gets back 180 - (500 - 420) =
    // 100.
    m.gameOverTimer = now() - (kMatchSeconds - gotimer);

    // The lists are rebuilt from nothing, so the old badges must go first or they would pile up
    // with every update.
    ClearBadges();
    auto& w = world();
    std::array<std::string, 2> lists;
    const std::array<const std::string*, 2> strings{&players1, &players2};
    const std::array<engine::Label*, 2> under{copsPlayers.get(), robbersPlayers.get()};
    const std::array<const engine::Asset<engine::Template>*, 2> badgeTemplate{&CBadge, &RBadge};
    for (size_t side = 0; side < 2; ++side) {
        const std::vector<std::string> pieces = split(*strings[side], ';');
        // Each entry ends in ';', so the last piece is what follows the final one and is left out.
        // "p1,12,3,1;p2,0,0,2;" yields two entries; an entry without its ';' would be lost.
        for (size_t i = 0; i + 1 < pieces.size(); ++i) {
            const std::vector<std::string> f = split(pieces[i], ',');
            // A name containing a comma makes five fields, and that player is then missing from
            // the list.
            if (f.size() != 4) continue;  // name, rank, flag, position
            // Added before the numbers are checked, so a bad number or a rank of 0 costs a player
            // the badge but not the line. In the example above p1 gets a badge and p2 only a name.
            lists[side] += f[0] + "\n";
            int rank = 0, flag = 0, pos = 0;
            if (!parseInt(f[1], rank) || !parseInt(f[2], flag) || !parseInt(f[3], pos) || rank <= 0) continue;
            if (!*badgeTemplate[side] || !under[side]) continue;
            engine::Object* badge = w.instantiate(*badgeTemplate[side]->get(), &under[side]->object(),
                                                  engine::Vec3{0, 0, 0}, engine::kIdentity);
            if (!badge) continue;
            // Flag 0 means none, and the badge is left without the call. The numbers travel as
            // text because a Binding carries a string argument.
            if (flag != 0) callOn(*badge, "SetFlag", std::to_string(flag), true);
            callOn(*badge, "SetPosition", std::to_string(pos), true);
            callOn(*badge, "SetRank", std::to_string(rank), true);
            badges.emplace_back(badge);
        }
    }
    write(copsPlayers.get(), lists[0]);
    write(robbersPlayers.get(), lists[1]);
    show(securityCamera, true);
    // With forcePanel 1 this can be reached during a match, and it then moves the whole screen
    // state to the side choice.
    showMainPanel = true;
    w.ads().show("ADShowNative", "108");
}

// ---- every frame ----

void TDMLevel::update() {
    if (!client()) return;
    if (!showMainPanel) {
        // localPause remembers that the side choice was entered, so this runs once on leaving it
        // and closes a pause or kick panel left open.
        if (localPause) {
            localPause = false;
            unPauseGame();
        }
        return;
    }
    if (now() - reactiveateSecurityCamera >= kCameraRefreshSeconds) {
        reactiveateSecurityCamera = now();
        refreshSecurityCamera();
        // Repaints the button colours and the prompt; as the side is unchanged, nothing is sent.
        SelectTeam(currentTeam);
    }
    if (!localPause) {
        // Once per visit to the side choice, the pause panel's two buttons are taken over. The
        // avatar's HUD is given the same buttons, so existing listeners are removed first or one
        // click could run both sets.
        localPause = true;
        if (resumeButton) {
            resumeButton->removeAllListeners();
            // A Ref instead of `this`, so a click that arrives after the level is destroyed does
            // nothing.
            resumeButton->addListener([self = engine::Ref<TDMLevel>(this)] {
                if (self) self->unPauseGame();
            });
        }
        if (disconnectButton) {
            disconnectButton->removeAllListeners();
            disconnectButton->addListener([self = engine::Ref<TDMLevel>(this)] {
                if (self) self->disconnectFromGame();
            });
        }
    }

    auto& input = world().part<engine::Input>();
    const bool paused = playerSettings && playerSettings->gamePaused;
    if (input.getKeyDown("escape") && !paused) pauseGame();

    // The two touch areas under the icons, in touch coordinates from the bottom-left; the
    // mouse's primary button works them too.
    const float s = (playerSettings ? playerSettings->GUIResolution : 0.5f) * 128;
    const float H = static_cast<float>(world().app().screenHeight);
    // The pause area starts at x = 10 and the chat area at s + 20. With GUIResolution 0.5, s is
    // 64: pause covers x 10 to 74 and chat 84 to 148, and on a 720-high screen both cover y 646 to
    // 710.
    auto inside = [&](engine::Vec2 p, float x) { return p.x >= x && p.x < x + s && p.y >= H - s - 10 && p.y < H - 10; };
    std::vector<engine::Vec2> presses;
    for (const engine::Touch& t : input.touches())
        if (t.phase == engine::TouchPhase::Began) presses.push_back(t.position);
    // The mouse counts only when there are no touches, so a touch also reported as a click is not
    // handled twice.
    if (input.touchCount() == 0 && !input.mouseCaptured() && input.getMouseButtonDown(0))
        presses.push_back(input.mousePosition());
    for (engine::Vec2 p : presses) {
        if (inside(p, 10)) {
            // Checked again instead of using `paused`: Escape or an earlier press in this loop may
            // have paused the game since.
            if (!(playerSettings && playerSettings->gamePaused)) pauseGame();
        } else if (inside(p, s + 20) && (lastChatTouch <= 0 || now() - lastChatTouch > kChatTouchSeconds)) {
            // Restarts the wait before the chat icon answers again. A stored 0 means it was never
            // pressed, so the first press counts even in the first two seconds of world time.
            lastChatTouch = now();
            ToggleChatInput();
        }
    }
}

void TDMLevel::onGUI() {
    if (!client() || !showMainPanel) return;
    auto& gui = world().part<engine::Gui>();
    // Must match the size used in update, or the icons and their touch areas drift apart. Drawing
    // measures y from the top, so 10 here is H - 10 there.
    const float s = (playerSettings ? playerSettings->GUIResolution : 0.5f) * 128;
    if (pauseTex) gui.drawTexture({10, 10, s, s}, pauseTex);
    if (chatTex) gui.drawTexture({s + 20, 10, s, s}, chatTex);
}

// ---- every fixed step ----

void TDMLevel::stepResultPanel(float& openedAt, const engine::ObjRef& panel, engine::Label* bestName) {
    // openedAt refers to one of the three result timers, so clearing it below closes that panel
    // for good; 0 means there is nothing to show.
    if (openedAt <= 0) return;
    if (now() - openedAt < kResultSeconds) {
        // True only on the first step, so the text is written once, with bestPlayer as it is at
        // that moment.
        if (panel && !panel->activeSelf()) {
            panel->setActive(true);
            if (bestName) bestName->text = "Best player:\n<color=orange>" + bestPlayer + "</color>";
        }
        return;
    }
    show(panel, false);
    openedAt = 0;
    // Time is up: the player returns to the side choice, and update sets up its buttons on the
    // next frame.
    showMainPanel = true;
    show(mainPanel, true);
    DisableRewardButton();
}

void TDMLevel::fixedUpdate() {
    if (!client()) return;
    const float t = now();
    if (spamWatch > 0) {
        if (t - spamWatch > kSpamWindowSeconds) {
            spamWatch = 0;
            spams = 0;
        } else if (spams > kSpamActions) {
            // Reset before disconnecting, so the following steps do not warn and disconnect again
            // for the same burst.
            spamWatch = 0;
            spams = 0;
            if (multiplayerManager) {
                if (multiplayerManager->mpUiWarnings) multiplayerManager->mpUiWarnings->ShowWarning(3);
                multiplayerManager->Disconnect();
            }
            return;
        }
    }
    stepResultPanel(showCopsWon, copsWonPanel, copBestName.get());
    stepResultPanel(showRobbersWon, robbersWonPanel, robberBestName.get());
    stepResultPanel(showTimeOut, timeOutPanel, nullptr);

    // Until a match is known to have started, gameOverTimer gives no usable start time, so no time
    // left is worked out.
    if (!multiplayerManager || !multiplayerManager->matchStarted) return;
    const float left = kMatchSeconds - (t - multiplayerManager->gameOverTimer);
    if (showMainPanel) {
        // A player who arrived during a match's first seconds saw its start message before the
        // side choice came up; it must not stay over the panel.
        show(startMessage, false);
        // Once the time is used up the last text stays, rather than counting on at 00:00.
        if (left > 0) write(infoMessages[1].get(), "请稍等 until the current match end!\n" + remainingTime(left));
    } else {
        // Shown only while more than 170 s remain; at exactly 170 it goes.
        showStartMessage = left > kStartMessageUntil;
        show(startMessage, showStartMessage);
    }
}

// Minutes and seconds with two digits each: 125.2 becomes 125 and reads 02:05. Negative times read
// 00:00.
std::string TDMLevel::remainingTime(float secondsLeft) {
    // Rounded once to whole seconds, so 59.7 s reads 01:00 rather than 00:60.
    const long whole = std::max(0L, std::lround(secondsLeft));
    char out[24];
    std::snprintf(out, sizeof out, "%02ld:%02ld", whole / 60, whole % 60);
    return out;
}

// ---- the chat ----

void TDMLevel::sendChat(const std::string& input) {
    if (input.empty() || !multiplayerManager || !playerSettings) return;
    const std::string& name = playerSettings->multiplayerName;
    const Teams team = multiplayerManager->team;
    // 1 is public chat; otherwise the message goes to the player's own side, whose number is the
    // last argument.
    if (chatGlobal == 1) {
        send("OnPlayerSendChatMessage", {2, name + ": " + input});
    } else if (team == Teams::SWAT) {
        send("OnPlayerSendTeamMessage", {2, name + " <color=blue>(team)</color>: " + input, 1});
    } else if (team == Teams::ROBBER) {
        send("OnPlayerSendTeamMessage", {2, name + " <color=red>(team)</color>: " + input, 2});
    } else {
        // Team chat without a side has nobody to go to, so it uses the public call.
        send("OnPlayerSendChatMessage", {2, name + ":" + input});
    }
}

void TDMLevel::SendChatMessageToServer() {
    if (!client() || !multiplayerManager) return;
    Chat* chat = multiplayerManager->chat ? multiplayerManager->chat->getComponent<Chat>() : nullptr;
    engine::InputField* field = chat ? chat->getInputField() : nullptr;
    if (!field) return;
    sendChat(field->text);
    // Cleared even when sendChat dropped the text, for example with no connection.
    field->text.clear();
    show(chat->ChatInput, false);
}

void TDMLevel::SendFastMessageToServer(int mid) {
    if (!client() || !multiplayerManager) return;
    // Any number other than 1 or 2 means the third button. What is sent is the button's own label,
    // so UpdateFastMessages must have filled it in before.
    engine::Label* b = mid == 1 ? fastMessage1.get() : mid == 2 ? fastMessage2.get() : fastMessage3.get();
    if (b) sendChat(b->text);
    if (Chat* chat = multiplayerManager->chat ? multiplayerManager->chat->getComponent<Chat>() : nullptr)
        show(chat->ChatInput, false);
}

void TDMLevel::SetChatType(int type) {
    // 1 is public and 2 is the player's side; any other value leaves the current choice alone.
    if (!client() || (type != 1 && type != 2)) return;
    paint(globalText.get(), type == 1 ? kRed : kWhite);
    paint(teamText.get(), type == 2 ? kRed : kWhite);
    chatGlobal = type;
}

void TDMLevel::UpdateFastMessages() {
    if (!client()) return;
    auto& prefs = world().prefs();
    const std::array<engine::Label*, 3> buttons{fastMessage1.get(), fastMessage2.get(), fastMessage3.get()};
    for (size_t i = 0; i < 3; ++i) {
        // The stored keys count from 1: message1, message2 and message3.
        const std::string text = prefs.getString("message" + std::to_string(i + 1));
        write(buttons[i], text.empty() ? "No message" : text);
    }
}

void TDMLevel::ToggleChatInput() {
    if (!client() || !multiplayerManager) return;
    Chat* chat = multiplayerManager->chat ? multiplayerManager->chat->getComponent<Chat>() : nullptr;
    if (chat && chat->ChatInput) chat->ChatInput->setActive(!chat->ChatInput->activeSelf());
}

// ---- the kick list and the vote ----

void TDMLevel::ShowVoteKick() {
    // lastVote is set once a kick has been started, so the list cannot be opened again after that.
    if (!client() || lastVote != 0) return;
    show(pausePanel, false);
    show(kickPanel, true);
    for (engine::ObjRef& row : playersToKick)
        if (row) world().destroy(row.get());
    // Emptied before the request, because ShowPlayersToKick places each new row by the number of
    // rows already there. Clearing kickInfo too means an old choice cannot be sent from the new
    // list.
    playersToKick.clear();
    kickInfo.clear();
    if (auto& net = world().part<engine::Network>(); net.isClient()) send("RequestPlayers", {net.me()});
}

void TDMLevel::ShowPlayersToKick(const std::string& ret) {
    if (!client() || !playerToKick || !kickPanelList) return;
    // Same shape as the side lists but with two fields: "p1,7;p2,9;" makes rows at y = 0 and y =
    // -20.
    const std::vector<std::string> pieces = split(ret, ';');
    for (size_t i = 0; i + 1 < pieces.size(); ++i) {
        const std::vector<std::string> f = split(pieces[i], ',');
        if (f.size() != 2) continue;
        // Based on the rows made, not on the entry's index, so a skipped entry leaves no gap.
        const float y = -kKickRowStep * static_cast<float>(playersToKick.size());
        engine::Object* row = world().instantiate(*playerToKick.get(), kickPanelList.get(), engine::Vec3{0, y, 0},
                                                  engine::kIdentity);
        if (!row) continue;
        playersToKick.emplace_back(row);
        CreatePlayerToKick(*row, f[0], f[1]);
    }
}

void TDMLevel::CreatePlayerToKick(engine::Object& row, const std::string& name, const std::string& info) {
    auto* label = row.getComponentInChildren<engine::Label>();
    write(label, name);
    auto* button = row.getComponentInChildren<engine::Button>();
    if (!button) return;
    // Each button keeps its own copy of the player's info, and Refs to the level and the label,
    // either of which may be gone when the click comes.
    button->addListener([self = engine::Ref<TDMLevel>(this), info, shown = engine::Ref<engine::Label>(label)] {
        if (!self) return;
        // This order matters: the first call turns all rows white and the second paints the chosen
        // one red.
        self->SelectPlayerToKick(info);
        self->ChangeSelectColor(shown.get());
    });
}

void TDMLevel::SelectPlayerToKick(std::string info) {
    for (engine::ObjRef& row : playersToKick)
        if (row) paint(row->getComponentInChildren<engine::Label>(), kWhite);
    kickInfo = std::move(info);
}

void TDMLevel::ChangeSelectColor(engine::Label* row) { paint(row, kRed); }

void TDMLevel::ProcceedKick() {
    if (!client()) return;
    // With nobody chosen, this only closes the list and the player's one kick is not used up.
    if (!kickInfo.empty()) {
        if (auto& net = world().part<engine::Network>(); net.isClient()) send("StartKick", {net.me(), kickInfo});
        write(mainKickBText.get(), "You can vote only once!");
        // Any value other than 0 blocks ShowVoteKick, and it is set whether or not the call could
        // be sent.
        lastVote = now();
    }
    CancelVoteKick();
}

void TDMLevel::CancelVoteKick() {
    if (!client()) return;
    show(kickPanel, false);
    // Back to the pause panel, which ShowVoteKick had hidden.
    show(pausePanel, true);
}

void TDMLevel::ShowVote(engine::net::PeerHandle starter, engine::net::PeerHandle kplayer, const std::string& name) {
    if (!client()) return;
    const engine::net::PeerHandle me = world().part<engine::Network>().me();
    // Neither the player who started the vote nor the one it is about is asked.
    if (me == starter || me == kplayer) return;
    show(votePanel, true);
    write(voteText.get(), "Would you like to kick " + name + "?");
    if (multiplayerManager)
        if (Chat* chat = multiplayerManager->chatOf(2)) chat->AddChatLine("Kick Vote started!", chatColour(3));
}

void TDMLevel::SendVote(int vote) {
    if (!client()) return;
    send("PlayerVote", {vote});
    // Closed after one answer, so the panel cannot be used to vote twice.
    show(votePanel, false);
}

void TDMLevel::HideVotePanel() { show(votePanel, false); }

}  // namespace game
