#pragma once
// One World holds a running game: its scenes and objects, time, random numbers, preferences,
// HTTP client, platform stand-ins and the log. There is no global state, so a test can run a
// server and several clients as separate worlds in one process.
#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/assets.h"
#include "engine/core/event_log.h"
#include "engine/core/object.h"
#include "engine/core/prototype.h"
#include "engine/core/random.h"
#include "engine/core/registry.h"
#include "engine/core/routine.h"
#include "engine/core/time.h"

namespace engine {

// The services every world offers its behaviours. Core only names them: they belong to the
// parts that implement them, and the engine's set-up (engine/engine.cpp) makes them for each
// world and hands them over with World::provide.
class PrefsStore;
class HttpClient;
class GameServices;
class AdBridge;
class Notifications;

// A part of the engine that lives as long as its world and is made the first time it is asked
// for (physics, input, the GUI pass...). It hooks itself into the frame through FrameHooks, or
// through the two calls below that every part gets in the order the parts were made.
class WorldPart {
public:
    virtual ~WorldPart() = default;
    // Start of the frame, after the network messages: completions that arrived since the last
    // frame are delivered (HTTP replies, stand-in answers).
    virtual void deliverCompletions() {}
    // End of the frame: what was written this frame reaches the disk before the next one.
    virtual void endOfFrame() {}
};

struct WorldConfig {
    const Registry* registry = nullptr;
    std::filesystem::path assetDir;
    std::filesystem::path dataDir;      // where the preferences and the stand-ins keep files
    std::uint64_t seed = 1;
    int screenWidth = 1280;
    int screenHeight = 720;
    float dpi = 0;
    // "Type.field" -> value text, applied to every component of that type a scene loads,
    // before it wakes: the command line's way to change a scene setting (--server).
    std::map<std::string, std::string> sceneOverrides;
    // Where diagnostic lines go besides the log; standard error when not set.
    std::function<void(const std::string&)> diagnosticSink;
    // Seconds since 1970, for the notification stand-in; the system clock when not set.
    std::function<std::int64_t()> wallClock;
};

// The hooks the engine parts above core fill in (physics, input, rendering, networking).
struct FrameHooks {
    std::function<void()> deliverMessages;   // start of the frame: network messages
    std::function<void()> physicsStep;       // after each fixed step's callbacks
    std::function<void()> sampleInput;       // after the fixed steps
    std::function<void()> guiBegin;          // before the GUI pass
    std::function<void()> render;            // end of the frame
    std::function<void()> sceneLoaded;       // a loaded scene has joined, before it hears of the load
};

class World {
public:
    // Fails (with a message naming the file) when the assets cannot be read.
    static std::unique_ptr<World> create(WorldConfig config, std::string& error);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // ---- parts ----
    Time& time() { return time_; }
    const Time& time() const { return time_; }
    Random& random() { return random_; }
    Application& app() { return app_; }
    EventLog& log() { return log_; }
    Scheduler& scheduler() { return scheduler_; }
    const Assets& assets() const { return assets_; }
    const Registry& registry() const { return *config_.registry; }
    const WorldConfig& config() const { return config_; }
    // Sets a scene override for the scenes loaded from now on (a settings screen's choice).
    void setSceneOverride(const std::string& key, std::string value) {
        config_.sceneOverrides[key] = std::move(value);
        prototypes_.clear();  // templates made from now on see it too
    }
    // Made for every world by the engine's set-up (see Registry::addWorldSetup).
    PrefsStore& prefs() { return *prefs_; }
    HttpClient& http() { return *http_; }
    GameServices& services() { return *gameServices_; }
    AdBridge& ads() { return *ads_; }
    Notifications& notifications() { return *notifications_; }
    FrameHooks& hooks() { return hooks_; }
    // The part of type T, made with T(World&) on first use.
    template <class T>
    T& part() {
        static_assert(std::is_base_of_v<WorldPart, T>);
        for (auto& p : parts_)
            if (auto* t = dynamic_cast<T*>(p.get())) return *t;
        parts_.push_back(std::make_unique<T>(*this));
        return static_cast<T&>(*parts_.back());
    }
    template <class T>
    T* findPart() const {
        for (auto& p : parts_)
            if (auto* t = dynamic_cast<T*>(p.get())) return t;
        return nullptr;
    }
    // Takes a part made elsewhere (a service with constructor arguments of its own). It lives
    // until the world goes, after the parts made later, and part<T>() does not look for it.
    template <class T>
    T& adopt(std::unique_ptr<T> part) {
        static_assert(std::is_base_of_v<WorldPart, T>);
        T& raw = *part;
        services_.push_back(std::move(part));
        return raw;
    }
    void provide(PrefsStore& prefs) { prefs_ = &prefs; }
    void provide(HttpClient& http) { http_ = &http; }
    void provide(GameServices& services) { gameServices_ = &services; }
    void provide(AdBridge& ads) { ads_ = &ads; }
    void provide(Notifications& notifications) { notifications_ = &notifications; }
    std::int64_t wallClock() const;

    // ---- the frame ----
    // Runs one frame of `realDelta` seconds in the order every part relies on: messages and
    // completions; fixed steps (callbacks, then physics); input; starts; frame callbacks;
    // waiting routines; deferred destruction; a requested scene load; the GUI pass; render;
    // the preferences commit.
    void frame(double realDelta);

