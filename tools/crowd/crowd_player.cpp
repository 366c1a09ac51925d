#include "tools/crowd/crowd_player.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sstream>
#include <thread>

#include "engine/console/console.h"
#include "engine/http/http_client.h"
#include "engine/core/reflection.h"
#include "engine/input/input.h"
#include "engine/navigation/navigation.h"
#include "engine/net/network.h"
#include "engine/physics/physics_world.h"
#include "engine/ui/widgets.h"
#include "game/core/player_settings.h"
#include "game/multiplayer/multiplayer_manager.h"
#include "game/player/drone_controller.h"
#include "game/player/mp_player_settings.h"
#include "game/player/player_controller.h"
#include "tools/pilot/hand.h"

namespace crowd {

namespace {

using pilot::degrees;
using pilot::flatDistance;
using pilot::kPi;
using pilot::within;
using pilot::wrap180;

constexpr float kSight = 60;        // metres a player looks for enemies within
constexpr float kDroneRange = 9;    // metres a drone keeps from the enemy it fires at
constexpr float kDroneCruise = 1.8f;  // metres above its pilot's floor a drone travels at
constexpr float kStandAndFight = 18;
// Grenades: thrown at an enemy in sight between these distances who has another enemy within
// kGroupSpan of him, at most one every kThrowEvery seconds. The grenade keys throw at a full
// wind-up, about 40 m/s from the waist, 0.7 m above the feet.
constexpr float kThrowNearest = 6, kThrowFarthest = 30, kGroupSpan = 8;
constexpr double kThrowEvery = 3;
constexpr float kThrowSpeed = 40, kThrowHeight = 0.7f, kGravity = 9.81f;
constexpr int kFirstTeamScene = 16, kLastTeamScene = 21;

}  // namespace

CrowdPlayer::CrowdPlayer(engine::Registry& registry, PlayerConfig config, std::ostream& trace)
    : registry_(registry), config_(std::move(config)), trace_(trace), random_(config_.seed) {}

CrowdPlayer::~CrowdPlayer() {
    console_.reset();
    if (world_)
        if (auto* n = world_->findPart<engine::Network>(); n && n->active()) n->disconnect();
}

void CrowdPlayer::traceLine(const std::string& line) {
    if (!config_.trace) return;
    std::ostringstream s;
    s.setf(std::ios::fixed);
    s.precision(2);
    s << "[" << config_.name << " " << now_ << "] " << line << "\n";
    trace_ << s.str() << std::flush;
}

bool CrowdPlayer::start(std::string& error) {
    engine::WorldConfig config;
    config.registry = &registry_;
    config.assetDir = config_.assets;
    config.dataDir = config_.dataDir;
    config.seed = config_.seed;
    // The web service a phone's profile asks for its player id (the server posts kills under
    // it); without one, requests fail at once and the player has no id the service knows.
    config.sceneOverrides["PlayerSettings.db_Address"] = config_.web.empty() ? "http://127.0.0.1:1/" : config_.web;
    // The keys and the mouse, as a player who chose them.
    config.sceneOverrides["PlayerController.mobileVersion"] = "false";
    config.diagnosticSink = [this](const std::string& line) { traceLine(line); };
    world_ = engine::World::create(config, error);
    if (!world_) return false;
    world_->app().headless = true;
    if (!world_->loadScene(0, error)) return false;
    console_ = std::make_unique<engine::Console>(*world_, trace_, trace_);
    for (int i = 0; i < 60 * 30 && world_->sceneName() != "MainMenu"; ++i) world_->frame(kFrame);
    if (world_->sceneName() != "MainMenu") return error = "the boot stopped in scene " + world_->sceneName(), false;
    manager_ = world_->findComponent<game::MultiplayerManager>();
    auto* profile = world_->findComponent<game::PlayerSettings>();
    if (!manager_ || !profile) return error = "the boot made no multiplayer manager or profile", false;
    if (!config_.web.empty()) {
        // The id is the web service's answer, which takes the time it takes whatever the pace:
        // frames go on at real time until it is there, until the request has ended without
        // one (an error, or an answer without an id), or until a deadline on the wall clock.
        using clock = std::chrono::steady_clock;
        const auto deadline = clock::now() + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(kIdWaitSeconds));
        int framesWithNothingOnItsWay = 0;
        while (profile->uniqueId.empty() && clock::now() < deadline && framesWithNothingOnItsWay < 3) {
            world_->frame(kFrame);
            framesWithNothingOnItsWay = world_->http().inFlight() == 0 ? framesWithNothingOnItsWay + 1 : 0;
            if (profile->uniqueId.empty()) std::this_thread::sleep_for(std::chrono::duration<double>(kFrame));
        }
        if (profile->uniqueId.empty())
            return error = "no player id from the web service at " + config_.web +
                           (framesWithNothingOnItsWay >= 3 ? " (its request ended without one)"
                                                           : " within " + std::to_string(static_cast<int>(kIdWaitSeconds)) + " s"),
                   false;
    }
    // The name a player types in the settings; its id the profile made on the first run.
    profile->multiplayerName = config_.name;
    profile->SaveMultiplayerName();
    auto& net = world_->part<engine::Network>();
    net.localAddress = config_.localAddress;
    if (config_.lagMilliseconds > 0) {
        std::uniform_real_distribution<double> lag(0, config_.lagMilliseconds / 1000.0);
        net.sendDelay = [this, lag]() mutable { return lag(random_); };
    }
    mouse_.lookSensitivity = profile->lookSensitivity;
    // What the manager hands on to the screen, for a screen that has no result panels.
    manager_->forwardCall = [this, next = manager_->forwardCall](const std::string& call, const std::vector<engine::net::Value>& args) {
        if (next) next(call, args);
        if (call == "Client_UpdateTeamsPlayers" && args.size() >= 2) {
            const auto* swat = std::get_if<std::string>(&args[0]);
            const auto* robbers = std::get_if<std::string>(&args[1]);
            if (swat && robbers) traceLine("teams: SWAT " + *swat + " ROBBER " + *robbers);
        }
        if (call != "MatchEnd" || args.size() != 2) return;
        const auto* winner = std::get_if<std::int32_t>(&args[0]);
        const auto* best = std::get_if<std::string>(&args[1]);
        if (winner && best) heardEnd_ = MatchSeen{*winner, *winner == -1 || best->empty() ? "-" : *best};
    };
    preferredSide_ = config_.number % 2 == 1 ? 1 : 2;
    nextQuickMessage_ = std::uniform_real_distribution<double>(20, 60)(random_);
    return true;
}

