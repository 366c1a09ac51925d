#include "tools/crowd/coop_player.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>

#include "engine/console/console.h"
#include "engine/core/reflection.h"
#include "engine/input/input.h"
#include "engine/navigation/navigation.h"
#include "engine/net/network.h"
#include "engine/physics/physics_world.h"
#include "engine/ui/widgets.h"
#include "game/multiplayer/lobby.h"
#include "game/multiplayer/multiplayer_manager.h"
#include "game/player/mp_player_settings.h"
#include "game/player/player_controller.h"
#include "game/player/player_stats.h"
#include "tools/pilot/hand.h"

namespace crowd {

namespace {

using pilot::asNumber;
using pilot::degrees;
using pilot::flatDistance;
using pilot::kPi;
using pilot::within;
using pilot::wrap180;

constexpr int kLobbyScene = 9, kFirstCoopScene = 10, kLastCoopScene = 15;
constexpr float kSight = 60;          // metres a player looks for bots within
constexpr float kStandAndFight = 20;  // nearer than this a player stops walking to shoot
constexpr float kChest = 1.2f, kHead = 1.6f, kHips = 0.6f;
constexpr float kUseReach = game::PlayerController::kUseReach - 0.5f;  // a little inside the game's reach
constexpr double kPressEvery = 0.6;   // a hand's pace on the lobby's buttons (ten in ten seconds leave it)
constexpr double kReadyEvery = 2;
constexpr double kLostSettles = 1.5;  // a mission passed may follow a game over seen first
constexpr float kRetreatBelow = 60, kRetreatUntil = 75;  // health at which a player falls back, and returns
constexpr double kTrailSeconds = 10;                     // how far back it falls

// A field of a component by name, as the console prints it (the bots are read this way: the
// crowd needs no more of them than a player's eyes would give).
bool componentField(engine::Component& c, std::string_view field, std::string& out) {
    const engine::Place self = c.type().placeOf(c);
    engine::Place place;
    std::string error;
    if (!c.type().member(self, field, place, error) || !place.type) return false;
    out = place.type->toText(place.ptr);
    return true;
}

engine::Component* componentNamed(engine::Object& o, std::string_view type) {
    for (const auto& c : o.components())
        if (c->type().name() == type) return c.get();
    return nullptr;
}

const char* teamName(game::Teams t) { return t == game::Teams::SWAT ? "SWAT" : t == game::Teams::ROBBER ? "ROBBER" : "NONE"; }

}  // namespace

CoopPlayer::CoopPlayer(engine::Registry& registry, CoopConfig config, std::ostream& trace)
    : config_(std::move(config)), trace_(trace), body_(std::make_unique<CrowdPlayer>(registry, config_.player, trace)) {}

CoopPlayer::~CoopPlayer() { console_.reset(); }

void CoopPlayer::traceLine(const std::string& line) {
    if (!config_.player.trace) return;
    std::ostringstream s;
    s.setf(std::ios::fixed);
    s.precision(2);
    s << "[" << config_.player.name << " " << now_ << "] " << line << "\n";
    trace_ << s.str() << std::flush;
}

bool CoopPlayer::start(std::string& error) {
    if (!body_->start(error)) return false;
    world_ = &body_->world();
    console_ = std::make_unique<engine::Console>(*world_, trace_, trace_);
    manager_ = world_->findComponent<game::MultiplayerManager>();
    if (!manager_) return error = "the boot made no multiplayer manager", false;
    if (auto* profile = world_->findComponent<game::PlayerSettings>()) mouse_.lookSensitivity = profile->lookSensitivity;
    return true;
}

std::optional<GameSeen> CoopPlayer::takeGameEnd() {
    auto g = gameEnd_;
    gameEnd_.reset();
    return g;
}

bool CoopPlayer::gone(std::string& why, bool& unplayable) const {
    why = goneWhy_;
    unplayable = unplayable_;
    return !goneWhy_.empty();
}

void CoopPlayer::fail(const std::string& why, bool unplayable) {
    if (!goneWhy_.empty()) return;
    goneWhy_ = why;
    unplayable_ = unplayable;
    traceLine("stops: " + why);
}

// ---- the frame -----------------------------------------------------------------------------------

void CoopPlayer::frame() {
    auto& net = world_->part<engine::Network>();
    if (net.isClient()) wasConnected_ = true;
    const int scene = world_->sceneIndex();
    const bool loaded = !world_->loadPending();
    switch (stage_) {
        case Stage::Menu:
            // A first run's notice holds the pointer until it is accepted.
            if (engine::Object* notice = world_->findByPath("/PlayerSettings/CookieLaw"); notice && notice->activeInHierarchy()) {
                engine::Object* accept = world_->findByPath("/PlayerSettings/CookieLaw/Accept");
                if (!accept) fail("the first run's notice has no Accept button", true);
                else if (now_ - lastPress_ >= kPressEvery && tapWidget(*accept)) lastPress_ = now_;
                if (now_ > 10) fail("the first run's notice does not close", true);
                break;
            }
            join();
            break;
        case Stage::Joining:
            if (scene == kLobbyScene && loaded && world_->findComponent<game::Lobby>()) {
                stage_ = Stage::Lobby;
                stageSince_ = now_;
                traceLine("in the lobby");
            } else if (scene >= kFirstCoopScene && scene <= kLastCoopScene && loaded) {
                fail("the server's game had already left its lobby (in " + world_->sceneName() + ")");
            } else if (world_->sceneName() == "MainMenu" && now_ - stageSince_ > 2 && !net.active()) {
                fail(wasConnected_ ? "the restarted server never answered" : "could not connect to the server");
            } else if (now_ - stageSince_ > 90) {
                fail("no lobby after 90 s (in " + world_->sceneName() + ")");
            }
            break;
        case Stage::Lobby:
            if (scene >= kFirstCoopScene && scene <= kLastCoopScene) {
                if (loaded) enterMission();
            } else if (!net.isClient()) {
                fail("lost the server in the lobby");
            } else if (scene == kLobbyScene) {
                playLobby();
            }
            break;
        case Stage::Mission: playMission(); break;
        case Stage::Over:
            // The game has ended: the manager joins the restarted server by itself after its wait.
            if (net.active() != tryingToJoin_) {
                tryingToJoin_ = net.active();
                if (again_) traceLine(tryingToJoin_ ? "joins the restarted server" : "no answer from the server");
            }
            if (again_ && scene == kLobbyScene && loaded) {
                stage_ = Stage::Joining;
                stageSince_ = now_;
            } else if (again_ && now_ - stageSince_ > 2 && world_->sceneName() == "MainMenu") {
                fail("the restarted server never answered");
            }
            break;
    }
    feedInput();
    world_->frame(kFrame);
    now_ += kFrame;
    releasePresses();
    traceChat();
}

// The chat lines this player was told (the lobby's countdown among them), for --trace.
void CoopPlayer::traceChat() {
    if (!config_.player.trace) return;
    const auto& records = world_->log().records();
    if (heardRecords_ > records.size()) heardRecords_ = 0;
    for (; heardRecords_ < records.size(); ++heardRecords_)
        if (records[heardRecords_].rfind("chat ", 0) == 0) traceLine("heard " + records[heardRecords_]);
}

void CoopPlayer::join() {
    // The server's row in the browser, pressed.
    manager_->ConnectToServer(config_.player.serverAddress, config_.player.serverPort);
    stage_ = Stage::Joining;
    stageSince_ = now_;
    traceLine("connecting from " + config_.player.localAddress);
}

// ---- the lobby -----------------------------------------------------------------------------------

engine::Object* CoopPlayer::lobbyButton(const std::string& method, const std::string& argument) const {
    for (auto& o : world_->objects()) {
        auto* b = o->isDestroyed() ? nullptr : o->getComponent<engine::Button>();
        if (!b || !b->enabled() || !b->object().activeInHierarchy() || !b->interactable) continue;
        if (b->onClick.method == method && (argument.empty() || b->onClick.argument == argument)) return &b->object();
    }
    return nullptr;
}

// A finger on the middle of the button, lifted in the next frame: a tap, as on the phone.
bool CoopPlayer::tapWidget(engine::Object& button) {
    auto* b = button.getComponent<engine::Button>();
    if (!b || fingerDown_) return false;
    const engine::Vec4 r = b->screenRect();
    const float h = static_cast<float>(world_->app().screenHeight);
    world_->part<engine::Input>().touchDown(kTapFinger, engine::Vec2{r.x + r.z / 2, h - (r.y + r.w / 2)});
    fingerDown_ = true;
    traceLine("taps " + button.path());
    return true;
}

// The players' list shows a ready player's name in green.
bool CoopPlayer::leaderShownReady() const {
    return manager_->gamePlayers.find("<color=lime>" + config_.leaderName + "</color>") != std::string::npos;
}

void CoopPlayer::playLobby() {
    auto* lobby = world_->findComponent<game::Lobby>();
    // The server's settings reach a new arrival in its first moments.
    if (!lobby || now_ - stageSince_ < 1 || now_ - lastPress_ < kPressEvery) return;
    const game::MultiplayerManager& m = *manager_;
    const bool missionRight = config_.mission == 0 || m.mission == config_.mission;
    const bool sideRight = m.team == config_.side;
    const bool modeRight = m.coopMode == config_.mode;
    engine::Object* press = nullptr;
    if (config_.leader && !missionRight) {
        press = lobbyButton("UpdateGameInfo", config_.mission < m.mission ? "1" : "2");
        if (!press) return fail("the lobby offers no mission " + std::to_string(config_.mission), true);
    } else if (config_.leader && !sideRight) {
        press = lobbyButton("UpdateGameInfo", config_.side == game::Teams::SWAT ? "3" : "4");
    } else if (config_.leader && !modeRight) {
        press = lobbyButton("UpdateGameInfo", config_.mode == 1 ? "5" : "6");
    } else if (missionRight && sideRight && modeRight && lobby->ready == 0 && now_ - lastReady_ >= kReadyEvery &&
               (config_.leader || leaderShownReady())) {
        // Ready once the settings are what was asked (and, for the others, the leader has agreed
        // to them): a later change withdraws it, and it is pressed again.
        press = lobbyButton("IamReady", "");
        if (press) lastReady_ = now_;
    }
    if (press && tapWidget(*press)) lastPress_ = now_;
}

// ---- the mission -----------------------------------------------------------------------------------

void CoopPlayer::enterMission() {
    const int mission = manager_->mission;
    const std::string side = manager_->team == game::Teams::ROBBER ? "robber" : "cop";
    const auto file = pilot::scriptFile(config_.scripts, mission, side);
    std::string error;
    script_ = pilot::Script{};
    if (!pilot::loadScript(file, script_, error)) return fail(error, true);
    if (script_.mission != mission || script_.side != side)
        return fail(file.string() + ": the script is for another mission or side", true);
    for (auto& [name, box] : script_.boxes) {
        if (box.fromMark.empty()) continue;
        engine::Object *a = world_->findByPath(box.fromMark), *b = world_->findByPath(box.toMark);
        if (!a || !b) return fail(file.string() + ": the mission scene has no object " + (a ? box.toMark : box.fromMark), true);
        const engine::Vec3 p = a->transform.position(), q = b->transform.position();
        box.minX = std::min(p.x, q.x) + box.inset;
        box.maxX = std::max(p.x, q.x) - box.inset;
        box.minZ = std::min(p.z, q.z) + box.inset;
        box.maxZ = std::max(p.z, q.z) - box.inset;
    }
    // Every object the script names must be in the scene: a missing one is a script to mend.
    std::string missing;
    auto need = [&](const pilot::Spot& spot) {
        if (!spot.path.empty() && !world_->findByPath(spot.path) && missing.empty()) missing = spot.path;
    };
    std::function<void(const pilot::Condition&)> check = [&](const pilot::Condition& c) {
        if (c.kind == pilot::Condition::Kind::Near) need(c.spot);
        for (const auto& k : c.children) check(k);
    };
    for (const auto* steps : {&script_.steps, &script_.loseSteps})
        for (const pilot::Step& step : *steps) {
            if (step.to) need(*step.to);
            if (step.until) check(*step.until);
        }
    if (!missing.empty()) return fail(file.string() + ": the mission scene has no object " + missing, true);
    stage_ = Stage::Mission;
    stageSince_ = now_;
    missionStart_ = world_->time().time();
    lostSeenAt_ = -1;
    passedSeen_ = gameRan_ = hadAvatar_ = false;
    step_ = 0;
    stepBegun_ = false;
    enemiesCame_ = false;
    target_ = nullptr;
    walk_ = Walk{};
    trail_.clear();
    retreating_ = false;
    lastEvent_ = -100000;
    lastKills_ = -1;
    traceLine("in " + world_->sceneName() + ": mission " + std::to_string(mission) + ", side " + side + ", mode " +
              (manager_->coopMode == 2 ? "hardcore" : "normal") + ", script " + file.filename().string());
}

void CoopPlayer::playMission() {
    watchTraffic();
    watchOutcome();
    if (stage_ != Stage::Mission) return;
    vertical_ = horizontal_ = 0;
    yawDelta_ = pitchDelta_ = 0;
    firing_ = false;
    findOwnAvatar();
    if (mine_) hadAvatar_ = true;
    if (!mine_ || !controller_) {
        target_ = nullptr;
        walk_.goal.reset();
        if (now_ - lastStatusTrace_ > 5) {
            lastStatusTrace_ = now_;
            std::string event = "?";
            readField(".currentEvent", event);
            traceLine("waiting: event " + event + ", " + std::to_string(manager_->timeUntilAutostart) + " s to the start, match " +
                      (manager_->matchStarted ? "started" : "not started") + (mine_ ? ", dead" : ""));
        }
        return;
    }
    runStep();
}

// The end as the screen shows it: the mission-passed or game-over panel of the running
// controller, or the manager's end of the game (a lost connection after the start is a game over
// too: the server ends when every player is dead). The manager's flags last only until its next
// step, and a dead player has no panels: a game that was running and is no longer (its start
// undone) has ended, won if the mission passed showed by then or shortly after.
void CoopPlayer::watchOutcome() {
    auto& link = world_->part<game::OnlineLink>();
    if (manager_->missionPassed || link.missionPassed) passedSeen_ = true;
    bool over = manager_->gameOver || link.gameOver;
    if (link.matchPanels) {
        const auto panels = link.matchPanels();
        if (panels.missionPassedPanel && panels.missionPassedPanel->activeInHierarchy()) passedSeen_ = true;
        if (panels.gameOverPanel && panels.gameOverPanel->activeInHierarchy()) over = true;
    }
    if (manager_->gameStarted) gameRan_ = true;
    else if (gameRan_) over = true;
    const double seconds = world_->time().time() - missionStart_;
    if (over && lostSeenAt_ < 0) lostSeenAt_ = now_;
    const bool lostSettled = lostSeenAt_ >= 0 && now_ - lostSeenAt_ >= kLostSettles;
    if (!passedSeen_ && !lostSettled) {
        if (!world_->part<engine::Network>().active() && lostSeenAt_ < 0 && now_ - stageSince_ > 1) {
            // A dead player watching the others sends no input: the game's idle rule takes it to
            // the menu, and the others play on without it.
            if (hadAvatar_ && !mine_ && !again_) {
                traceLine("sent to the menu while dead (" + world_->sceneName() + "): the others play on");
                stage_ = Stage::Over;
                stageSince_ = now_;
                return;
            }
            fail(std::string("the connection ended before the game did (in ") + world_->sceneName() + ")");
        }
        return;
    }
    const bool passed = passedSeen_;
    // A game over counts from when it showed.
    GameSeen g{passed, passed ? seconds : seconds - (now_ - lostSeenAt_), manager_->mission};
    gameEnd_ = g;
    std::ostringstream line;
    line << (passed ? "mission passed" : "game over") << " after " << g.seconds << " s, kills " << manager_->coopKills;
    traceLine(line.str());
    reportTraffic();
    stage_ = Stage::Over;
    stageSince_ = now_;
    vertical_ = horizontal_ = 0;
    yawDelta_ = pitchDelta_ = 0;
    firing_ = false;
}

void CoopPlayer::findOwnAvatar() {
    mine_ = nullptr;
    controller_ = nullptr;
    for (auto& o : world_->objects()) {
        if (o->parent() || o->isDestroyed() || !o->activeInHierarchy()) continue;
        auto* a = o->getComponent<game::MPPlayerSettings>();
        if (a && a->isMine() && !a->dead && a->currentHealth > 0) mine_ = a;
    }
    if (!mine_) return;
    auto* c = mine_->object().getComponentInChildren<game::PlayerController>();
    if (c && c->enabled() && c->object().activeInHierarchy() && c->controllerEnabled) controller_ = c;
}

engine::Vec3 CoopPlayer::feet() const { return controller_ ? controller_->transform().position() : engine::Vec3{0, 0, 0}; }

engine::Vec3 CoopPlayer::eye() const {
    if (controller_ && controller_->playerCamera) return controller_->playerCamera->transform.position();
    return feet() + engine::Vec3{0, kHead, 0};
}

// The living bots of the other side that are shown, nearest first, with whether they are in
// sight: a point on them and a hand's width either side of it clear of walls.
const std::vector<CoopPlayer::Hostile>& CoopPlayer::hostiles() {
    if (seenFrame_ == world_->time().frameCount()) return seen_;
    seenFrame_ = world_->time().frameCount();
    seen_.clear();
    const engine::Vec3 e = eye(), f = feet();
    const std::string mine = teamName(manager_->team);
    for (auto& o : world_->objects()) {
        if (o->isDestroyed() || !o->activeInHierarchy()) continue;
        engine::Component* bot = componentNamed(*o, "MPAI");
        if (!bot || !bot->enabled()) continue;
        std::string team, health, active;
        double hp = 0, on = 1;
        if (!componentField(*bot, "Team", team) || team == mine) continue;
        if (!componentField(*bot, "health", health) || !asNumber(health, hp) || !(hp > 0)) continue;
        if (componentField(*bot, "isActive", active) && asNumber(active, on) && on == 0) continue;
        Hostile h{o.get(), flatDistance(o->transform.position(), f), false, {}, static_cast<float>(hp)};
        const engine::Vec3 base = o->transform.position();
        if (glm::length(base - e) < kSight)
            if (const auto p = pilot::seenPoint(world_->part<engine::PhysicsWorld>(), e, base, *o, kChest, kHead, kHips)) {
                h.visible = true;
                h.aimPoint = *p;
            }
        seen_.push_back(h);
    }
    std::sort(seen_.begin(), seen_.end(), [](const Hostile& a, const Hostile& b) { return a.distance < b.distance; });
    return seen_;
}

bool CoopPlayer::readField(const std::string& path, std::string& out) const {
    const std::string full = !path.empty() && path.front() == '.' ? "@" + script_.controller + path : path;
    engine::Place place;
    std::string error;
    if (!console_->resolve(full, place, error) || !place.type) return false;
    out = place.type->toText(place.ptr);
    return true;
}

engine::Vec3 CoopPlayer::at(const pilot::Spot& spot) const {
    if (!spot.box.empty()) {
        const engine::Vec3 c = script_.boxes.at(spot.box).centre();
        return {c.x, feet().y, c.z};
    }
    if (spot.path.empty()) return spot.point;
    engine::Object* o = world_->findByPath(spot.path);
    return o ? o->transform.position() : spot.point;
}

engine::Object* CoopPlayer::worldButton(const std::string& label) const {
    if (!label.empty() && label.front() == '/') {
        engine::Object* o = world_->findByPath(label);
        return o && !o->isDestroyed() && o->activeInHierarchy() && o->getComponent<engine::Button>() ? o : nullptr;
    }
    engine::Object* best = nullptr;
    float bestDistance = 1e30f;
    for (auto& o : world_->objects()) {
        if (o->isDestroyed() || !o->activeInHierarchy()) continue;
        auto* b = o->getComponent<engine::Button>();
        if (!b || !b->interactable) continue;
        const engine::Label* l = o->getComponent<engine::Label>();
        if (!l) l = o->getComponentInChildren<engine::Label>();
        if (!l || l->text != label) continue;
        const float d = flatDistance(o->transform.position(), feet());
        if (d < bestDistance) bestDistance = d, best = o.get();
    }
    return best;
}

bool CoopPlayer::test(const pilot::Condition& c) { return pilot::holds(c, *this); }

bool CoopPlayer::playerIn(const std::string& box) const { return script_.boxes.at(box).contains(feet()); }
float CoopPlayer::distanceTo(const pilot::Spot& spot) const { return flatDistance(at(spot), feet()); }
// Online there is no ally: the other players follow their own scripts.
bool CoopPlayer::allyIn(const std::string&) const { return true; }
bool CoopPlayer::allyNear(float) const { return true; }
std::size_t CoopPlayer::hostileCount() { return hostiles().size(); }
double CoopPlayer::stepSeconds() const { return now_ - stepStarted_; }
bool CoopPlayer::buttonShown(const std::string& label) const { return worldButton(label) != nullptr; }

// ---- the steps -------------------------------------------------------------------------------------

void CoopPlayer::nextStep(const char* why) {
    traceLine(std::string("step ") + std::to_string(step_ + 1) + " done: " + why);
    ++step_;
    stepBegun_ = false;
    walk_.goal.reset();
}

void CoopPlayer::runStep() {
    // What moves the script along, for --trace.
    std::string text;
    double event = 0;
    if (readField(".currentEvent", text) && asNumber(text, event) && static_cast<int>(event) != lastEvent_) {
        lastEvent_ = static_cast<int>(event);
        traceLine("event " + std::to_string(lastEvent_));
    }
    if (manager_->coopKills != lastKills_) {
        lastKills_ = manager_->coopKills;
        traceLine("kills " + std::to_string(lastKills_));
    }
    if (now_ - lastStatusTrace_ > 5) {
        lastStatusTrace_ = now_;
        const engine::Vec3 f = feet();
        std::ostringstream m;
        m << "at (" << f.x << " " << f.y << " " << f.z << "), health " << mine_->currentHealth << ", " << hostiles().size()
          << " bots";
        traceLine(m.str());
    }
    // Where it has been in the last seconds, the way back from a fight gone wrong.
    if (trail_.empty() || now_ - trail_.back().first >= 1) {
        if (!retreating_) trail_.emplace_back(now_, feet());
        while (trail_.size() > 1 && now_ - trail_.front().first > kTrailSeconds) trail_.pop_front();
    }
    const std::vector<pilot::Step>& steps = config_.lose && !script_.loseSteps.empty() ? script_.loseSteps : script_.steps;
    if (step_ >= steps.size()) {
        fight(!config_.lose, false);  // the script is done: hold the ground until the end
        if (config_.lose) standInTheirSight();
        return;
    }
    const pilot::Step& s = steps[step_];
    if (!stepBegun_) {
        stepBegun_ = true;
        stepStarted_ = now_;
        traceLine("step " + std::to_string(step_ + 1) + (s.note.empty() ? "" : ": " + s.note));
    }
    if (s.until && test(*s.until)) return nextStep("its condition holds");
    if (s.timeout > 0 && now_ - stepStarted_ > s.timeout) return nextStep("timed out");
    playStep(s);
}

void CoopPlayer::playStep(const pilot::Step& s) {
    using Kind = pilot::Step::Kind;
    const bool allowed = s.fight && !config_.lose;
    // Fighting runs under every step: with a bot in sight it aims (and, near, stands to shoot).
    const bool fighting = fight(allowed, s.moveWhileFighting);
    if (config_.lose && enemiesCame_) return standInTheirSight();
    // Badly hurt: back the way it came, still shooting, until its health has come back.
    if (!config_.lose && mine_->currentHealth < kRetreatBelow && !trail_.empty()) {
        if (!retreating_) traceLine("falls back to heal");
        retreating_ = true;
    }
    if (retreating_ && mine_->currentHealth >= kRetreatUntil) retreating_ = false;
    if (retreating_ && !trail_.empty()) {
        // Back along its own steps, the latest first, up to where it was ten seconds ago.
        while (trail_.size() > 1 && flatDistance(trail_.back().second, feet()) < 1) trail_.pop_back();
        walkTo(trail_.back().second, 0.8f);
        return;
    }
    switch (s.kind) {
        case Kind::Skip:
            // The waiting screen is the server's; the step ends once the player has control.
            return nextStep("the player has control");
        case Kind::Goto: {
            if (fighting) return;
            const engine::Vec3 goal = at(*s.to);
            if (walkTo(goal, s.within) || flatDistance(goal, feet()) <= s.within) nextStep("arrived");
            return;
        }
        case Kind::Stay: {
            if (fighting) return;
            const engine::Vec3 goal = at(*s.to);
            if (flatDistance(goal, feet()) > s.within) walkTo(goal, 0.8f);
            return;
        }
        case Kind::Wait: return;
        case Kind::Press:
            pressKey_ = s.key;
            return nextStep("pressed");
        case Kind::Click:
        case Kind::Tap: {
            if (fighting) return;
            engine::Object* b = worldButton(s.label);
            if (b) {
                if (useWorldButton(*b, s.kind == Kind::Tap ? s.reach : 1.5f) && s.kind == Kind::Click && !s.until)
                    nextStep("pressed");
            } else if (s.to) {
                walkTo(at(*s.to), s.within);
            }
            return;
        }
        case Kind::Hunt: {
            if (fighting) return;
            const auto& h = hostiles();
            if (!h.empty()) walkTo(h.front().object->transform.position(), 2);
            else if (s.to) walkTo(at(*s.to), s.within);
            return;
        }
    }
}

// A world button as a player with keys and mouse presses one: from within reach, the crosshair
// on it, the use key. True in the frame the key goes down.
bool CoopPlayer::useWorldButton(engine::Object& button, float standOff) {
    const engine::Vec3 target = button.transform.position();
    const pilot::UseSpot use = pilot::whereToUse(target, eye(), feet(), standOff, kUseReach);
    if (!use.inReach && !walkTo(use.spot, 0.6f)) return false;
    aimAt(target);
    if (!pilot::crosshairOn(button, world_->app()) || !pressKey_.empty()) return false;
    pressKey_ = "Use";
    traceLine("use key on " + button.path());
    return true;
}

// ---- fighting ----------------------------------------------------------------------------------

// True while the player stands to shoot: a bot in sight, near, and hurt by the shots of the last
// seconds (one behind a rail or a case is walked on toward, aiming all the while).
bool CoopPlayer::fight(bool allowed, bool keepWalking) {
    const auto& seen = hostiles();
    const Hostile* pick = nullptr;
    for (const Hostile& h : seen)
        if (h.visible && (!pick || h.object == target_)) pick = &h;
    if (!pick) {
        target_ = nullptr;
        // Between fights a half-empty magazine is filled.
        if (controller_->hasWeapon()) {
            const auto& w = controller_->currentWeapon();
            if (w.currentAmmo < w.maxAmmo / 2 && w.fireRate < world_->time().time() - controller_->lastShot) pressReload_ = true;
        }
        return false;
    }
    enemiesCame_ = true;
    if (pick->object != target_) {
        target_ = pick->object;
        targetHealth_ = pick->health;
        lastHurt_ = now_;
    }
    if (pick->health < targetHealth_) targetHealth_ = pick->health, lastHurt_ = now_;
    if (config_.lose) return false;
    aimAt(pick->aimPoint);
    if (allowed && controller_->playerCamera && controller_->hasWeapon()) {
        const engine::Transform& cam = controller_->playerCamera->transform;
        const auto hit = world_->part<engine::PhysicsWorld>().raycast(cam.position(), cam.forward(), kSight + 10);
        firing_ = hit && hit->object && within(hit->object, *pick->object);
        // Another player in the line of fire: step aside, each to his own side.
        if (hit && hit->object && teammateAt(*hit->object)) horizontal_ = config_.player.number % 2 == 1 ? 1.0f : -1.0f;
        if (controller_->currentWeapon().currentAmmo <= 0) {
            firing_ = false;
            pressReload_ = true;
        }
    }
    // Two players standing in each other block each other's shots: the two step apart.
    for (auto& o : world_->objects()) {
        auto* a = o->parent() || o->isDestroyed() ? nullptr : o->getComponent<game::MPPlayerSettings>();
        if (a && a != mine_ && !a->dead && flatDistance(o->transform.position(), feet()) < 0.9f)
            horizontal_ = config_.player.number % 2 == 1 ? 1.0f : -1.0f;
    }
    return !keepWalking && pick->distance <= kStandAndFight && now_ - lastHurt_ < 3;
}

bool CoopPlayer::teammateAt(const engine::Object& hit) const {
    for (const engine::Object* o = &hit; o; o = o->parent())
        if (auto* a = o->getComponent<game::MPPlayerSettings>(); a && a != mine_) return true;
    return false;
}

// --lose: once the bots have come, the player walks up to 8 m of the nearest in sight and stands there.
void CoopPlayer::standInTheirSight() {
    firing_ = false;
    const auto& h = hostiles();
    if (h.empty()) return;
    const Hostile& nearest = h.front();
    if (nearest.visible) aimAt(nearest.aimPoint);
    // One out of sight (up a stair, behind a wall) is walked up to until the two see each other.
    if (nearest.distance > 8 || !nearest.visible) walkTo(nearest.object->transform.position(), nearest.visible ? 8 : 1.5f);
}

// ---- walking and looking ---------------------------------------------------------------------------

bool CoopPlayer::walkTo(engine::Vec3 goal, float within) {
    const engine::Vec3 f = feet();
    if (flatDistance(f, goal) <= within) {
        walk_.corners.clear();
        return true;
    }
    Walk& w = walk_;
    const bool goalMoved = !w.goal || flatDistance(*w.goal, goal) > 2;
    if (goalMoved || w.corners.empty() || now_ - w.plannedAt > 2.5) {
        w.goal = goal;
        w.plannedAt = now_;
        w.corners.clear();
        if (!world_->part<engine::NavMesh>().findPath(f, goal, w.corners) || w.corners.empty()) w.corners = {f, goal};
        w.next = w.corners.size() > 1 ? 1 : 0;
    }
    while (w.next + 1 < w.corners.size() && flatDistance(f, w.corners[w.next]) < 0.45f) ++w.next;
    const engine::Vec3 corner = w.corners[w.next];
    if (w.next + 1 == w.corners.size() && flatDistance(f, corner) < 0.45f) return true;
    engine::Vec3 dir = corner - f;
    dir.y = 0;
    if (glm::length(dir) > 1e-4f) dir = glm::normalize(dir);
    // Stuck against something: plan again and sidestep for a moment.
    if (now_ - w.checkAt > 1.2) {
        if (flatDistance(f, w.checkPosition) < 0.35f) {
            w.plannedAt = -100;
            w.unstickUntil = now_ + 0.6;
            w.unstickSide = -w.unstickSide;
        }
        w.checkPosition = f;
        w.checkAt = now_;
    }
    if (target_) {
        // Walking while aiming: the wanted direction in the aiming view's stick values.
        const float yaw = (controller_->rotationY + yawDelta_) * kPi / 180;
        const engine::Vec3 fwd{std::sin(yaw), 0, std::cos(yaw)}, right{std::cos(yaw), 0, -std::sin(yaw)};
        vertical_ = glm::dot(dir, fwd);
        horizontal_ = glm::dot(dir, right);
        return false;
    }
    lookAlong(dir);
    if (now_ < w.unstickUntil) {
        horizontal_ = w.unstickSide;
        vertical_ = -0.5f;
        return false;
    }
    vertical_ = std::fabs(yawDelta_) < 50 ? 1.0f : 0.0f;
    return false;
}

void CoopPlayer::aimAt(engine::Vec3 point) {
    const pilot::Turn t = pilot::turnToward(eye(), point, controller_->rotationY, controller_->rotationX);
    yawDelta_ = t.yaw;
    pitchDelta_ = t.pitch;
}

void CoopPlayer::lookAlong(engine::Vec3 direction) {
    if (const auto t = pilot::turnAlong(direction, controller_->rotationY, controller_->rotationX)) {
        yawDelta_ = t->yaw;
        pitchDelta_ = t->pitch;
    }
}

// ---- the report ----------------------------------------------------------------------------------

// From "StartMatch" on: everything received (with 28 bytes of IP and UDP per datagram), and the
// datagrams that carried stream updates.
void CoopPlayer::watchTraffic() {
    if (config_.player.report && !matchTraffic_ && manager_->gameStarted && manager_->matchStarted)
        matchTraffic_ = trafficMark(world_->part<engine::Network>());
}

void CoopPlayer::reportTraffic() {
    if (!config_.player.report || !matchTraffic_) return;
    const TrafficRates rates = trafficRates(*matchTraffic_, trafficMark(world_->part<engine::Network>()));
    if (rates.seconds > 1) {
        std::ostringstream line;
        line.setf(std::ios::fixed);
        line.precision(1);
        line << "traffic game " << ++gamesReported_ << " player " << config_.player.number << " seconds " << rates.seconds
             << " received_bytes_per_second " << rates.all << " stream_bytes_per_second " << rates.streams << "\n";
        *config_.player.report << line.str() << std::flush;
    }
    matchTraffic_.reset();
}

// ---- input ---------------------------------------------------------------------------------------

void CoopPlayer::feedInput() {
    auto& input = world_->part<engine::Input>();
    if (stage_ != Stage::Mission) vertical_ = horizontal_ = yawDelta_ = pitchDelta_ = 0, firing_ = false;
    pilot::holdAxisKeys(input, vertical_, verticalKeys_, "s", "w");
    pilot::holdAxisKeys(input, horizontal_, horizontalKeys_, "a", "d");
    const float dt = static_cast<float>(kFrame) * world_->time().timeScale;
    const int dx = mouse_.pixels(yawDelta_, dt), dy = mouse_.pixels(pitchDelta_, dt);
    if (dx != 0 || dy != 0) {
        mousePosition_ += engine::Vec2{static_cast<float>(dx), static_cast<float>(dy)};
        input.mouseMove(mousePosition_);
    }
    pilot::holdKey(input, firing_, mouseHeld_, "mouse 0");
    if (pressReload_) input.pressKey("Reload");
    if (!pressKey_.empty()) input.pressKey(pressKey_);
}

void CoopPlayer::releasePresses() {
    auto& input = world_->part<engine::Input>();
    if (pressReload_) input.releaseKey("Reload");
    pressReload_ = false;
    if (!pressKey_.empty()) input.releaseKey(pressKey_);
    pressKey_.clear();
    if (fingerDown_) {
        // Lifted after one frame down: the widget under the finger takes the tap. The finger
        // comes up in the next frame's input.
        input.touchUp(kTapFinger);
        fingerDown_ = false;
    }
}

}  // namespace crowd
