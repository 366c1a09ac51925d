// The engine core in a real world: callbacks and their order, starts, destruction, scene loads
// and surviving objects, templates, time and waiting routines.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/recorder.h"
#include "support/test_world.h"

using namespace engine;
using testing_support::Recorder;
using testing_support::TestWorld;
using testing_support::TestWorldOptions;

namespace {

TestWorldOptions engineWorld() {
    TestWorldOptions o;
    o.assetDir = KORVANE_TEST_ASSETS;
    o.registry = &testing_support::engineTestRegistry();
    return o;
}

std::vector<std::string> recordsMatching(World& w, const std::string& suffix) {
    std::vector<std::string> out;
    for (auto& r : w.log().records())
        if (r.size() >= suffix.size() && r.compare(r.size() - suffix.size(), suffix.size(), suffix) == 0) out.push_back(r);
    return out;
}

// Behaviours that tell which frame callbacks reach them: one inherits its callbacks from a
// class between it and Behaviour, one keeps them private, one has none of its own.
struct CountingBase : Behaviour {
    int steps = 0, frames = 0, passes = 0;
    void fixedUpdate() override { ++steps; }
    void update() override { ++frames; }
    void onGUI() override { ++passes; }
};
struct Inherits final : CountingBase {
    static void describe(Describe<Inherits>&) {}
    static constexpr const char* kType = "Inherits";
};
class Private final : public Behaviour {
public:
    int steps = 0, frames = 0, passes = 0;
    static void describe(Describe<Private>&) {}
    static constexpr const char* kType = "Private";

private:
    void fixedUpdate() override { ++steps; }
    void update() override { ++frames; }
    void onGUI() override { ++passes; }
};
struct UpdateOnly final : Behaviour {
    int frames = 0;
    void update() override { ++frames; }
    static void describe(Describe<UpdateOnly>&) {}
    static constexpr const char* kType = "UpdateOnly";
};
struct Quiet final : Behaviour {
    static void describe(Describe<Quiet>&) {}
    static constexpr const char* kType = "Quiet";
};

void load(World& w, const std::string& name) {
    std::string error;
    ASSERT_TRUE(w.loadScene(name, error)) << error;
}

}  // namespace

TEST(World, CallbacksRunInSceneOrderAndStartRunsOnceBeforeTheFirstFrame) {
    TestWorld w(engineWorld());
    load(*w, "Order");
    EXPECT_EQ(recordsMatching(*w, " awake"), (std::vector<std::string>{"A1 awake", "A2 awake", "B awake", "C awake", "Keeper awake"}));
    EXPECT_TRUE(recordsMatching(*w, " start").empty());  // starts wait for the frame
    w.frames(3);
    EXPECT_EQ(recordsMatching(*w, " start"), (std::vector<std::string>{"A1 start", "A2 start", "B start", "Keeper start"}));
    auto updates = recordsMatching(*w, " update");
    ASSERT_EQ(updates.size(), 12u);
    EXPECT_EQ(std::vector<std::string>(updates.begin(), updates.begin() + 4),
              (std::vector<std::string>{"A1 update", "A2 update", "B update", "Keeper update"}));
}

TEST(World, ABehaviourHeldDisabledStartsWhenFirstEnabledOnAShownObject) {
    TestWorld w(engineWorld());
    load(*w, "Order");
    w.frames(2);
    auto* c = w->findByPath("/C")->getComponent<Recorder>();
    auto* off = w->findByPath("/A/Off")->getComponent<Recorder>();
    EXPECT_FALSE(c->started());
    c->setEnabled(true);
    off->setEnabled(true);  // enabled, but its object is still hidden
    w.frames(1);
    EXPECT_TRUE(c->started());
    EXPECT_FALSE(off->started());
    w->findByPath("/A/Off")->setActive(true);
    w.frames(1);
    EXPECT_TRUE(off->started());
    // Hiding and showing again calls disable and enable, but start never runs twice.
    w->findByPath("/A")->setActive(false);
    w->findByPath("/A")->setActive(true);
    w.frames(1);
    EXPECT_EQ(recordsMatching(*w, "Off start").size(), 1u);
    EXPECT_EQ(recordsMatching(*w, "Off disable").size(), 1u);
}

TEST(World, SceneLoadKeepsSurvivorsAndTellsEveryBehaviour) {
    TestWorld w(engineWorld());
    load(*w, "Order");
    w.frames(1);
    load(*w, "Widgets");
    EXPECT_EQ(w->findByPath("/A"), nullptr);
    ASSERT_NE(w->findByPath("/Keeper"), nullptr);
    EXPECT_FALSE(recordsMatching(*w, "A1 destroy").empty());
    EXPECT_FALSE(recordsMatching(*w, "Keeper loaded 2").empty());
    EXPECT_FALSE(recordsMatching(*w, "T loaded 2").empty());
    EXPECT_EQ(w->sceneName(), "Widgets");
    EXPECT_EQ(w->sceneIndex(), 2);
}