// ---- what the player sees ----------------------------------------------------------------------------

bool CrowdPlayer::readField(const std::string& path, std::string& out) const {
    engine::Place place;
    std::string error;
    if (!console_->resolve(path, place, error) || !place.type) return false;
    out = place.type->toText(place.ptr);
    return true;
}

bool CrowdPlayer::readNumber(const std::string& path, double& out) const {
    std::string text;
    if (!readField(path, text)) return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return end && *end == 0 && !text.empty();
}

// The player's own living avatar and its controller, looked up once a frame.
void CrowdPlayer::findOwnAvatar() {
    mine_ = nullptr;
    controller_ = nullptr;
    others_.clear();
    // Avatars are made over the network at a world pose: objects without a parent.
    for (auto& o : world_->objects()) {
        if (o->parent() || o->isDestroyed() || !o->activeInHierarchy()) continue;
        auto* a = o->getComponent<game::MPPlayerSettings>();
        if (!a) continue;
        if (!a->isMine()) others_.push_back(a);
        else if (!a->dead && a->currentHealth > 0) mine_ = a;
    }
    if (!mine_) return;
    auto* c = mine_->object().getComponentInChildren<game::PlayerController>();
    if (c && c->enabled() && c->object().activeInHierarchy()) controller_ = c;
}

engine::Vec3 CrowdPlayer::eye() const {
    if (controller_ && controller_->playerCamera) return controller_->playerCamera->transform.position();
    if (mine_) return mine_->transform().position() + engine::Vec3{0, 1.6f, 0};
    return {0, 0, 0};
}

bool CrowdPlayer::sees(engine::Vec3 point, const engine::Object& target) const {
    return pilot::rayReaches(world_->part<engine::PhysicsWorld>(), eye(), point, target);
}

std::vector<CrowdPlayer::Enemy> CrowdPlayer::enemies(const game::MPPlayerSettings& mine) const {
    std::vector<Enemy> out;
    const engine::Vec3 from = mine.transform().position();
    for (game::MPPlayerSettings* a : others_) {
        if (a->Team == mine.Team || a->dead || a->currentHealth <= 0) continue;
        engine::Object& o = a->object();
        Enemy e{&o, o.transform.position() + engine::Vec3{0, 1.2f, 0}, 0, false};
        e.distance = engine::distance(from, o.transform.position());
        e.visible = e.distance <= kSight && sees(e.aimPoint, o);
        out.push_back(e);
    }
    std::sort(out.begin(), out.end(), [](const Enemy& a, const Enemy& b) { return a.distance < b.distance; });
    return out;
}

