/*
 * Drives a running world one fixed frame at a time, first through the main menu and then through a
 * mission script, while shooting at bots of other teams. startMission has to succeed before play,
 * since it fills in the player, panels and steps the rest reads. Each frame of play observes,
 * decides, feeds input and advances the world. The deciding code leaves wishes such as vertical_,
 * yawDelta_, firing_ and pressButton_, which feedInput turns into keys and mouse movement. Wishes
 * last one frame; the walk, the target and the step's progress carry over.
 */
#include "tools/pilot/pilot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <sstream>

#include "engine/console/console.h"
#include "engine/core/reflection.h"
#include "engine/gui/gui.h"
#include "engine/input/input.h"
#include "engine/navigation/navigation.h"
#include "engine/physics/physics_world.h"
#include "engine/ui/widgets.h"
#include "engine/ui/world_canvas.h"
#include "game/bots/ai.h"
#include "game/core/player_settings.h"
#include "game/frontend/main_menu.h"
#include "game/missions/mission_frame.h"
#include "game/player/hud.h"
#include "game/player/player_controller.h"
#include "game/player/player_stats.h"
#include "tools/pilot/hand.h"

namespace pilot {

namespace {

// Handed to every world_.frame call here, and used again in feedInput to turn degrees into pixels;
// the two have to agree or the aim over- or undershoots.
constexpr double kFrame = 1.0 / 60.0;
constexpr float kChest = 1.2f, kHead = 1.6f;  // above a bot's feet
constexpr float kSight = 90;                  // metres the pilot looks for hostiles
// fight lowers this to the weapon's useful range when that is shorter.
constexpr float kStandAndFight = 20;          // nearer than this, stop walking to shoot
constexpr float kUseReach = game::PlayerController::kUseReach - 0.5f;  // a little inside the game's reach

// A ray often hits a child of the bot, so this climbs from the object hit to the nearest one that
// carries an AI. Null when o is null or nothing above it is a bot.
game::AI* botOf(engine::Object* o) {
    for (; o; o = o->parent())
        if (auto* ai = o->getComponent<game::AI>()) return ai;
    return nullptr;
}

// The switch has no default, so a compiler can warn when a new kind lacks a name; the "?" covers a
// value outside the enum.
const char* stepName(Step::Kind k) {
    switch (k) {
        case Step::Kind::Skip: return "skip";
        case Step::Kind::Goto: return "goto";
        case Step::Kind::Stay: return "stay";
        case Step::Kind::Wait: return "wait";
        case Step::Kind::Press: return "press";
        case Step::Kind::Click: return "click";
        case Step::Kind::Tap: return "tap";
        case Step::Kind::Hunt: return "hunt";
    }
    return "?";
}

}  // namespace

// Turns an angle still to go into whole mouse pixels for one frame, keeping its sign. With gain
// 0.5, a cap of 10 degrees and 0.1 degrees per pixel, an error of 30 is scaled to 15, capped to 10
// and becomes 100 pixels. An error under half a pixel rounds to 0, so the view comes to rest.
int MouseAim::pixels(float error, float dt, float maxDegrees, float gain) const {
    const float perPixel = degreesPerPixel(dt);
    // Guards the division below, and catches NaN as well as zero and negative values.
    if (!(perPixel > 0)) return 0;
    // A big error is closed in a few frames, the last degrees at once, as a hand settles.
    float want = std::fabs(error) < 2 ? error : error * gain;
    want = std::clamp(want, -maxDegrees, maxDegrees);
    return static_cast<int>(std::lround(want / perPixel));
}

Pilot::Pilot(engine::World& world, Options options, Script script, std::ostream& trace)
    : world_(world), options_(std::move(options)), script_(std::move(script)), trace_(trace) {}

Pilot::~Pilot() = default;

// Formats in a stream of its own so the caller's stream keeps its settings. The time shown is the
// one observe last stored, not a fresh reading. The flush keeps the last lines readable if the run
// dies.
void Pilot::traceLine(const std::string& line) {
    if (!options_.trace) return;
    std::ostringstream s;
    s.setf(std::ios::fixed);
    s.precision(2);
    s << "[" << now_ << "] " << line << "\n";
    trace_ << s.str() << std::flush;
}

void Pilot::frames(int n) {
    for (int i = 0; i < n; ++i) world_.frame(kFrame);
}

// Tests before each frame and once more after the last, so a condition met by the final frame
// still counts. 30 seconds is about 1800 frames.
bool Pilot::waitFor(const std::function<bool()>& done, double seconds) {
    for (int i = 0; i < static_cast<int>(seconds / kFrame); ++i) {
        if (done()) return true;
        world_.frame(kFrame);
    }
    return done();
}

// Uses a console made for this one command, so that its error text can be caught and handed back.
// The trailing newlines are cut because main adds its own.
bool Pilot::click(const std::string& path, std::string& error) {
    std::ostringstream out, err;
    engine::Console console(world_, out, err);
    if (console.execute("click " + path)) return true;
    error = "the menu: " + err.str();
    while (!error.empty() && error.back() == '\n') error.pop_back();
    return false;
}

// ---- the menu --------------------------------------------------------------------------------------

bool Pilot::startMission(std::string& error) {
    // Nothing is pressed here: the first scene has to move on to the menu by itself within 30
    // seconds of frames. A load error, if there is one, is added to the message.
    if (!waitFor([&] { return world_.sceneName() == "MainMenu"; }, 30))
        return error = "the boot stopped in scene " + world_.sceneName() +
                       (world_.lastLoadError().empty() ? "" : ": " + world_.lastLoadError()), false;
    frames(60);  // the main page slides in
    // A first run's notice holds the pointer until it is accepted.
    if (engine::Object* notice = world_.findByPath("/PlayerSettings/CookieLaw"); notice && notice->activeInHierarchy())
        if (!click("/PlayerSettings/CookieLaw/Accept", error)) return false;
    auto* menu = world_.findComponent<game::MainMenu>();
    // Used again after the mission scene has loaded, so the profile object has to outlive the menu
    // scene.
    profile_ = world_.findComponent<game::PlayerSettings>();
    if (!menu || !profile_) return error = "the main menu has no MainMenu or no profile", false;

    // The mission screen slides in after its clip.
    if (!click("/Canvas/Main/Play", error)) return false;
    frames(60);
    // Counts on the screen opening at mission 1: mission 4 takes three presses of Next. The check
    // on menu->mission below catches a screen that opened elsewhere.
    for (int i = 1; i < options_.mission; ++i)
        if (!click("/Canvas/Missions/Next", error)) return false;
    if (menu->mission != options_.mission)
        return error = "the mission screen shows mission " + std::to_string(menu->mission) + ", not " +
                       std::to_string(options_.mission), false;
    // A locked mission is unlocked as a player does: the reward video behind the unlock button.
    for (int tries = 0; tries < 8 && !menu->MissionUnlocked(); ++tries) {
        if (!click("/Canvas/Missions/Unlock", error)) return false;
        // Gives the unlock time to take effect before MissionUnlocked is asked again.
        frames(2);
    }
    if (!menu->MissionUnlocked()) return error = "mission " + std::to_string(options_.mission) + " stays locked", false;
    // Indexed by difficulty - 1, so options_.difficulty has to be 1 to 3, which main's argument
    // parsing ensures.
    static const char* const difficulty[] = {"Easy", "Normal", "Hard"};
    if (!click(std::string("/Canvas/Missions/") + difficulty[options_.difficulty - 1], error)) return false;
    if (!click(options_.side == "cop" ? "/Canvas/Missions/Cop" : "/Canvas/Missions/Robber", error)) return false;
    // A click that succeeded only shows that the button was there; the profile shows whether the
    // choice was taken.
    if (profile_->difficulty != options_.difficulty)
        return error = "the menu set difficulty " + std::to_string(profile_->difficulty), false;
    if (!click("/Canvas/Missions/StartButton", error)) return false;
    const std::string scene = missionScene(options_.mission);
    if (!waitFor([&] { return world_.sceneName() == scene; }, 10))
        return error = "the start button did not load \"" + scene + "\" (the scene is " + world_.sceneName() + ")" +
                       (world_.lastLoadError().empty() ? "" : ": " + world_.lastLoadError()), false;
    // Zero point for all times in the trace, the result and the time limit. Taken before the
    // scene's first full frame is run below, so the intro counts too.
    missionStart_ = world_.time().timeExact();
    const game::Teams team = options_.side == "cop" ? game::Teams::SWAT : game::Teams::ROBBER;
    if (profile_->team != team) return error = "the menu chose the other side", false;
    frames(1);  // the scene's behaviours start
    controller_ = world_.findComponent<game::PlayerController>();
    stats_ = world_.findComponent<game::PlayerStats>();
    hud_ = world_.findComponent<game::HUD>();
    if (!controller_ || !stats_ || !hud_) return error = "the mission scene has no player, health or overlay", false;
    if (controller_->mobileVersion) return error = "the player has the touch controls; the pilot plays with keys and mouse", false;
    auto& input = world_.part<engine::Input>();
    const auto& axes = input.mapping().axes;
    // The Mouse X sensitivity serves for both turning and tilting, since feedInput uses one
    // MouseAim for the two. If the axis is missing, the value mouse_ began with stays.
    if (auto it = axes.find("Mouse X"); it != axes.end()) mouse_.axisSensitivity = it->second.sensitivity;
    // The hand goes to the mouse before the player has control: that first touch moves nothing.
    input.mouseMove(mouse_position_);
    frames(1);
    mouse_.lookSensitivity = profile_->lookSensitivity;
    passedPanel_ = world_.findByPath("/Canvas/MissionPassed");
    gameOverPanel_ = world_.findByPath("/Canvas/GameOver");
    // The paths above are a fallback: where the overlay refers to a panel of its own, that is the
    // one watched.
    if (hud_->missionPassedPanel) passedPanel_ = hud_->missionPassedPanel.get();
    if (hud_->gameOverPanel) gameOverPanel_ = hud_->gameOverPanel.get();
    if (!passedPanel_ || !gameOverPanel_) return error = "the mission scene has no mission-passed or game-over panel", false;
    console_ = std::make_unique<engine::Console>(world_, trace_, trace_);
    // Needs the mission scene loaded, because it looks up the script's objects in it.
    if (!resolveScript(error)) return false;
    // Later choices win. A losing run without losing steps plays the winning ones, but runStep
    // then keeps it from firing. Partner steps replace either list and have no fallback. steps_
    // points into script_, so those lists must not change during play.
    steps_ = &script_.steps;
    if (options_.lose && !script_.loseSteps.empty()) steps_ = &script_.loseSteps;
    if (options_.byPartner) {
        if (script_.partnerSteps.empty()) return error = script_.file + " has no \"losePartner\" steps", false;
        steps_ = &script_.partnerSteps;
    }
    return true;
}

// ---- what the pilot sees ---------------------------------------------------------------------------

engine::Vec3 Pilot::at(const Spot& spot) const {
    // A box gives its centre at the player's own height, since it has bounds in x and z only. A
    // path is looked up on every call, so a moving object is followed; if it has gone, the spot's
    // fixed point stands in.
    if (!spot.box.empty()) {
        const engine::Vec3 c = script_.boxes.at(spot.box).centre();
        return {c.x, feet().y, c.z};
    }
    if (spot.path.empty()) return spot.point;
    engine::Object* o = world_.findByPath(spot.path);
    return o ? o->transform.position() : spot.point;
}

// Looks up everything the script names at the start, so a misspelt path fails here and not minutes
// into the mission. It also fills in the bounds of boxes given by two marks.
bool Pilot::resolveScript(std::string& error) {
    // Writes the message itself, so callers need only return false when it yields null.
    auto object = [&](const std::string& path) -> engine::Object* {
        engine::Object* o = world_.findByPath(path);
        if (!o) error = script_.file + ": the mission scene has no object " + path;
        return o;
    };
    for (auto& [name, box] : script_.boxes) {
        if (box.fromMark.empty()) continue;
        engine::Object *a = object(box.fromMark), *b = object(box.toMark);
        if (!a || !b) return false;
        const engine::Vec3 p = a->transform.position(), q = b->transform.position();
        // Taking min and max lets the marks be any two opposite corners. Marks at x 10 and 2 with
        // an inset of 0.5 give 2.5 to 9.5.
        box.minX = std::min(p.x, q.x) + box.inset;
        box.maxX = std::max(p.x, q.x) - box.inset;
        box.minZ = std::min(p.z, q.z) + box.inset;
        box.maxZ = std::max(p.z, q.z) - box.inset;
        // An inset larger than half the side turns the bounds round: marks 1 m apart with an inset
        // of 0.6 give 0.6 to 0.4, which could hold nobody.
        if (box.minX > box.maxX || box.minZ > box.maxZ) return error = script_.file + ": box " + name + " is inset to nothing", false;
    }
    // A std::function because it calls itself for nested conditions, which a plain lambda held in
    // auto cannot do by name.
    std::function<bool(const Condition&)> check = [&](const Condition& c) {
        if (c.kind == Condition::Kind::Near && !c.spot.path.empty() && !object(c.spot.path)) return false;
        for (auto& k : c.children)
            if (!check(k)) return false;
        return true;
    };
    // All three lists are checked, including those this run will not play, so any run of a script
    // shows a broken path in it.
    for (const auto* list : {&script_.steps, &script_.loseSteps, &script_.partnerSteps}) {
        for (const Step& s : *list) {
            if (s.to && !s.to->path.empty() && !object(s.to->path)) return false;
            if (s.until && !check(*s.until)) return false;
        }
    }
    return true;
}

// Runs first in each frame of play, because now_ is the clock that steps, walking and fighting
// measure by. The rest follows the mission's event number and the kills, and writes a trace line
// only when one changes.
void Pilot::observe() {
    now_ = world_.time().timeExact() - missionStart_;
    if (!mission_) {
        // Searched again each frame until an enabled mission controller turns up; from then on
        // that one is kept.
        for (auto& o : world_.objects()) {
            if (o->isDestroyed()) continue;
            for (auto& c : o->components())
                if (auto* m = dynamic_cast<game::MissionFrame*>(c.get()); m && m->enabled()) mission_ = m;
            if (mission_) break;
        }
        if (mission_) traceLine("controller " + mission_->type().name());
    }
    if (mission_ && mission_->currentEvent != lastEvent_) {
        lastEvent_ = mission_->currentEvent;
        traceLine("event " + std::to_string(lastEvent_));
    }
    if (stats_ && stats_->kills != lastKills_) {
        lastKills_ = stats_->kills;
        std::ostringstream s;
        s << "kills " << lastKills_ << ", health " << stats_->health;
        traceLine(s.str());
    }
}

// Goes by the panel on the screen, as a player would. The passed panel is asked first, so it wins
// if both are up. outcome is written only when the result is true.
bool Pilot::missionOver(Outcome& outcome) const {
    if (passedPanel_ && passedPanel_->activeInHierarchy()) return outcome = Outcome::Won, true;
    if (gameOverPanel_ && gameOverPanel_->activeInHierarchy()) return outcome = Outcome::Lost, true;
    return false;
}

engine::Vec3 Pilot::feet() const { return controller_->transform().position(); }

// Without a camera, eye height is taken as 1.6 m above the feet.
engine::Vec3 Pilot::eye() const {
    if (controller_->playerCamera) return controller_->playerCamera->transform.position();
    return feet() + engine::Vec3{0, 1.6f, 0};
}

// Null when there is no player, no team mate or one that is not an AI, so callers have to check.
game::AI* Pilot::ally() const { return controller_ ? dynamic_cast<game::AI*>(controller_->teamAI.get()) : nullptr; }

// Living, active bots of any other team, nearest first, each with whether it can be seen and where
// to aim. The list is refilled in place on the first call of a new frame, so neither the reference
// nor the pointers in it should be kept beyond the current one.
const std::vector<Pilot::Bot>& Pilot::hostiles() {
    // Once a frame: the fight, the hunt and the conditions all ask.
    if (seenFrame_ == world_.time().frameCount()) return seen_;
    seenFrame_ = world_.time().frameCount();
    std::vector<Bot>& out = seen_;
    out.clear();
    const game::Teams team = profile_->team;
    const engine::Vec3 e = eye();
    for (auto& o : world_.objects()) {
        if (o->isDestroyed() || !o->activeInHierarchy()) continue;
        auto* ai = o->getComponent<game::AI>();
        if (!ai || !ai->enabled() || ai->Team == team || !(ai->health > 0)) continue;
        // distance is measured on the ground from the feet, while the sight limit below uses the
        // straight line from the eye.
        Bot b{ai, o.get(), flatDistance(o->transform.position(), feet()), false, {}};
        const engine::Vec3 base = o->transform.position();
        // Sight rays are cast only within 90 m. A bot further off stays in the list as unseen, so
        // it still counts as left and can still be hunted.
        if (glm::length(base - e) < kSight)
            if (const auto p = seenPoint(world_.part<engine::PhysicsWorld>(), e, base, *o, kChest, kHead, 0.6f)) {
                b.visible = true;
                b.aimPoint = *p;
            }
        out.push_back(b);
    }
    std::sort(out.begin(), out.end(), [](const Bot& a, const Bot& b) { return a.distance < b.distance; });
    return out;
}

// A path that begins with a dot is a field of the script's controller: with controller "Frame",
// ".count" becomes "@Frame.count". path must not be empty, as its first character is read. False
// means the path did not resolve, and out is then untouched.
bool Pilot::readField(const std::string& path, std::string& out) const {
    const std::string full = path.front() == '.' ? "@" + script_.controller + path : path;
    engine::Place place;
    std::string error;
    if (!console_->resolve(full, place, error)) return false;
    out = place.type->toText(place.ptr);
    return true;
}

// Looks in both button systems: the scene's button objects first, then the buttons in the GUI's
// draw list, which may match by text or by picture name.
bool Pilot::buttonShown(const std::string& label) const {
    if (worldButton(label, false)) return true;
    for (const auto& c : world_.part<engine::Gui>().drawList())
        if (c.kind == engine::DrawCommand::Kind::Button && (c.text == label || c.picture == label)) return true;
    return false;
}

// A label that starts with a slash is an object path, anything else the exact text on the button.
// With nearest false the first match will do, which is enough to know that one is shown. label
// must not be empty.
engine::Object* Pilot::worldButton(const std::string& label, bool nearest) const {
    if (label.front() == '/') {
        engine::Object* o = world_.findByPath(label);
        return o && !o->isDestroyed() && o->activeInHierarchy() && o->getComponent<engine::Button>() ? o : nullptr;
    }
    engine::Object* best = nullptr;
    float bestDistance = 1e30f;
    for (auto& o : world_.objects()) {
        if (o->isDestroyed() || !o->activeInHierarchy()) continue;
        auto* b = o->getComponent<engine::Button>();
        if (!b || !b->interactable) continue;
        const engine::Label* l = o->getComponent<engine::Label>();
        // The text may sit on the button itself or on a child of it.
        if (!l) l = o->getComponentInChildren<engine::Label>();
        if (!l || l->text != label) continue;
        if (!nearest) return o.get();
        const float d = flatDistance(o->transform.position(), feet());
        if (d < bestDistance) bestDistance = d, best = o.get();
    }
    return best;
}

bool Pilot::test(const Condition& c) { return holds(c, *this); }

bool Pilot::playerIn(const std::string& box) const { return script_.boxes.at(box).contains(feet()); }
float Pilot::distanceTo(const Spot& spot) const { return flatDistance(at(spot), feet()); }
bool Pilot::allyIn(const std::string& box) const {
    game::AI* a = ally();
    // A hidden ally is in no box, wherever its position lies.
    return a && a->object().activeInHierarchy() && script_.boxes.at(box).contains(a->transform().position());
}
bool Pilot::allyNear(float within) const {
    game::AI* a = ally();
    return a && flatDistance(a->transform().position(), feet()) <= within;
}
// Includes hostiles out of sight, so it reaches 0 only when no living, active one is left.
std::size_t Pilot::hostileCount() { return hostiles().size(); }
double Pilot::stepSeconds() const { return now_ - stepStarted_; }

// ---- moving and looking ----------------------------------------------------------------------------

void Pilot::standStill() {
    vertical_ = horizontal_ = 0;
}

// Sets the wish only. feedInput limits how far the view turns in a frame, so a large turn needs
// this call again on the following frames. A later call in the same frame replaces the earlier
// one, which is how fight takes the view over from walkTo.
void Pilot::aimAt(engine::Vec3 point) {
    const Turn t = turnToward(eye(), point, controller_->rotationY, controller_->rotationX);
    yawDelta_ = t.yaw;
    pitchDelta_ = t.pitch;
}

void Pilot::lookAlong(engine::Vec3 direction) {
    // A direction with no ground part leaves the turn as it was.
    if (const auto t = turnAlong(direction, controller_->rotationY, controller_->rotationX)) {
        yawDelta_ = t->yaw;
        pitchDelta_ = t->pitch;
    }
}

// To be called each frame until it returns true, which means within reach of the goal or as near
// as the path goes. It moves nothing itself but sets the view, the stick and moveDir_; on true it
// leaves them alone, so the player stops.
bool Pilot::walkTo(engine::Vec3 goal, float within) {
    const engine::Vec3 f = feet();
    if (flatDistance(f, goal) <= within) {
        walk_.corners.clear();
        return true;
    }
    // A goal that drifts by up to 0.75 m keeps its path, so following a slowly moving bot does not
    // plan anew every frame. The plan is still renewed after 2.5 seconds.
    const bool goalMoved = !walk_.goal || flatDistance(*walk_.goal, goal) > 0.75f;
    if (goalMoved || walk_.corners.empty() || now_ - walk_.plannedAt > 2.5) {
        walk_.goal = goal;
        walk_.plannedAt = now_;
        walk_.corners.clear();
        if (!world_.part<engine::NavMesh>().findPath(f, goal, walk_.corners) || walk_.corners.empty())
            walk_.corners = {f, goal};  // no mesh here: straight at it
        // The first corner of a longer path is where the player stands, so walking starts toward
        // the second. The straight fallback above has the same shape.
        walk_.next = walk_.corners.size() > 1 ? 1 : 0;
        // Reported for a new goal only, or each timed replan would repeat the line.
        if (goalMoved && flatDistance(walk_.corners.back(), goal) > within + 0.5f) {
            std::ostringstream m;
            const engine::Vec3 e = walk_.corners.back();
            m << "no way to (" << goal.x << " " << goal.y << " " << goal.z << "): the mesh ends at (" << e.x << " " << e.y
              << " " << e.z << ")";
            traceLine(m.str());
        }
        // Only a new goal restarts the stuck check. Restarting it on timed replans as well would
        // give a player caught on something more time before it is noticed.
        if (goalMoved) walk_.checkPosition = f, walk_.checkAt = now_;
    }
    while (walk_.next + 1 < walk_.corners.size() && flatDistance(f, walk_.corners[walk_.next]) < 0.45f) ++walk_.next;
    const engine::Vec3 corner = walk_.corners[walk_.next];
    // The mesh's nearest reachable point may stop short of the goal: there is as close as it goes.
    if (walk_.next + 1 == walk_.corners.size() && flatDistance(f, corner) < 0.45f) return true;

    // Flattened to the ground so that a corner higher or lower does not shorten the step. The
    // length test avoids dividing by zero right on the corner.
    engine::Vec3 dir = corner - f;
    dir.y = 0;
    const float len = glm::length(dir);
    if (len > 1e-4f) dir /= len;

    // Stuck against something: plan again, then sidestep for a moment.
    if (now_ - walk_.checkAt > 1.2) {
        // Compares with the place noted at least 1.2 seconds ago: under 0.35 m of progress in that
        // time counts as stuck.
        if (flatDistance(f, walk_.checkPosition) < 0.35f) {
            // Makes the plan look old, so the next call plans again: at 10 seconds its age reads
            // 110, well over 2.5.
            walk_.plannedAt = -100;
            walk_.unstickUntil = now_ + 0.6;
            // Changes side each time, so if one way round does not help, the next try takes the
            // other.
            walk_.unstickSide = -walk_.unstickSide;
            std::ostringstream m;
            m << "stuck at (" << f.x << " " << f.y << " " << f.z << ") on the way to (" << goal.x << " " << goal.y << " "
              << goal.z << "), corner " << walk_.next << "/" << walk_.corners.size() << " (" << corner.x << " " << corner.y
              << " " << corner.z << ")";
            // These rays serve the trace only: they name what stands ahead at shin and chest
            // height.
            for (float h : {0.3f, 1.0f}) {
                const auto hit = world_.part<engine::PhysicsWorld>().raycast(f + engine::Vec3{0, h, 0}, dir, 1.5f);
                if (hit && hit->object) m << "; at " << h << " m up " << hit->object->path() << " " << hit->distance << " m ahead";
            }
            // The ally standing in the way (it walks through the player, the player not through
            // it): tell it to fall back behind the player.
            game::AI* a = ally();
            if (a && a->health > 0 && a->friendly) {
                const engine::Vec3 toAlly = a->transform().position() - f;
                // Within 1.6 m and less than about 73 degrees off the walking direction (a cosine
                // above 0.3). The tiny addition keeps normalize from dividing by zero when the
                // ally stands exactly on the player.
                if (glm::length(toAlly) < 1.6f && glm::dot(glm::normalize(engine::Vec3{toAlly.x, 0, toAlly.z} + 1e-6f), dir) > 0.3f) {
                    pressButton_ = "Command 4";
                    m << "; the ally is in the way: fall back";
                }
            }
            m << "; sidestepping";
            traceLine(m.str());
        }
        walk_.checkPosition = f;
        walk_.checkAt = now_;
    }
    if (now_ < walk_.unstickUntil) {
        lookAlong(dir);
        // With no walking direction left, fight will not try to carry this walk on if it finds a
        // target.
        moveDir_ = {0, 0, 0};
        horizontal_ = walk_.unstickSide;
        // Past the 0.38 threshold of the walking keys, so this holds the back key in full: the
        // player backs off diagonally.
        vertical_ = -0.5f;
        return false;
    }
    lookAlong(dir);
    moveDir_ = dir;
    // The forward key walks where the view points, so the player turns on the spot until within 50
    // degrees of the way.
    vertical_ = std::fabs(yawDelta_) < 50 ? 1.0f : 0.0f;
    horizontal_ = 0;
    return false;
}

// ---- fighting --------------------------------------------------------------------------------------

void Pilot::fight(bool allowed) {
    // Runs after the step's walking in the same frame, so that it can take over the view and turn
    // the wanted direction into strafing. It picks one visible hostile, aims, and sets firing_ by
    // what the crosshair is on now.
    const std::vector<Bot>& seen = hostiles();
    // Shots after the first leave the sight line by the weapon's recoil x 0.02 sideways: past
    // the range where that still lands on a body (0.33 m off), shooting only wastes the magazine.
    const float spread = controller_->hasWeapon() ? controller_->currentWeapon().recoil * 0.02f : 0;
    // Recoil 1 gives a spread of 0.02 and a range of 0.33 / 0.02 = 16.5 m; recoil 3 would give 5.5
    // m and is raised to 8. Without recoil the full sight distance holds.
    const float range = spread > 0 ? std::clamp(0.33f / spread, 8.0f, kSight) : kSight;
    const Bot* pick = nullptr;
    // Order of choice: in range before out of range, then the current target, then the nearest.
    // Staying with one target keeps the view from swinging between two bots at nearly the same
    // distance.
    auto better = [&](const Bot& b) {
        if (!pick) return true;
        const bool inB = b.distance <= range, inPick = pick->distance <= range;
        if (inB != inPick) return inB;
        if (b.ai == target_) return inB || !inPick;  // keep to the one being shot at
        if (pick->ai == target_) return false;
        return b.distance < pick->distance;
    };
    for (const Bot& b : seen)
        if (b.visible && better(b)) pick = &b;
    if (pick) lastSeenHostile_ = now_;
    // Stays set for the rest of the run, and lets runStep turn from the script to standing in the
    // enemies' sight.
    if (pick && options_.lose) enemiesCame_ = true;
    // The step's view and stick are left as they are here, so walking goes on undisturbed.
    if (!pick || !allowed) {
        fighting_ = false;
        target_ = nullptr;
        // Between fights, a half-empty magazine is filled.
        if (!pick && controller_->hasWeapon()) {
            const auto& w = controller_->currentWeapon();
            // With 30 rounds to a full magazine, 14 or fewer start a reload. The second test waits
            // until the last shot is longer ago than the weapon's firing interval.
            if (w.currentAmmo < w.maxAmmo / 2 && w.fireRate < world_.time().time() - controller_->lastShot) pressReload_ = true;
        }
        return;
    }
    if (target_ != pick->ai) {
        lastFired_ = now_;  // a new target gets its time to be aimed at
        lastHurt_ = now_;
        targetHealth_ = pick->ai->health;
    }
    // Any drop in health counts, whoever caused it. The stored health then follows, so each drop
    // resets the timer once.
    if (pick->ai->health < targetHealth_) lastHurt_ = now_;
    targetHealth_ = pick->ai->health;
    target_ = pick->ai;
    fighting_ = true;
    // Walking on while aiming: the stick is the wanted direction seen from the new view.
    const engine::Vec3 walkDir = moveDir_;
    // Standing to shoot only while the shots go in: a view that stays blocked means walk on.
    // Shots that never hurt it (a case or a rail takes them) count as blocked too.
    const bool blocked = now_ - lastFired_ > 1.5 || now_ - lastHurt_ > 3;
    // Three reasons to keep moving: the step asks for it, the target is too far, or the shots do
    // no good. With a range of 16.5 m the player stops at 16.5, not 20. step_ is checked first
    // because fight also runs after the last step.
    const bool keepWalking = (step_ < steps_->size() && (*steps_)[step_].moveWhileFighting) ||
                             pick->distance > std::min(kStandAndFight, range) || blocked;
    // Replaces the turn walkTo asked for; the lines below correct the stick for that.
    aimAt(pick->aimPoint);
    if (keepWalking && glm::length(walkDir) > 0) {
        // Uses the yaw the view will have after the turn. Walking along +z while turning to 90
        // degrees gives a forward of (1, 0, 0) and a right of (0, 0, -1), so vertical_ is 0 and
        // horizontal_ is -1: a strafe to the left.
        const float yaw = (controller_->rotationY + yawDelta_) * kPi / 180;
        const engine::Vec3 fwd{std::sin(yaw), 0, std::cos(yaw)}, right{std::cos(yaw), 0, -std::sin(yaw)};
        vertical_ = glm::dot(walkDir, fwd);
        horizontal_ = glm::dot(walkDir, right);
    } else {
        standStill();
        walk_.checkAt = now_;  // standing on purpose is not being stuck
        walk_.checkPosition = feet();
    }
    // The trigger is held while the crosshair is on a hostile bot.
    std::string under = "nothing";
    if (controller_->playerCamera) {
        const engine::Transform& cam = controller_->playerCamera->transform;
        // Follows the camera as it points now, not the turn just asked for, so fire starts only
        // once the view has arrived.
        const auto hit = world_.part<engine::PhysicsWorld>().raycast(cam.position(), cam.forward(), kSight + 10);
        if (hit && hit->object) {
            game::AI* ai = botOf(hit->object);
            // Any living hostile under the crosshair will do, not just the target. A team mate or
            // a wall in front leaves the trigger up.
            firing_ = ai && ai->Team != profile_->team && ai->health > 0 && hit->distance <= range;
            if (firing_) lastFired_ = now_;
            under = hit->object->path() + " at " + engine::formatFloat(hit->distance) + " m";
        }
    }
    if (now_ - lastFightTrace_ > 2) {
        lastFightTrace_ = now_;
        std::ostringstream m;
        m << "fighting " << pick->object->path() << " at " << pick->distance << " m, health " << pick->ai->health
          << ", aim off by " << yawDelta_ << "/" << pitchDelta_ << ", crosshair on " << under
          << (firing_ ? ", firing" : ", not firing");
        traceLine(m.str());
    }
    maybeThrowGrenade(seen);
}

void Pilot::maybeThrowGrenade(const std::vector<Bot>& seen) {
    // At most one throw in 15 seconds, and only while the player's grenade value is 1.
    if (controller_->grenade != 1 || now_ - lastGrenade_ < 15) return;
    // A group: two or more in sight, close together, far enough that the blast stays off us.
    for (const Bot& a : seen) {
        if (!a.visible || a.distance < 14 || a.distance > 24) continue;
        // The inner loop meets a itself too, so a count of 2 means a and one other within 4 m of
        // it.
        int near = 0;
        for (const Bot& b : seen)
            if (b.visible && engine::distance(a.object->transform.position(), b.object->transform.position()) < 4) ++near;
        // The group has to be around the current target, because that is where the view is being
        // turned.
        if (near < 2 || a.ai != target_) continue;
        pressGrenade_ = true;
        lastGrenade_ = now_;
        traceLine("grenade at a group of " + std::to_string(near));
        return;
    }
}

// ---- the steps -------------------------------------------------------------------------------------

void Pilot::beginStep() {
    // Called by runStep on the first frame a step is current. The step's timeout and click count
    // start from here.
    stepBegun_ = true;
    stepStarted_ = now_;
    stepClicks_ = 0;
    // Drops the last step's path and stuck state, so the new step plans from where the player
    // stands.
    walk_ = Walk{};
    const Step& s = (*steps_)[step_];
    std::string line = "step " + std::to_string(step_) + " " + stepName(s.kind);
    if (s.to) {
        const engine::Vec3 p = at(*s.to);
        line += " " + s.to->path + "(" + engine::formatFloat(p.x) + " " + engine::formatFloat(p.y) + " " + engine::formatFloat(p.z) + ")";
    }
    if (!s.label.empty()) line += " \"" + s.label + "\"";
    if (!s.note.empty()) line += ": " + s.note;
    traceLine(line);
}

// The new step starts on the next frame, when runStep finds stepBegun_ false and calls beginStep.
// Code that runs after this in the same frame must not go on as if the old step were current.
void Pilot::nextStep(const char* why) {
    traceLine(std::string("step ") + std::to_string(step_) + " done: " + why);
    // The next step that needs the ally starts over with the follow command.
    allyCalls_ = 0;
    if (allyHeld_) {
        // The ally told to stay is called along again.
        allyHeld_ = false;
        pressButton_ = "Command 1";
        traceLine("the ally follows again");
    }
    ++step_;
    stepBegun_ = false;
}

void Pilot::runStep() {
    // Clears the wishes first: what nobody sets below means no walking, no turning and the trigger
    // released.
    moveDir_ = {0, 0, 0};
    vertical_ = horizontal_ = 0;
    yawDelta_ = pitchDelta_ = 0;
    firing_ = false;

    const bool inControl = controller_->controllerEnabled && controller_->object().activeInHierarchy();
    if (step_ >= steps_->size()) {
        // Script over: keep fighting where the pilot stands.
        if (inControl) fight(!options_.lose);
        return;
    }
    // Comes before the test for control, so a step's clock runs even while the player has none;
    // its timeout is looked at once control is back.
    if (!stepBegun_) beginStep();
    const Step& s = (*steps_)[step_];
    if (s.kind == Step::Kind::Skip) return skipIntro(inControl);
    if (!inControl || stepOver(s)) return;
    // Losing on purpose: once the enemies have come, never fire and stand where they see us.
    if (options_.lose && enemiesCame_ && now_ - lastSeenHostile_ < 1.0) return standInTheirSight();
    // playStep may end the step. Comparing the index afterwards keeps the ally call and the fight
    // from acting on a step that is over.
    const size_t playing = step_;
    playStep(s);
    if (step_ != playing) return;  // the step ended this frame
    if (!s.allyBox.empty() && (s.kind == Step::Kind::Stay || s.kind == Step::Kind::Wait)) callAllyIntoBox(s);
    // Has to follow playStep, since it reads the moveDir_ the walking has just set.
    fight(s.fight && !options_.lose);
}

bool Pilot::stepOver(const Step& s) {
    // A timeout of 0 means no limit. The timeout is looked at before the condition, but either way
    // the step is over.
    if (s.timeout > 0 && now_ - stepStarted_ > s.timeout) {
        nextStep("timed out");
        return true;
    }
    // Click steps are left out because playClick wants at least one click made before the
    // condition may end them.
    if (s.until && s.kind != Step::Kind::Click && test(*s.until)) {
        nextStep("its condition holds");
        return true;
    }
    return false;
}

void Pilot::skipIntro(bool inControl) {
    // Space skips, as on any keyboard; again only if the intro is still there a while later.
    if (buttonShown("Skip") && now_ - lastSkip_ > 1.5) pressButton_ = "space", lastSkip_ = now_;
    else if (inControl && !buttonShown("Skip")) nextStep("the player has control");
}

void Pilot::standInTheirSight() {
    // Fires nothing, but renews lastSeenHostile_ while one is in view. runStep therefore stays in
    // this mode until a second has passed with none in sight.
    fight(false);
    standStill();
    // Close enough to the nearest one in sight that it cannot miss seeing the player.
    for (const Bot& b : hostiles()) {
        if (!b.visible) continue;
        if (b.distance > 8) walkTo(b.object->transform.position(), 8);
        else aimAt(b.aimPoint);
        break;
    }
}

// Goto, Press and Click can end themselves. Stay, Wait, Tap and Hunt run until stepOver ends them,
// so they need a condition or a timeout in the script. Goto and Stay also need a place to go to.
void Pilot::playStep(const Step& s) {
    switch (s.kind) {
        case Step::Kind::Skip: break;
        case Step::Kind::Goto:
            if (walkTo(at(*s.to), s.within)) nextStep("arrived");
            break;
        case Step::Kind::Stay:
            if (flatDistance(feet(), at(*s.to)) > s.within) walkTo(at(*s.to), s.within * 0.5f);
            break;
        case Step::Kind::Wait: break;
        case Step::Kind::Press:
            pressButton_ = s.key;
            nextStep("pressed");
            break;
        case Step::Kind::Click: playClick(s); break;
        case Step::Kind::Tap: playTap(s); break;
        case Step::Kind::Hunt: playHunt(s); break;
    }
}

void Pilot::playClick(const Step& s) {
    // The walk to the place matters only before the first click; after that the player is not sent
    // back.
    if (s.to && stepClicks_ == 0 && !walkTo(at(*s.to), s.within)) return;
    // Without a condition one click is enough and the step ends on the next frame. With one, the
    // clicking goes on until it holds.
    if (stepClicks_ > 0 && (!s.until || test(*s.until))) {
        nextStep("clicked");
        return;
    }
    engine::Object* b = worldButton(s.label, true);
    // Three kinds of button, three ways: one in the world is walked to and pressed with the use
    // key, one on the screen is pressed directly, and one in the GUI's draw list is armed for the
    // coming frame.
    if (b && engine::WorldCanvas::of(*b)) {
        if (useWorldButton(*b, s.within)) ++stepClicks_;
    } else if (b) {
        // A button on the screen (a panel's): the pointer is free while one is shown.
        std::string error;
        if (b->getComponent<engine::Button>()->press(error)) {
            ++stepClicks_;
            traceLine("pressed the button \"" + s.label + "\"");
        } else {
            traceLine("the button \"" + s.label + "\" refused: " + error);
        }
    } else if (buttonShown(s.label)) {
        armLabel_ = s.label;
        ++stepClicks_;
    }
}

void Pilot::playTap(const Step& s) {
    // Presses the same button again and again, at most about four times a second. lastTap_ changes
    // only on a real press, so the walking and aiming before it run every frame.
    engine::Object* b = worldButton(s.label, true);
    // A moment between presses, as a hand takes.
    if (b && now_ - lastTap_ > 0.25 && useWorldButton(*b, s.reach)) {
        ++stepClicks_;
        lastTap_ = now_;
    }
}

void Pilot::playHunt(const Step& s) {
    // Up to it while it cannot be seen: near it through a wall is not there.
    const std::vector<Bot>& all = hostiles();
    // The nearest hostile comes first. One in view is approached to 2.5 m; for one that is hidden
    // the player goes on to 0.6 m, which leads round the wall between them.
    if (!all.empty()) walkTo(all.front().object->transform.position(), all.front().visible ? 2.5f : 0.6f);
    else if (s.to) walkTo(at(*s.to), s.within);
}

void Pilot::callAllyIntoBox(const Step& s) {
    game::AI* a = ally();
    // Nothing to do without a living ally, with the ally already in the box, or within 5 seconds
    // of the last call, which gives it time to walk.
    if (!a || a->health <= 0 || script_.boxes.at(s.allyBox).contains(a->transform().position()) || now_ - lastAllyCall_ <= 5)
        return;
    // The ally comes to the player, so calling it before the player is in place would lead it to
    // the wrong spot.
    if (s.kind == Step::Kind::Stay && flatDistance(feet(), at(*s.to)) > s.within) return;
    lastAllyCall_ = now_;
    // "Follow me" first; an ally that stops short of the room (it keeps 4 m off) is told to
    // stay, which walks it to where the player stands.
    pressButton_ = allyCalls_++ == 0 ? "Command 1" : "Command 2";
    // Remembered so that nextStep can release the ally again; without that it would stay behind.
    if (pressButton_ == "Command 2") allyHeld_ = true;
    const engine::Vec3 p = a->transform().position();
    std::ostringstream m;
    m << (pressButton_ == "Command 1" ? "calling" : "holding") << " the ally at (" << p.x << " " << p.y << " " << p.z << "), "
      << (a->object().activeInHierarchy() ? "shown" : "hidden") << ", command " << static_cast<int>(a->currentCommand)
      << ", anim " << a->currentAnim << ", health " << a->health;
    traceLine(m.str());
}

bool Pilot::crosshairOn(const engine::Object& button) const { return pilot::crosshairOn(button, world_.app()); }

// To be called each frame: it walks into reach, turns the view, and returns true only in the frame
// the use key is asked for. A button 3 m above the eye needs a distance of about 2.5 m (3 / tan
// 50), unless the reach allows less.
bool Pilot::useWorldButton(engine::Object& button, float standOff) {
    const engine::Vec3 target = button.transform.position();
    const UseSpot use = whereToUse(target, eye(), feet(), standOff, kUseReach);
    if (!use.inReach && !walkTo(use.spot, 0.6f)) return false;
    aimAt(target);
    // Tests the view as it is now, so the turn asked for above usually needs some frames before
    // this passes.
    if (!crosshairOn(button)) return false;
    pressButton_ = "Use";
    traceLine("use key on \"" + button.path() + "\" at (" + engine::formatFloat(target.x) + " " + engine::formatFloat(target.y) +
              " " + engine::formatFloat(target.z) + ")");
    return true;
}

// ---- input -----------------------------------------------------------------------------------------

void Pilot::holdAxisKeys(float value, int& held, const char* negative, const char* positive) {
    pilot::holdAxisKeys(world_.part<engine::Input>(), value, held, negative, positive);
}

// Turns the frame's wishes into input, and has to run before the world's frame to count in it.
// Walking keys and the trigger stay held until their wish changes; the other keys are let go by
// play after the frame.
void Pilot::feedInput() {
    auto& input = world_.part<engine::Input>();
    // Values past 0.38 either way press a key: 0.7 forward and 0.7 right hold both w and d, while
    // 0.3 holds none.
    holdAxisKeys(vertical_, verticalKeys_, "s", "w");
    holdAxisKeys(horizontal_, horizontalKeys_, "a", "d");
    // Scaled by the game's time scale, so slow motion enters the conversion from degrees to
    // pixels.
    const float dt = static_cast<float>(kFrame) * world_.time().timeScale;
    const int dx = mouse_.pixels(yawDelta_, dt), dy = mouse_.pixels(pitchDelta_, dt);
    // The input takes a position, not a movement, so the pixels add up here; setting this back
    // would swing the view.
    mouse_position_ += engine::Vec2{static_cast<float>(dx), static_cast<float>(dy)};
    input.mouseMove(mouse_position_);
    holdKey(input, firing_, mouseHeld_, "mouse 0");
    if (pressReload_) input.pressKey("Reload");
    if (pressGrenade_) input.pressKey("Grenade");
    if (!pressButton_.empty()) input.pressKey(pressButton_);
    // Good for the coming frame only, as play disarms it afterwards.
    if (!armLabel_.empty()) world_.part<engine::Gui>().armClick(armLabel_);
}

Result Pilot::play() {
    // A second limit, in frames, in case the game's clock runs slower than the frames do: 900
    // seconds allow about 108600 frames, twice the normal number and 600 more.
    const long maxFrames = static_cast<long>(options_.timeLimit / kFrame * 2) + 600;
    for (long frame = 0; frame < maxFrames; ++frame) {
        observe();
        Outcome outcome;
        if (missionOver(outcome)) {
            std::ostringstream m;
            m << (outcome == Outcome::Won ? "mission passed" : "game over") << ": health " << stats_->health << ", kills "
              << stats_->kills << "/" << stats_->maxKills << (stats_->missionPassed ? ", passed" : "");
            if (mission_) m << ", event " << mission_->currentEvent;
            traceLine(m.str());
            // A kill count from -999 to -889 with the player alive marks a mission failed by its
            // controller: -899 kills at health 40 counts, the same at health 0 does not. main
            // needs this to tell the partner's death from the player's.
            const bool failMark = stats_->kills >= -999 && stats_->kills <= -889 && stats_->health > 0;
            return {outcome, now_, outcome == Outcome::Lost && failMark};
        }
        // Comes after the check for the end, so a mission decided in the very frame the limit
        // passes still counts.
        if (now_ > options_.timeLimit) break;
        runStep();
        feedInput();
        world_.frame(kFrame);
        // Presses last one frame: let go of them for the next.
        auto& input = world_.part<engine::Input>();
        if (pressReload_) input.releaseKey("Reload");
        if (pressGrenade_) input.releaseKey("Grenade");
        // The release needs the key's name, so the wish is cleared only afterwards.
        if (!pressButton_.empty()) input.releaseKey(pressButton_);
        pressReload_ = pressGrenade_ = false;
        pressButton_.clear();
        if (!armLabel_.empty()) {
            auto& gui = world_.part<engine::Gui>();
            // Asked before disarming, while the armed click is still set.
            if (gui.clickDelivered()) traceLine("clicked \"" + armLabel_ + "\"");
            gui.disarmClick();
            armLabel_.clear();
        }
    }
    if (options_.trace) {
        // What is left: every bot of the other side, for whoever reads why the time ran out.
        for (auto& o : world_.objects()) {
            // Destroyed and hidden bots are listed too, since one of them may explain why a
            // condition never came true.
            auto* ai = o->getComponent<game::AI>();
            if (!ai || ai->Team == profile_->team) continue;
            const engine::Vec3 p = o->transform.position();
            std::ostringstream m;
            m << "left: " << o->path() << (o->isDestroyed() ? " destroyed" : o->activeInHierarchy() ? " shown" : " hidden")
              << ", health " << ai->health << ", at (" << p.x << " " << p.y << " " << p.z << ")";
            traceLine(m.str());
        }
        if (mission_) traceLine("event " + std::to_string(mission_->currentEvent) + ", kills " + std::to_string(stats_->kills));
    }
    traceLine("out of time");
    // Reached by either limit, game seconds or frames. The controller's mark is left at its
    // default, and main does not read it after a timeout.
    return {Outcome::TimedOut, now_};
}

}  // namespace pilot