    // ---- scenes ----
    // Loads a scene at once (between frames): everything but the surviving objects goes.
    // Nothing changes when the load fails; the error names the file and the object.
    bool loadScene(int buildIndex, std::string& error);
    bool loadScene(std::string_view name, std::string& error);
    // Asks for a load at the end of this frame (what game code does).
    void requestLoad(int buildIndex);
    void requestLoad(std::string_view name);
    bool loadPending() const { return pendingLoad_.has_value(); }
    const std::string& sceneName() const { return sceneName_; }
    int sceneIndex() const { return sceneIndex_; }
    std::int64_t scenesLoaded() const { return scenesLoaded_; }
    // The last failed requested load, for the console.
    const std::string& lastLoadError() const { return lastLoadError_; }

    // ---- objects ----
    Object* createObject(std::string name, Object* parent = nullptr);
    // Instantiates a template object at a world pose, or under a parent at a local pose. The
    // first instance of a template loads its file (and reports its errors); later ones copy
    // the prototype that load left (engine/core/prototype.h).
    Object* instantiate(const Template& t, Vec3 position, Quat rotation, std::string* error = nullptr);
    Object* instantiate(const Template& t, Object* parent, Vec3 localPosition, Quat localRotation,
                        std::string* error = nullptr);
    // Destroys at the end of the current step, or `delay` seconds of game time later.
    void destroy(Object* object, float delay = 0);

    // Objects in scene order (each file depth-first as it lists them, then run-time objects in
    // creation order).
    const std::vector<std::unique_ptr<Object>>& objects() const { return objects_; }
    Object* findWithTag(std::string_view tag) const;
    std::vector<Object*> findAllWithTag(std::string_view tag) const;
    Object* findByPath(std::string_view path) const;  // "/Root/Child"
    template <class T>
    T* findComponent() const {
        for (auto& o : objects_)
            if (!o->isDestroyed())
                if (auto* c = o->getComponent<T>()) return c;
        return nullptr;
    }
    std::vector<Component*> findComponents(const ComponentType& type) const;

    // The prototype instances of `t` are copied from, built by its first instantiate; null
    // with the load's error when the template does not load.
    const Prototype* prototype(const Template& t, std::string& error);

    // ---- used by objects and the loader ----
    void onShownChanged(Object& o);
    void onComponentEnableChanged(Component& c);
    void joinWorld(std::vector<std::unique_ptr<Object>> staged, Object* parent);
    // An object of the world gained a component, and with it perhaps a frame callback.
    void frameCallbacksChanged() { callbackObjectsStale_ = true; }
    std::uint64_t nextObjectId() { return ++lastObjectId_; }

private:
    explicit World(WorldConfig config);
    void notify(Behaviour& b);
    void wakeObject(Object& o);
    void runStarts();
    void flushDestroyed();
    void destroyNow(Object& o);
    template <class F>
    void forEachPart(F&& f);
    bool takePendingLoad();
    bool performLoad(int buildIndex, std::string& error);
    template <class F>
    void forEachLiveBehaviour(F&& f, bool startedOnly = true);
    // The same for one frame callback, skipping the types that have none of their own.
    template <class F>
    void forEachFrameCallback(ComponentType::FrameCallback which, F&& f);

    WorldConfig config_;
    Time time_;
    Random random_;
    EventLog log_;
    Application app_{log_};
    Assets assets_;
    Scheduler scheduler_;
    FrameHooks hooks_;
    PrefsStore* prefs_ = nullptr;
    HttpClient* http_ = nullptr;
    GameServices* gameServices_ = nullptr;
    AdBridge* ads_ = nullptr;
    Notifications* notifications_ = nullptr;
    std::vector<std::unique_ptr<WorldPart>> services_;  // adopted; they outlive parts_

    std::vector<std::unique_ptr<Object>> objects_;
    std::vector<std::unique_ptr<WorldPart>> parts_;
    struct QueuedStart {
        Behaviour* behaviour;
        std::weak_ptr<void> life;
    };
    std::vector<QueuedStart> startQueue_;
    struct DelayedDestroy {
        ObjRef object;
        double at;
    };
    std::vector<DelayedDestroy> delayedDestroys_;
    bool destroyQueued_ = false;
    std::optional<std::variant<int, std::string>> pendingLoad_;
    std::string lastLoadError_;
    std::string sceneName_;
    int sceneIndex_ = -1;
    std::int64_t scenesLoaded_ = 0;
    std::uint64_t lastObjectId_ = 0;
    std::map<const Template*, std::unique_ptr<Prototype>> prototypes_;
    // The objects with a fixed-step, frame or GUI callback, each in scene order: a pass walks
    // these rather than every solid of a location. Rebuilt at the start of a pass once objects
    // have come, gone or gained a component (none of which a pass itself can see: a behaviour
    // made during a pass has not started).
    std::array<std::vector<Object*>, 3> callbackObjects_;
    bool callbackObjectsStale_ = true;
    void rebuildCallbackObjects();
};

// Everything a behaviour needs from its world is reached through these.
inline World& Component::world() const { return object().world(); }

}  // namespace engine