engine::Object* CrowdPlayer::buttonFor(const std::string& method, const std::string& argument) const {
    for (auto& o : world_->objects()) {
        auto* b = o->isDestroyed() ? nullptr : o->getComponent<engine::Button>();
        if (!b || !b->enabled() || !b->object().activeInHierarchy() || !b->interactable) continue;
        if (b->onClick.method != method) continue;
        if (!argument.empty() && b->onClick.argument != argument) continue;
        return &b->object();
    }
    return nullptr;
}

bool CrowdPlayer::press(engine::Object& button) {
    std::string error;
    auto* b = button.getComponent<engine::Button>();
    if (b && b->press(error)) {
        traceLine("pressed " + button.path());
        return true;
    }
    traceLine("could not press " + button.path() + ": " + error);
    return false;
}

// The result panels open with the game time they opened at; the best player's name beside them.
void CrowdPlayer::watchResults() {
    double copsWon = 0, robbersWon = 0, timeOut = 0;
    if (!readNumber("@TDMLevel.showCopsWon", copsWon) || !readNumber("@TDMLevel.showRobbersWon", robbersWon) ||
        !readNumber("@TDMLevel.showTimeOut", timeOut)) {
        // A screen without its result panels: the result as the manager handed it on.
        if (heardEnd_) {
            matchEnd_ = heardEnd_;
            traceLine("match over: " + std::to_string(heardEnd_->winner) + " " + heardEnd_->best);
        }
        heardEnd_.reset();
        return;
    }
    heardEnd_.reset();
    std::string best = "-";
    readField("@TDMLevel.bestPlayer", best);
    auto opened = [](double value, double& last) {
        const bool now = value > 0 && value != last;
        last = value;
        return now;
    };
    int winner = 2;
    if (opened(copsWon, lastCopsWon_)) winner = 0;
    if (opened(robbersWon, lastRobbersWon_)) winner = 1;
    if (opened(timeOut, lastTimeOut_)) winner = -1;
    if (winner == 2) return;
    if (winner == -1 || best.empty()) best = "-";
    matchEnd_ = MatchSeen{winner, best};
    traceLine("match over: " + std::to_string(winner) + " " + best);
}

// A match's traffic as this player received it, from its start to its end, per wall second:
// every UDP datagram with its 28 bytes of IP and UDP, and those that carried stream updates.
void CrowdPlayer::watchTraffic() {
    if (!config_.report) return;
    const bool inMatch = manager_->matchStarted;
    if (inMatch && !trafficInMatch_) matchTraffic_ = trafficMark(world_->part<engine::Network>());
    if (!inMatch && trafficInMatch_) reportTraffic(false);
    trafficInMatch_ = inMatch;
}

TrafficMark trafficMark(const engine::Network& net) {
    return TrafficMark{std::chrono::steady_clock::now(), net.datagramBytesReceived(), net.datagramsReceived(),
                       net.counters().streamDatagramBytesReceived, net.counters().streamDatagramsReceived};
}

TrafficRates trafficRates(const TrafficMark& from, const TrafficMark& to) {
    TrafficRates r;
    r.seconds = std::chrono::duration<double>(to.at - from.at).count();
    if (r.seconds <= 0) return r;
    r.all = static_cast<double>((to.bytes - from.bytes) + 28 * (to.datagrams - from.datagrams)) / r.seconds;
    r.streams = static_cast<double>((to.streamBytes - from.streamBytes) + 28 * (to.streamDatagrams - from.streamDatagrams)) / r.seconds;
    return r;
}

// The report's line for the match that ended (or, when the run stops first, for the part of it
// that was played).
void CrowdPlayer::reportTraffic(bool unfinished) {
    if (!config_.report || !matchTraffic_) return;
    const TrafficRates rates = trafficRates(*matchTraffic_, trafficMark(world_->part<engine::Network>()));
    if (rates.seconds > 1) {
        const auto& counters = world_->part<engine::Network>().counters();
        std::ostringstream line;
        line.setf(std::ios::fixed);
        line.precision(1);
        line << "traffic match " << ++matchesReported_ << " player " << config_.number << " seconds " << rates.seconds
             << " received_bytes_per_second " << rates.all << " stream_bytes_per_second " << rates.streams
             << " largest_update " << counters.largestStreamPayload << " stream_updates " << counters.streamsReceived
             << (unfinished ? " unfinished 1" : "") << "\n";
        *config_.report << line.str() << std::flush;
    }
    matchTraffic_.reset();
}

