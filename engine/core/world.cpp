/*
 * Runs the life of a game world: it owns the objects, tells behaviours when they wake, start, hide
 * and die, and drives the ordered stages of each frame. Objects enter through one joining step,
 * whether they come from a scene, a template or code. Destruction normally only marks objects, and
 * a later flush tells their behaviours and frees them, so that callbacks can run over the object
 * lists while asking for changes. Scene loads asked for during a frame wait in the same way until
 * its callbacks, routines and destructions are done. The time values set at the start of a frame
 * also feed the scheduler's two clocks.
 */
#include "engine/core/world.h"

#include <algorithm>
#include <chrono>
#include <iostream>

#include "engine/core/scene_loader.h"

namespace engine {

std::unique_ptr<World> World::create(WorldConfig config, std::string& error) {
    if (!config.registry) {
        error = "a world needs a registry of component types";
        return nullptr;
    }
    std::unique_ptr<World> w(new World(std::move(config)));
    if (auto e = Assets::open(w->config_.assetDir, w->assets_)) {
        error = *e;
        return nullptr;
    }
    // The services and the parts every world has from the start, in the registry's order.
    for (auto& setup : w->config_.registry->worldSetups()) setup(*w);
    return w;
}

// The parameter has been moved from once config_ is set, so everything after it reads config_. The
// game clock given to the scheduler is the step's time inside a fixed step and the frame's time
// elsewhere.
World::World(WorldConfig config)
    : config_(std::move(config)),
      random_(config_.seed),
      scheduler_([this] { return time_.timeExact(); }, [this] { return time_.unscaledTimeExact(); }) {
    auto sink = config_.diagnosticSink;
    if (!sink) sink = [](const std::string& line) { std::cerr << line << '\n'; };
    log_.setDiagnosticSink(sink);
    app_.screenWidth = config_.screenWidth;
    app_.screenHeight = config_.screenHeight;
    app_.dpi = config_.dpi;
}

World::~World() {
    prototypes_.clear();  // never in the world: no behaviour hears of them
    // Behaviours see their objects go, as on a scene load, before the parts they use go.
    for (auto& o : objects_)
        if (!o->parent()) destroyNow(*o);
    // The objects are freed only after all of them were told, so a behaviour's last callbacks can
    // still reach other objects.
    objects_.clear();
    for (auto& list : callbackObjects_) list.clear();
    // Parts go in the reverse order of their making, so none outlives a part it was made after;
    // the adopted services go last (the preferences store commits as it goes).
    while (!parts_.empty()) parts_.pop_back();
    while (!services_.empty()) services_.pop_back();
}

template <class F>
void World::forEachPart(F&& f) {
    // Indexed, with the size read again each round, so a part added by a callback does not
    // invalidate the loop and is visited too.
    for (size_t i = 0; i < services_.size(); ++i) f(*services_[i]);
    for (size_t i = 0; i < parts_.size(); ++i) f(*parts_[i]);
}

std::int64_t World::wallClock() const {
    if (config_.wallClock) return config_.wallClock();
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// ---- lifecycle ---------------------------------------------------------------------------------

void World::notify(Behaviour& b) {
    // The one place that turns changes of visibility and enabling into callbacks. The first time
    // its object is shown, a behaviour gets awake() even if it is disabled; onEnable() follows
    // only when it is enabled as well. Calling this again without a change does nothing.
    Object& o = b.object();
    if (!o.inWorld_) return;
    const bool live = b.enabled() && o.shown_;
    if (o.shown_ && !b.awoken_) {
        // Set before the call, because awake() may enable or disable the behaviour and so come
        // back here; it must not run twice.
        b.awoken_ = true;
        b.awake();
    }
    // Worked out after awake(), which may have disabled the behaviour, hidden its object or queued
    // it for destruction.
    const bool nowLive = b.enabled() && o.shown_ && !o.destroyQueued_;
    (void)live;
    if (nowLive == b.live_) return;
    // Also stored before the callbacks, so a nested call compares against the new state and
    // onEnable() and onDisable() keep alternating.
    b.live_ = nowLive;
    if (nowLive) {
        b.onEnable();
        // startQueued_ keeps a behaviour that is switched off and on again before the start pass
        // from being queued twice. The life token lets runStarts() see that the object is gone
        // before it touches the raw pointer.
        if (!b.started_ && !b.startQueued_) {
            b.startQueued_ = true;
            startQueue_.push_back({&b, o.life()});
        }
    } else {
        b.onDisable();
    }
}

void World::onShownChanged(Object& o) {
    if (!o.inWorld_) return;
    if (!o.shown_) scheduler_.cancelOwner(&o);  // a hidden object's routines stop
    // Indexed because a callback may add components to this object while the loop runs.
    for (size_t i = 0; i < o.components_.size(); ++i) {
        Component* c = o.components_[i].get();
        if (c->type().isBehaviour()) notify(*static_cast<Behaviour*>(c));
    }
}

void World::onComponentEnableChanged(Component& c) {
    if (c.type().isBehaviour()) notify(static_cast<Behaviour&>(c));
}

void World::wakeObject(Object& o) {
    o.inWorld_ = true;
    // Reads the parent's shown_, so a parent must be handled before its children; the depth-first
    // order of staged objects provides that.
    o.shown_ = o.active_ && (!o.parent_ || o.parent_->shown_);
}

void World::joinWorld(std::vector<std::unique_ptr<Object>> staged, Object* parent) {
    // Staged objects arrive depth-first; they join in that order, then wake in that order.
    std::vector<Object*> joined;
    // Raw pointers are kept because ownership moves into objects_, which may itself grow while
    // awake() creates further objects.
    joined.reserve(staged.size());
    for (auto& o : staged) {
        joined.push_back(o.get());
        objects_.push_back(std::move(o));
    }
    callbackObjectsStale_ = true;
    for (Object* o : joined) {
        // Only the roots of the staged group are attached to the given parent; deeper objects
        // already have theirs.
        if (!o->parent_ && parent) {
            o->parent_ = parent;
            parent->children_.push_back(o);
        }
        wakeObject(*o);
    }
    // A separate pass, so that the first awake() already finds the whole group in the world with
    // its visibility settled. An earlier awake() may have hidden a later object, hence the check.
    for (Object* o : joined) {
        if (!o->shown_) continue;
        for (size_t i = 0; i < o->components_.size(); ++i) {
            Component* c = o->components_[i].get();
            if (c->type().isBehaviour()) notify(*static_cast<Behaviour*>(c));
        }
    }
}

Object* World::createObject(std::string name, Object* parent) {
    auto o = std::make_unique<Object>(*this, std::move(name));
    Object* raw = o.get();
    std::vector<std::unique_ptr<Object>> one;
    one.push_back(std::move(o));
    joinWorld(std::move(one), parent);
    return raw;
}

template <class F>
void World::forEachLiveBehaviour(F&& f, bool startedOnly) {
    // The count is fixed at the start: objects that join during the pass are not visited by it,
    // and indexing copes with the vector moving when it grows.
    const size_t n = objects_.size();
    for (size_t i = 0; i < n; ++i) {
        Object& o = *objects_[i];
        if (!o.shown_) continue;
        for (size_t k = 0; k < o.components_.size(); ++k) {
            Component* c = o.components_[k].get();
            if (!c->type().isBehaviour()) continue;
            auto& b = *static_cast<Behaviour*>(c);
            if (!b.live_ || (startedOnly && !b.started_)) continue;
            f(b);
            // The callback may have hidden its own object, in which case its remaining components
            // are passed over.
            if (!o.shown_) break;
        }
    }
}

namespace {
size_t callbackSlot(ComponentType::FrameCallback which) {
    return which == ComponentType::kFixedUpdate ? 0 : which == ComponentType::kUpdate ? 1 : 2;
}
}  // namespace

// Keeps objects_ order within each list, so callbacks run in the order in which objects joined. An
// object with several kinds of callback stands in several lists.
void World::rebuildCallbackObjects() {
    callbackObjectsStale_ = false;
    for (auto& list : callbackObjects_) list.clear();
    for (auto& o : objects_)
        for (auto which : {ComponentType::kFixedUpdate, ComponentType::kUpdate, ComponentType::kOnGUI})
            if (o->frameCallbacks_ & which) callbackObjects_[callbackSlot(which)].push_back(o.get());
}

template <class F>
void World::forEachFrameCallback(ComponentType::FrameCallback which, F&& f) {
    // The lists are rebuilt here, at the start of a pass. An object joining during the pass only
    // sets the stale flag, which leaves the list being walked unchanged until the next pass.
    if (callbackObjectsStale_) rebuildCallbackObjects();
    const std::vector<Object*>& list = callbackObjects_[callbackSlot(which)];
    const size_t n = list.size();
    for (size_t i = 0; i < n; ++i) {
        Object& o = *list[i];
        if (!o.shown_) continue;
        for (size_t k = 0; k < o.components_.size(); ++k) {
            Component* c = o.components_[k].get();
            // The cast below relies on this test: a component type that reports a frame callback
            // must be a Behaviour.
            if (!c->type().hasFrameCallback(which)) continue;
            auto& b = *static_cast<Behaviour*>(c);
            if (!b.live_ || !b.started_) continue;
            f(b);
            if (!o.shown_) break;
        }
    }
}

void World::runStarts() {
    // Behaviours enabled while starts run (objects made in a start) start in the same pass.
    for (size_t i = 0; i < startQueue_.size(); ++i) {
        // Copied, because start() may queue more behaviours and make the vector move its elements.
        QueuedStart q = startQueue_[i];
        if (q.life.expired()) continue;
        Behaviour& b = *q.behaviour;
        // Cleared even when the start is skipped, so a behaviour disabled before its start is
        // queued again the next time it is enabled.
        b.startQueued_ = false;
        if (b.started_ || !b.live_) continue;
        b.started_ = true;
        b.start();
    }
    startQueue_.clear();
}

// ---- destruction -------------------------------------------------------------------------------

void World::destroy(Object* object, float delay) {
    if (!object || object->destroyQueued_) return;
    if (delay > 0) {
        // A delayed object is not marked yet, so it can still be destroyed earlier by another
        // call; flushDestroyed() then drops this entry. A zero or negative delay takes the
        // immediate path below.
        delayedDestroys_.push_back({ObjRef(object), time_.timeExact() + delay});
        return;
    }
    destroyQueued_ = true;
    std::vector<Object*> stack{object};
    while (!stack.empty()) {
        Object* o = stack.back();
        stack.pop_back();
        // Marks the whole subtree but leaves live_ and shown_ alone, so a marked object goes on
        // taking part in the current pass until the flush.
        o->destroyQueued_ = true;
        for (Object* c : o->children_) stack.push_back(c);
    }
}

void World::destroyNow(Object& o) {
    // Children go before their parent. The list is copied so that a callback changing children_
    // does not disturb the loop.
    for (Object* c : std::vector<Object*>(o.children_)) destroyNow(*c);
    o.destroyQueued_ = true;
    scheduler_.cancelOwner(&o);
    for (auto& c : o.components_) {
        if (!c->type().isBehaviour()) continue;
        auto& b = static_cast<Behaviour&>(*c);
        if (b.live_) {
            b.live_ = false;
            b.onDisable();
        }
        // A behaviour whose object was never shown had no awake(), so it gets no onDestroy()
        // either.
        if (b.awoken_) b.onDestroy();
    }
    o.shown_ = false;
    // Dropped last, so the object's life token still holds during onDisable() and onDestroy(). Its
    // memory stays until the owning list lets it go.
    o.life_.reset();
}

void World::flushDestroyed() {
    const double now = time_.timeExact();
    for (auto& d : delayedDestroys_)
        if (now >= d.at - 1e-9 && d.object) destroy(d.object.get());
    // Uses the same time test as the loop above, so every entry that was just carried out is
    // removed, along with those whose object has gone. The small tolerance absorbs rounding in
    // summed times.
    std::erase_if(delayedDestroys_, [&](const DelayedDestroy& d) { return !d.object || now >= d.at - 1e-9; });
    // An onDestroy() may queue more objects, which sets the flag again and brings another round.
    while (destroyQueued_) {
        destroyQueued_ = false;
        std::vector<Object*> roots;
        // Only the top of each marked subtree is taken, since destroyNow() goes down to the
        // children itself.
        for (auto& o : objects_)
            if (o->destroyQueued_ && o->life_ && (!o->parent_ || !o->parent_->destroyQueued_)) roots.push_back(o.get());
        for (Object* r : roots) {
            destroyNow(*r);
            if (r->parent_) std::erase(r->parent_->children_, r);
            r->parent_ = nullptr;
        }
        // Both conditions are needed: an object queued by a callback in this very round is marked
        // but still has its life token, and must wait for the next round to be told.
        std::erase_if(objects_, [](const std::unique_ptr<Object>& o) { return o->destroyQueued_ && !o->life_; });
        callbackObjectsStale_ = true;
    }
}

// ---- scenes ------------------------------------------------------------------------------------

void World::requestLoad(int buildIndex) { pendingLoad_ = buildIndex; }
// There is one slot for a request, so the last one made before it is taken wins, whether by name
// or by index.
void World::requestLoad(std::string_view name) { pendingLoad_ = std::string(name); }

bool World::loadScene(std::string_view name, std::string& error) {
    const int index = assets_.sceneIndex(name);
    if (index < 0) {
        error = "no scene named '" + std::string(name) + "' in the build list";
        return false;
    }
    return performLoad(index, error);
}

bool World::loadScene(int buildIndex, std::string& error) { return performLoad(buildIndex, error); }

bool World::performLoad(int buildIndex, std::string& error) {
    const auto& list = assets_.buildList();
    if (buildIndex < 0 || buildIndex >= static_cast<int>(list.size())) {
        error = "no scene at build position " + std::to_string(buildIndex) + " (the build list has " +
                std::to_string(list.size()) + ")";
        return false;
    }
    // Read the whole file first: a scene with an error changes nothing.
    std::vector<std::unique_ptr<Object>> staged;
    if (!SceneLoader(*this).loadScene(list[buildIndex].file, staged, error)) return false;

    // Only roots are asked whether they survive; a child shares the fate of its root.
    for (auto& o : objects_)
        if (!o->parent_ && !o->survives_) destroy(o.get());
    // The old objects are gone before the new ones join, so their onDestroy() comes before any
    // awake() of the new scene.
    flushDestroyed();
    sceneName_ = list[buildIndex].name;
    sceneIndex_ = buildIndex;
    ++scenesLoaded_;
    joinWorld(std::move(staged), nullptr);
    if (hooks_.sceneLoaded) hooks_.sceneLoaded();
    // startedOnly is false because the new behaviours are awake but have not started yet; they
    // hear of the load together with the survivors.
    forEachLiveBehaviour([&](Behaviour& b) { b.onSceneLoaded(buildIndex); }, false);
    return true;
}

bool World::takePendingLoad() {
    if (!pendingLoad_) return false;
    auto request = std::move(*pendingLoad_);
    // Emptied before loading, so a load requested by the new scene's callbacks is kept for the
    // next frame instead of being wiped.
    pendingLoad_.reset();
    std::string error;
    bool ok;
    if (auto* index = std::get_if<int>(&request)) ok = performLoad(*index, error);
    else ok = loadScene(std::get<std::string>(request), error);
    if (!ok) {
        lastLoadError_ = error;
        log_.diagnostic("scene load failed: " + error);
    }
    return ok;
}

Object* World::instantiate(const Template& t, Vec3 position, Quat rotation, std::string* error) {
    return instantiate(t, nullptr, position, rotation, error);
}

Object* World::instantiate(const Template& t, Object* parent, Vec3 localPosition, Quat localRotation,
                           std::string* error) {
    std::vector<std::unique_ptr<Object>> staged;
    std::string e;
    const Prototype* p = prototype(t, e);
    // A copyable prototype is cloned; otherwise the template file is loaded afresh for each
    // instance. Without a prototype neither is tried.
    if (p && p->copyable()) staged = p->instance(*this);
    if (!p || (!p->copyable() && !SceneLoader(*this).loadTemplate(t, staged, e))) {
        if (error) *error = e;
        log_.diagnostic("instantiate failed: " + e);
        return nullptr;
    }
    Object* root = staged.front().get();
    // The pose is set before joining, so awake() already sees the object in its place.
    root->transform.localPosition = localPosition;  // with no parent, the local pose is the world pose
    root->transform.localRotation = localRotation;
    joinWorld(std::move(staged), parent);
    return root;
}

const Prototype* World::prototype(const Template& t, std::string& error) {
    auto at = prototypes_.find(&t);
    // Prototypes are kept by the template's address, so a Template must stay where it is while the
    // world lives. A failed build is not stored and is tried again on the next call.
    if (at != prototypes_.end()) return at->second.get();
    // The prototype's objects never join the world: the ids they took are handed out again, so
    // that an instance has the ids a fresh load would have given it.
    const std::uint64_t ids = lastObjectId_;
    auto made = Prototype::build(*this, t, error);
    // If the last id was 40 and the prototype took 41 to 43, the counter returns to 40 and the
    // instance's root gets 41. This is done on failure too.
    lastObjectId_ = ids;
    if (!made) return nullptr;
    return prototypes_.emplace(&t, std::move(made)).first->second.get();
}

// ---- finding -----------------------------------------------------------------------------------

Object* World::findWithTag(std::string_view tag) const {
    for (auto& o : objects_)
        if (o->tag == tag && o->shown_) return o.get();
    return nullptr;
}

std::vector<Object*> World::findAllWithTag(std::string_view tag) const {
    std::vector<Object*> out;
    for (auto& o : objects_)
        if (o->tag == tag && o->shown_) out.push_back(o.get());
    return out;
}

Object* World::findByPath(std::string_view path) const {
    if (path.empty() || path.front() != '/') return nullptr;
    path.remove_prefix(1);
    const size_t slash = path.find('/');
    const std::string_view root = path.substr(0, slash);
    for (auto& o : objects_) {
        // Several roots may share a name, so a root without the wanted child does not end the
        // search. Hidden objects are found here, unlike in the searches by tag.
        if (o->parent_ || o->destroyQueued_ || o->name != root) continue;
        if (slash == std::string_view::npos) return o.get();
        if (Object* found = o->findChild(path.substr(slash + 1))) return found;
    }
    return nullptr;
}

std::vector<Component*> World::findComponents(const ComponentType& type) const {
    std::vector<Component*> out;
    for (auto& o : objects_) {
        // Components of hidden objects and disabled components are included; only objects waiting
        // for destruction are left out.
        if (o->destroyQueued_) continue;
        for (auto& c : o->components_)
            if (&c->type() == &type) out.push_back(c.get());
    }
    return out;
}

// ---- the frame ---------------------------------------------------------------------------------

void World::frame(double realDelta) {
    const double dt = std::clamp(realDelta, 0.0, Time::kMaxFrameTime);
    // A negative time scale counts as 0. With a frame of 0.05 s and a scale of 0.5, game time
    // moves by 0.025 s: the first frame runs one fixed step and leaves 0.005 s towards later ones.
    const double scaled = dt * std::max(0.0f, time_.timeScale);
    time_.unscaledDeltaTime_ = static_cast<float>(dt);
    time_.unscaledTime_ += dt;
    time_.deltaTime_ = static_cast<float>(scaled);
    time_.time_ += scaled;

    // 1. messages and completions
    if (hooks_.deliverMessages) hooks_.deliverMessages();
    forEachPart([](WorldPart& p) { p.deliverCompletions(); });

    // 2. fixed steps, each: callbacks, then physics
    while (time_.fixedTime_ + Time::kFixedStep <= time_.time_ + 1e-9) {
        time_.fixedTime_ += Time::kFixedStep;
        ++time_.fixedStepCount_;
        time_.inFixedStep_ = true;
        forEachFrameCallback(ComponentType::kFixedUpdate, [](Behaviour& b) { b.fixedUpdate(); });
        if (hooks_.physicsStep) hooks_.physicsStep();
        time_.inFixedStep_ = false;
        // Flushed after each step, so an object destroyed in one step takes no part in the next.
        flushDestroyed();
    }

    // 3. input, 4. starts, 5. frame callbacks, 6. waiting routines, 7. deferred destruction
    if (hooks_.sampleInput) hooks_.sampleInput();
    // Starts come before the update pass, so a behaviour enabled earlier in this frame has its
    // start() before its first update(). One enabled during an update waits for the next frame.
    runStarts();
    forEachFrameCallback(ComponentType::kUpdate, [](Behaviour& b) { b.update(); });
    // Routines run after the updates, so a signal set in an update can wake its routine in the
    // same frame.
    scheduler_.tick();
    flushDestroyed();

    // 8. a requested scene load; the new scene's behaviours start next frame
    takePendingLoad();

    // 9. GUI pass, 10. render
    if (hooks_.guiBegin) hooks_.guiBegin();
    // Behaviours of a scene loaded just above are skipped, since they have not started.
    forEachFrameCallback(ComponentType::kOnGUI, [](Behaviour& b) { b.onGUI(); });
    if (hooks_.render) hooks_.render();

    ++time_.frameCount_;
    // Every value written this frame reaches the store before the next frame starts.
    forEachPart([](WorldPart& p) { p.endOfFrame(); });
}

}  // namespace engine
