#include "engine/engine.h"

#include <filesystem>
#include <memory>
#include <string>

#include "engine/animation/animation.h"
#include "engine/audio/audio_source.h"
#include "engine/core/world.h"
#include "engine/gui/gui.h"
#include "engine/http/http_client.h"
#include "engine/input/input.h"
#include "engine/navigation/navigation.h"
#include "engine/net/network.h"
#include "engine/particles/particle_system.h"
#include "engine/physics/physics_world.h"
#include "engine/platform/ad_bridge.h"
#include "engine/platform/game_services.h"
#include "engine/platform/notifications.h"
#include "engine/prefs/prefs_store.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "engine/ui/widget_input.h"
#include "engine/ui/widgets.h"
#include "engine/ui/world_canvas.h"

namespace engine {
namespace {

// The services below keep their state in files under the data folder; a world with no data
// folder keeps them in memory.
std::filesystem::path dataFile(const World& world, const char* name) {
    const auto& dir = world.config().dataDir;
    return dir.empty() ? std::filesystem::path() : dir / name;
}

struct PrefsPart final : WorldPart {
    PrefsStore store;
    explicit PrefsPart(World& w)
        : store(dataFile(w, "prefs.sqlite"), [&w](const std::string& line) { w.log().diagnostic(line); }) {}
    void endOfFrame() override { store.commit(); }
};

struct HttpPart final : WorldPart {
    HttpClient client;
    explicit HttpPart(World& w) : client(w.log()) {}
    void deliverCompletions() override { client.poll(); }
};

// A platform stand-in: its answers arrive at the start of the next frame, its state file is
// written at the end of a frame that changed it.
template <class T>
struct StandInPart final : WorldPart {
    T standIn;
    StandInPart(World& w, const char* file) : standIn(w.log(), dataFile(w, file)) {}
    void deliverCompletions() override { standIn.deliver(); }
    void endOfFrame() override { standIn.saveIfChanged(); }
};

struct NotificationsPart final : WorldPart {
    Notifications notifications;
    explicit NotificationsPart(World& w)
        : notifications(w.log(), dataFile(w, "notifications.json"), [&w] { return w.wallClock(); }) {}
};

void makeServices(World& w) {
    w.provide(w.adopt(std::make_unique<PrefsPart>(w)).store);
    w.provide(w.adopt(std::make_unique<HttpPart>(w)).client);
    w.provide(w.adopt(std::make_unique<StandInPart<GameServices>>(w, "game_services.json")).standIn);
    w.provide(w.adopt(std::make_unique<StandInPart<AdBridge>>(w, "ad_bridge.json")).standIn);
    w.provide(w.adopt(std::make_unique<NotificationsPart>(w)).notifications);
}

// Input and the GUI pass exist from the start, so no frame misses its input sampling.
void makeInputParts(World& w) {
    w.part<Input>();
    w.part<Gui>();
    w.part<WidgetInput>();  // after input: it reads the sampled touches
}

}  // namespace

void registerEngineTypes(Registry& registry) {
    registry.add<AudioSource>();
    registerWidgetTypes(registry);
    registry.add<GUISkin>();
    registerPhysicsTypes(registry);
    registerAnimationTypes(registry);
    registry.add<ParticleSystem>().add<Camera>().add<ShapeRenderer>().add<Light>();
    registerNavigationTypes(registry);
    registerNetworkTypes(registry);
    registry.addWorldSetup(makeServices).addWorldSetup(makeInputParts);
}

}  // namespace engine