void CrowdPlayer::stop() {
    if (trafficInMatch_) reportTraffic(true);
    trafficInMatch_ = false;
}

std::optional<MatchSeen> CrowdPlayer::takeMatchEnd() {
    auto m = matchEnd_;
    matchEnd_.reset();
    return m;
}

bool CrowdPlayer::gone(std::string& why) const {
    why = goneWhy_;
    return !goneWhy_.empty();
}

// ---- what the player does ----------------------------------------------------------------------------

void CrowdPlayer::frame() {
    auto& net = world_->part<engine::Network>();
    const int scene = world_->sceneIndex();
    switch (stage_) {
        case Stage::Menu:
            // The server's row in the browser, pressed.
            manager_->ConnectToServer(config_.serverAddress, config_.serverPort);
            stage_ = Stage::Joining;
            stageSince_ = now_;
            traceLine("connecting from " + config_.localAddress);
            break;
        case Stage::Joining:
            if (net.isClient()) wasConnected_ = true;
            if (scene >= kFirstTeamScene && scene <= kLastTeamScene && !world_->loadPending()) {
                stage_ = Stage::InScene;
                stageSince_ = now_;
                traceLine("in " + world_->sceneName());
            } else if (!net.active() && now_ - stageSince_ > 1) {
                goneWhy_ = wasConnected_ ? "lost the server" : "could not connect to the server";
            } else if (now_ - stageSince_ > 60) {
                goneWhy_ = "no team scene after 60 s (in " + world_->sceneName() + ")";
            }
            break;
        case Stage::InScene:
            if (!net.isClient()) {
                goneWhy_ = "lost the server";
                if (config_.trace)
                    for (const std::string& r : world_->log().records()) traceLine("log: " + r);
                break;
            }
            if (scene < kFirstTeamScene || scene > kLastTeamScene) {
                goneWhy_ = "the server sent it to " + world_->sceneName();
                break;
            }
            findOwnAvatar();
            countUsed();
            // The screen is read a few times a second, as a player glances at it.
            if (++screenFrames_ % 6 == 0) {
                watchResults();
                chooseSide();
            }
            watchTraffic();
            play();
            if (screenFrames_ % 6 == 3) maybeSendQuickMessage();
            break;
    }
    feedInput();
    world_->frame(kFrame);
    now_ += kFrame;
    releasePresses();
}

// Between matches the screen shows the two side buttons: a player with no side presses its own.
// The screen says which side it has chosen (currentTeam), and clears it when a match ends.
void CrowdPlayer::chooseSide() {
    const bool inMatch = manager_->matchStarted;
    if (wasInMatch_ && !inMatch) sideAsked_ = false;  // the match ended: every side is free again
    wasInMatch_ = inMatch;
    if (mine_) sideAsked_ = false;  // it has a side and plays; a later choice starts afresh
    if (mine_ || now_ - stageSince_ < 1) return;
    double current = 0;
    const bool screenKnowsSide = readNumber("@TDMLevel.currentTeam", current);
    if (screenKnowsSide && current != 0) return;
    if (screenKnowsSide) {
        if (now_ - sideAskedAt_ < 1.5) return;  // the answer takes a moment
        engine::Object* button = buttonFor("SelectTeam", std::to_string(preferredSide_));
        engine::Object* other = buttonFor("SelectTeam", std::to_string(3 - preferredSide_));
        // A press that did not take (a full side answers "This team is full!"): the other side.
        if (sideAsked_ && now_ - sideAskedAt_ < 5 && other) button = other, preferredSide_ = 3 - preferredSide_;
        if (button && press(*button)) {
            sideAskedAt_ = now_;
            sideAsked_ = true;
        }
        return;
    }
    // A screen without its side buttons: the choice goes to the server as those buttons send it.
    if (sideAsked_) return;
    manager_->team = preferredSide_ == 1 ? game::Teams::SWAT : game::Teams::ROBBER;
    auto& net = world_->part<engine::Network>();
    std::vector<engine::net::Value> args;
    args.emplace_back(net.me());
    args.emplace_back(std::int32_t{preferredSide_});
    if (manager_->nView) net.rpc(*manager_->nView, "SetPlayerTeam", engine::CallMode::Server, std::move(args));
    sideAsked_ = true;
    sideAskedAt_ = now_;
    traceLine(std::string("side ") + (preferredSide_ == 1 ? "SWAT" : "ROBBER"));
}