TEST(World, AFailedLoadChangesNothing) {
    TestWorld w(engineWorld());
    load(*w, "Order");
    const size_t before = w->objects().size();
    std::string error;
    EXPECT_FALSE(w->loadScene("Broken", error));
    EXPECT_NE(error.find("bad/unknown_type.json"), std::string::npos) << error;
    EXPECT_NE(error.find("/Root/Child"), std::string::npos) << error;
    EXPECT_EQ(w->objects().size(), before);
    EXPECT_EQ(w->sceneName(), "Order");
    EXPECT_FALSE(w->loadScene("Nowhere", error));
    EXPECT_FALSE(w->loadScene(99, error));
}

TEST(World, DestroyIsDeferredAndADelayCountsGameTime) {
    TestWorld w(engineWorld());
    load(*w, "Order");
    w.frames(1);
    Object* b = w->findByPath("/A/B");
    Ref<Recorder> ref = b->getComponent<Recorder>();
    ObjRef a = w->findByPath("/A");
    w->destroy(b);
    EXPECT_TRUE(ref);  // still there until the end of the step
    w.frames(1);
    EXPECT_FALSE(ref);
    EXPECT_EQ(a->children().size(), 1u);

    w->destroy(a.get(), 0.5f);
    w->time().timeScale = 0;
    w.frames(60);  // a paused game keeps it
    EXPECT_TRUE(a);
    w->time().timeScale = 1;
    w.frames(29);
    EXPECT_TRUE(a);
    w.frames(2);
    EXPECT_FALSE(a);
}

TEST(World, FixedStepsCatchUpWithGameTimeAndStopAtTimeScaleZero) {
    TestWorld w(engineWorld());
    load(*w, "Order");
    w.frames(60);  // one second at 1/60: 50 steps of 0.02
    EXPECT_EQ(w->time().fixedStepCount(), 50);
    w->time().timeScale = 0;
    w.frames(60);
    EXPECT_EQ(w->time().fixedStepCount(), 50);
    EXPECT_EQ(w->time().deltaTime(), 0.0f);
    w->time().timeScale = 2;
    w.frames(30);
    EXPECT_EQ(w->time().fixedStepCount(), 100);
    w->frame(5.0);  // a frame is capped at 1/3 s
    EXPECT_NEAR(w->time().unscaledTime(), 2.5f + 1.0f / 3.0f, 1e-4f);
}

TEST(World, RoutinesWaitInGameTimeAndStopWhenTheirObjectGoes) {
    TestWorld w(engineWorld());
    load(*w, "Order");
    w.frames(1);
    auto* b = w->findByPath("/A/B")->getComponent<Recorder>();
    auto* a1 = w->findByPath("/A")->getComponent<Recorder>();
    b->spawn(b->WaitThenCount(0.5));
    a1->spawn(a1->WaitThenCount(0.5));
    w->findByPath("/A/B")->setActive(false);  // a hidden object's routines stop
    w->time().timeScale = 0;
    w.frames(120);
    EXPECT_EQ(a1->count, 0);
    w->time().timeScale = 1;
    w.frames(31);
    EXPECT_EQ(a1->count, 1);
    EXPECT_EQ(b->count, 0);
    a1->spawn(a1->WaitThenCount(1));
    w->destroy(w->findByPath("/A"));
    w.frames(120);
    EXPECT_EQ(w->scheduler().size(), 0u);
}

TEST(World, TemplatesInstantiateAtAPoseOrUnderAParentWithTheirOwnReferences) {
    TestWorld w(engineWorld());
    load(*w, "Order");
    const Template* crate = w->assets().templ("crate");
    ASSERT_NE(crate, nullptr);
    Object* one = w->instantiate(*crate, Vec3{5, 0, 0}, eulerToQuat({0, 90, 0}));
    ASSERT_NE(one, nullptr);
    auto* r = one->getComponent<Recorder>();
    ASSERT_TRUE(r->other);
    EXPECT_EQ(&r->other->object(), one->findChild("Lid"));
    EXPECT_NEAR(one->findChild("Lid")->transform.position().y, 1.0f, 1e-5f);

    Object* parent = w->findByPath("/A");
    parent->transform.localPosition = {0, 10, 0};
    Object* two = w->instantiate(*crate, parent, Vec3{1, 0, 0}, kIdentity);
    EXPECT_EQ(two->parent(), parent);
    EXPECT_NEAR(two->transform.position().y, 10.0f, 1e-5f);
    ASSERT_TRUE(two->getComponent<Recorder>()->other);  // a copy's reference points into that copy
    EXPECT_EQ(&two->getComponent<Recorder>()->other->object(), two->findChild("Lid"));
    EXPECT_EQ(w->findAllWithTag("Crate").size(), 2u);
    // Run-time objects come after the scene's, in creation order.
    EXPECT_EQ(w->objects().back()->name, "Lid");
    EXPECT_EQ(w->assets().templ("../bad/dangling"), nullptr);  // names never climb out
}