void CrowdPlayer::play() {
    vertical_ = horizontal_ = climb_ = 0;
    yawDelta_ = pitchDelta_ = 0;
    firing_ = false;
    game::MPPlayerSettings* mine = mine_;
    game::PlayerController* c = controller_;
    if (!mine || !c) {
        if (playing_) traceLine(mine ? "the avatar has no player controller" : "no avatar");
        if (flying_) traceLine("its drone went with its avatar");
        flying_ = false;
        playing_ = false;
        target_ = nullptr;
        goal_.reset();
        return;
    }
    const std::vector<Enemy> seen = enemies(*mine);
    if (!playing_ || now_ - lastPlayTrace_ > 3) {
        const engine::Vec3 p = c->transform().position();
        std::ostringstream m;
        m << (playing_ ? "at (" : "spawned at (") << p.x << " " << p.y << " " << p.z << "), health " << mine->currentHealth << ", "
          << seen.size() << " enemies, " << std::count_if(seen.begin(), seen.end(), [](const Enemy& e) { return e.visible; })
          << " in sight" << (firing_ ? ", firing" : "");
        if (c->hasWeapon()) m << ", ammo " << c->currentWeapon().currentAmmo;
        if (c->droneActive && c->droneController) {
            const engine::Vec3 d = c->droneController->transform().position();
            m << ", drone at (" << d.x << " " << d.y << " " << d.z << ") with ammo " << c->droneAmmo;
        }
        traceLine(m.str());
        lastPlayTrace_ = now_;
    }
    playing_ = true;
    if (flyDrone(seen)) return;
    const Enemy* pick = nullptr;
    for (const Enemy& e : seen)
        if (e.visible && (!pick || e.object == target_)) pick = &e;
    if (pick) {
        if (!throwAtGroup(seen)) fight(seen);
        return;
    }
    throwAim_.reset();
    target_ = nullptr;
    // Between fights a half-empty magazine is filled.
    if (c->hasWeapon()) {
        const auto& w = c->currentWeapon();
        if (w.currentAmmo < w.maxAmmo / 2 && w.fireRate < world_->time().time() - c->lastShot) pressReload_ = true;
    }
    if (!seen.empty()) walkTo(seen.front().object->transform.position());
    else roam();
}

bool CrowdPlayer::flyDrone(const std::vector<Enemy>& seen) {
    game::PlayerController* c = controller_;
    if (c->droneActive && !flying_) {
        ++dronesLaunched_;
        launchedAt_ = now_;
        droneCorners_.clear();
        traceLine("launched a drone");
    } else if (!c->droneActive && flying_) {
        const bool lost = c->droneController && c->droneController->health <= 0;
        traceLine(std::string(lost ? "lost its drone" : "recalled its drone") + " with " + std::to_string(c->droneAmmo) +
                  " shots left");
    }
    flying_ = c->droneActive;
    if (!flying_) {
        // A drone granted is launched at once (the button ignores a press while it has none).
        if (c->drone == 1 && !config_.holdFire) pressDrone_ = true;
        return false;
    }
    if (now_ - launchedAt_ > kDroneFlight || c->droneAmmo <= 0) {
        pressDrone_ = true;
        return true;
    }
    game::DroneController& d = *c->droneController;
    const engine::Vec3 at = d.transform().position();
    const std::uint32_t notOwn = engine::kAllLayers & ~(1u << game::DroneController::kOwnDroneLayer);
    auto& physics = world_->part<engine::PhysicsWorld>();
    if (!seen.empty()) {
        const Enemy& enemy = seen.front();
        const engine::Vec3 aim = enemy.aimPoint;
        // In the drone's own sight it is fired at from a few metres; otherwise the drone follows
        // the mesh's path to it, low enough for the doors.
        const engine::Vec3 toAim = aim - at;
        const auto view = physics.raycast(at, glm::normalize(toAim), glm::length(toAim) + 0.5f, notOwn);
        const bool inSight = view && view->object && within(view->object, *enemy.object);
        const float floor = c->transform().position().y;
        engine::Vec3 goal = aim;
        if (!inSight) {
            if (droneCorners_.empty() || now_ - dronePlannedAt_ > 2) {
                dronePlannedAt_ = now_;
                droneCorners_.clear();
                const engine::Vec3 below{at.x, floor, at.z};
                if (!world_->part<engine::NavMesh>().findPath(below, enemy.object->transform.position(), droneCorners_))
                    droneCorners_.clear();
                droneNext_ = droneCorners_.size() > 1 ? 1 : 0;
            }
            while (droneNext_ + 1 < droneCorners_.size() && flatDistance(at, droneCorners_[droneNext_]) < 1) ++droneNext_;
            if (droneNext_ < droneCorners_.size()) goal = droneCorners_[droneNext_];
        }
        // The drone flies along its -z; the mouse turns it (2 degrees a frame at most).
        engine::Vec3 to = goal - at;
        to.y = 0;
        const float away = glm::length(to);
        if (away > 1e-3f) {
            const float want = std::atan2(to.x, to.z) * 180 / kPi;
            const float heading = d.transform().eulerAngles().y + 180;
            yawDelta_ = std::remainder(want - heading, 360.0f);
        }
        const float keep = inSight ? kDroneRange : 0.5f;
        vertical_ = std::fabs(yawDelta_) > 45 ? 0.0f : away > keep ? 1.0f : away < keep - 2 ? -1.0f : 0.0f;
        // The follow camera looks past the drone a little downward: in sight, the drone holds
        // the height where that line meets the enemy's chest.
        float height = floor + kDroneCruise;
        if (inSight && c->droneCamera) {
            const engine::Vec3 f = c->droneCamera->transform.forward();
            const float fall = -f.y / std::max(glm::length(engine::Vec3{f.x, 0, f.z}), 0.1f);
            height = aim.y + fall * away;
        }
        climb_ = height > at.y + 0.3f ? 1.0f : height < at.y - 0.3f ? -1.0f : 0.0f;
    }
    if (c->droneCamera && !config_.holdFire) {
        const engine::Transform& eye = c->droneCamera->transform;
        const auto hit = physics.raycast(eye.position(), eye.forward(), kSight, notOwn);
        for (const Enemy& e : seen)
            if (hit && hit->object && within(hit->object, *e.object)) firing_ = true;
    }
    return true;
}

void CrowdPlayer::fight(const std::vector<Enemy>& seen) {
    game::PlayerController* c = controller_;
    const Enemy* pick = nullptr;
    for (const Enemy& e : seen)
        if (e.visible && (!pick || e.object == target_ || (pick->object != target_ && e.distance < pick->distance))) pick = &e;
    if (!pick) return;
    if (pick->object != target_) targetSince_ = now_;
    target_ = pick->object;
    aimAt(pick->aimPoint);
    // Far ones are walked at while aiming; near ones are shot standing.
    if (pick->distance > kStandAndFight) {
        const engine::Vec3 f = c->transform().position();
        engine::Vec3 dir = pick->object->transform.position() - f;
        dir.y = 0;
        if (glm::length(dir) > 1e-3f) dir = glm::normalize(dir);
        const float yaw = (c->rotationY + yawDelta_) * kPi / 180;
        const engine::Vec3 fwd{std::sin(yaw), 0, std::cos(yaw)}, right{std::cos(yaw), 0, -std::sin(yaw)};
        vertical_ = glm::dot(dir, fwd);
        horizontal_ = glm::dot(dir, right);
    }
    checkAt_ = now_;
    checkPosition_ = c->transform().position();
    // The trigger is held while the crosshair is on the enemy.
    if (c->playerCamera && c->hasWeapon()) {
        const engine::Transform& cam = c->playerCamera->transform;
        const auto hit = world_->part<engine::PhysicsWorld>().raycast(cam.position(), cam.forward(), kSight + 10);
        firing_ = !config_.holdFire && hit && hit->object && within(hit->object, *pick->object);
        if (c->currentWeapon().currentAmmo <= 0) {
            firing_ = false;
            pressReload_ = true;
        }
    }
}