// The first instance of a template loads its file and later ones copy what it left: a broken
// template fails every instantiate with the loader's error, never a half-made object.
TEST(World, ABrokenTemplateFailsEveryInstantiateWithTheLoadersError) {
    TestWorld w(engineWorld());
    load(*w, "Order");
    const Template* broken = w->assets().templ("broken");
    ASSERT_NE(broken, nullptr);
    const size_t objects = w->objects().size();
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::string error;
        EXPECT_EQ(w->instantiate(*broken, Vec3{0, 0, 0}, kIdentity, &error), nullptr);
        EXPECT_NE(error.find("templates/broken.json: object '/Broken': field 'other': no object at './Nowhere'"),
                  std::string::npos)
            << error;
    }
    EXPECT_EQ(w->objects().size(), objects);
}

// A frame passes over the types with no callback of their own; every other one hears each
// step, frame and GUI pass, however it came by its callbacks.
TEST(World, EveryFrameCallbackATypeHasReachesItAndOnlyThose) {
    using T = ComponentType;
    EXPECT_EQ(componentType<Quiet>().frameCallbacks(), 0u);
    EXPECT_EQ(componentType<UpdateOnly>().frameCallbacks(), unsigned{T::kUpdate});
    EXPECT_EQ(componentType<Inherits>().frameCallbacks(), unsigned{T::kAllFrameCallbacks});
    EXPECT_EQ(componentType<Private>().frameCallbacks(), unsigned{T::kAllFrameCallbacks});

    TestWorld w(engineWorld());
    load(*w, "Order");
    Object* o = w->createObject("Counted");
    o->addComponent<Quiet>();
    auto* inherits = o->addComponent<Inherits>();
    auto* hidden = o->addComponent<Private>();
    auto* only = w->createObject("UpdateOnly")->addComponent<UpdateOnly>();
    w.frames(1);  // the starts, and the first frame's callbacks
    inherits->frames = inherits->passes = hidden->frames = hidden->passes = only->frames = 0;
    w.frames(60);
    EXPECT_EQ(inherits->steps, 50);
    EXPECT_EQ(inherits->frames, 60);
    EXPECT_EQ(inherits->passes, 60);
    EXPECT_EQ(hidden->steps, 50);
    EXPECT_EQ(hidden->frames, 60);
    EXPECT_EQ(hidden->passes, 60);
    EXPECT_EQ(only->frames, 60);
}

// An object that joins, goes or gains a callback at run time is in the frame's passes from the
// next one on, and one that went is never visited again (under the sanitizers a visit would be
// a use after free).
TEST(World, AnObjectThatJoinsGoesOrGainsACallbackIsInTheNextPass) {
    TestWorld w(engineWorld());
    load(*w, "Order");
    Object* o = w->createObject("QuietAtFirst");
    o->addComponent<Quiet>();
    w.frames(2);  // passed over: it has no callback
    auto* gained = o->addComponent<UpdateOnly>();
    auto* joined = w->createObject("Joined")->addComponent<UpdateOnly>();
    w.frames(1);  // their starts, then their first frames
    EXPECT_EQ(gained->frames, 1);
    EXPECT_EQ(joined->frames, 1);
    w->destroy(&joined->object());
    w.frames(5);
    EXPECT_EQ(gained->frames, 6);
    EXPECT_EQ(w->findByPath("/Joined"), nullptr);
}

TEST(World, RandomNumbersFollowTheSeed) {
    TestWorldOptions o = engineWorld();
    o.seed = 42;
    TestWorld a(o), b(o);
    for (int i = 0; i < 100; ++i) {
        const int x = a->random().range(1000, 5000);
        EXPECT_EQ(x, b->random().range(1000, 5000));
        EXPECT_GE(x, 1000);
        EXPECT_LT(x, 5000);
        const float f = a->random().range(-1.0f, 1.0f);
        EXPECT_EQ(f, b->random().range(-1.0f, 1.0f));
        EXPECT_GE(f, -1.0f);
        EXPECT_LE(f, 1.0f);
    }
}