bool CrowdPlayer::throwAtGroup(const std::vector<Enemy>& seen) {
    game::PlayerController* c = controller_;
    if (config_.holdFire || (c->grenade != 1 && c->stun != 1) || now_ - lastThrowAt_ < kThrowEvery) {
        throwAim_.reset();
        return false;
    }
    // The pair: an enemy in sight within a throw, and another one close to him.
    std::optional<engine::Vec3> group;
    for (const Enemy& e : seen) {
        if (!e.visible || e.distance < kThrowNearest || e.distance > kThrowFarthest) continue;
        const engine::Vec3 at = e.object->transform.position();
        for (const Enemy& other : seen) {
            const engine::Vec3 there = other.object->transform.position();
            if (other.object != e.object && engine::distance(at, there) < kGroupSpan) {
                group = (at + there) * 0.5f;
                break;
            }
        }
        if (group) break;
    }
    if (!group) {
        throwAim_.reset();
        return false;
    }
    if (!throwAim_) throwAimSince_ = now_;
    throwAim_ = *group;
    // Turned toward them, with the pitch that makes a throw from the waist land at their feet.
    const engine::Vec3 from = c->transform().position();
    const engine::Vec3 d = *group - from;
    const float range = std::max(1.0f, std::hypot(d.x, d.z));
    const float drop = kThrowHeight + d.y;
    const float pitch = std::clamp(degrees((kGravity * range * range / (2 * kThrowSpeed * kThrowSpeed) - drop) / range), -20.0f, 20.0f);
    yawDelta_ = wrap180(degrees(std::atan2(d.x, d.z)) - c->rotationY);
    pitchDelta_ = pitch - c->rotationX;
    // The key goes down once the look is on them (or after a moment of trying).
    if ((std::fabs(yawDelta_) > 3 || std::fabs(pitchDelta_) > 3) && now_ - throwAimSince_ < 1) return true;
    throwKey_ = c->grenade == 1 ? "Grenade" : "Stun";
    lastThrowAt_ = now_;
    throwAim_.reset();
    traceLine(std::string("throws a ") + (c->grenade == 1 ? "grenade" : "stun grenade") + " at a group " +
              std::to_string(static_cast<int>(range)) + " m away");
    return true;
}

// The throw shows in the controller's count of grenades held (one of each a life).
void CrowdPlayer::countUsed() {
    if (controller_ != countedController_) {
        countedController_ = controller_;
        heldGrenade_ = controller_ ? controller_->grenade : 0;
        heldStun_ = controller_ ? controller_->stun : 0;
        return;
    }
    if (!controller_) return;
    grenadesThrown_ += (heldGrenade_ > controller_->grenade) + (heldStun_ > controller_->stun);
    heldGrenade_ = controller_->grenade;
    heldStun_ = controller_->stun;
}

bool CrowdPlayer::walkTo(engine::Vec3 goal) {
    game::PlayerController* c = controller_;
    const engine::Vec3 f = c->transform().position();
    if (flatDistance(f, goal) <= 1.5f) {
        corners_.clear();
        return true;
    }
    const bool goalMoved = !goal_ || flatDistance(*goal_, goal) > 2;
    if (goalMoved || corners_.empty() || now_ - plannedAt_ > 2.5) {
        goal_ = goal;
        plannedAt_ = now_;
        corners_.clear();
        if (!world_->part<engine::NavMesh>().findPath(f, goal, corners_) || corners_.empty()) corners_ = {f, goal};
        next_ = corners_.size() > 1 ? 1 : 0;
    }
    while (next_ + 1 < corners_.size() && flatDistance(f, corners_[next_]) < 0.45f) ++next_;
    const engine::Vec3 corner = corners_[next_];
    if (next_ + 1 == corners_.size() && flatDistance(f, corner) < 0.45f) return true;
    engine::Vec3 dir = corner - f;
    dir.y = 0;
    if (glm::length(dir) > 1e-4f) dir = glm::normalize(dir);
    // Stuck against something: plan again and sidestep for a moment.
    if (now_ - checkAt_ > 1.2) {
        if (flatDistance(f, checkPosition_) < 0.35f) {
            plannedAt_ = -100;
            unstickUntil_ = now_ + 0.6;
            unstickSide_ = -unstickSide_;
        }
        checkPosition_ = f;
        checkAt_ = now_;
    }
    lookAlong(dir);
    if (now_ < unstickUntil_) {
        horizontal_ = unstickSide_;
        vertical_ = -0.5f;
        return false;
    }
    vertical_ = std::fabs(yawDelta_) < 50 ? 1.0f : 0.0f;
    return false;
}

// With no enemy on the map (all dead, or none spawned yet) a player walks about the mesh.
void CrowdPlayer::roam() {
    game::PlayerController* c = controller_;
    const engine::Vec3 f = c->transform().position();
    if (!roamGoal_ || now_ - roamSince_ > 15 || flatDistance(f, *roamGoal_) < 2) {
        std::uniform_real_distribution<float> offset(-15, 15);
        const engine::Vec3 wish = f + engine::Vec3{offset(random_), 0, offset(random_)};
        auto hit = world_->part<engine::NavMesh>().samplePosition(wish, 5);
        roamGoal_ = hit ? hit->position : f;
        roamSince_ = now_;
    }
    walkTo(*roamGoal_);
}

void CrowdPlayer::aimAt(engine::Vec3 point) {
    game::PlayerController* c = controller_;
    const engine::Vec3 d = point - eye();
    const float yaw = degrees(std::atan2(d.x, d.z));
    const float pitch = std::clamp(degrees(std::atan2(d.y, std::hypot(d.x, d.z))), -60.0f, 60.0f);
    yawDelta_ = wrap180(yaw - c->rotationY);
    pitchDelta_ = pitch - c->rotationX;
}

void CrowdPlayer::lookAlong(engine::Vec3 direction) {
    game::PlayerController* c = controller_;
    if (std::hypot(direction.x, direction.z) < 1e-4f) return;
    yawDelta_ = wrap180(degrees(std::atan2(direction.x, direction.z)) - c->rotationY);
    pitchDelta_ = -3 - c->rotationX;
}

// Now and then, waiting at the screen between matches, one of the three quick messages: the
// chat icon's touch area opens the chat input with its quick-message buttons, then one of them.
void CrowdPlayer::maybeSendQuickMessage() {
    auto& input = world_->part<engine::Input>();
    if (chatTouched_) {
        input.touchUp(kChatFinger);
        chatTouched_ = false;
    }
    if (now_ < nextQuickMessage_ || mine_) return;
    double panel = 0;
    if (!readNumber("@TDMLevel.showMainPanel", panel)) {
        std::string shown;
        if (!readField("@TDMLevel.showMainPanel", shown) || shown != "true") return;
    }
    const int which = std::uniform_int_distribution<int>(1, 3)(random_);
    engine::Object* button = buttonFor("SendFastMessageToServer", std::to_string(which));
    if (!button) button = buttonFor("SendFastMessageToServer", "");
    if (button) {
        press(*button);
        nextQuickMessage_ = now_ + std::uniform_real_distribution<double>(40, 120)(random_);
        return;
    }
    if (now_ - quickTouchAt_ < 2.5) return;  // the chat icon takes one touch every 2 s
    auto* profile = world_->findComponent<game::PlayerSettings>();
    const float s = (profile ? profile->GUIResolution : 0.5f) * 128;
    const float h = static_cast<float>(world_->app().screenHeight);
    input.touchDown(kChatFinger, engine::Vec2{s + 20 + s / 2, h - 10 - s / 2});
    chatTouched_ = true;
    quickTouchAt_ = now_;
    // A chat that does not open leaves the messages for later.
    if (++quickTouches_ % 3 == 0) nextQuickMessage_ = now_ + 60;
}

// ---- input ---------------------------------------------------------------------------------------------

void CrowdPlayer::holdAxisKeys(float value, int& held, const char* negative, const char* positive) {
    pilot::holdAxisKeys(world_->part<engine::Input>(), value, held, negative, positive);
}

void CrowdPlayer::feedInput() {
    auto& input = world_->part<engine::Input>();
    holdAxisKeys(vertical_, verticalKeys_, "s", "w");
    holdAxisKeys(horizontal_, horizontalKeys_, "a", "d");
    holdAxisKeys(climb_, climbKeys_, "DroneDown", "DroneUp");
    const float dt = static_cast<float>(kFrame) * world_->time().timeScale;
    const int dx = mouse_.pixels(yawDelta_, dt), dy = mouse_.pixels(pitchDelta_, dt);
    mousePosition_ += engine::Vec2{static_cast<float>(dx), static_cast<float>(dy)};
    input.mouseMove(mousePosition_);
    pilot::holdKey(input, firing_, mouseHeld_, "mouse 0");
    if (pressReload_) input.pressKey("Reload");
    if (pressDrone_) input.pressKey("Drone");
    if (throwKey_) input.pressKey(throwKey_);
}

void CrowdPlayer::releasePresses() {
    if (pressReload_) world_->part<engine::Input>().releaseKey("Reload");
    if (pressDrone_) world_->part<engine::Input>().releaseKey("Drone");
    pressReload_ = pressDrone_ = false;
    if (throwKey_) world_->part<engine::Input>().releaseKey(throwKey_);
    throwKey_ = nullptr;
}

}  // namespace crowd
