/*
 * Ties a world's physics callbacks to its log so that tests can compare plain strings. A world
 * built from options() gets the registry that knows ContactLog, both for components added in code
 * and for scene data. During steps() that component writes one line per contact or trigger
 * callback into the world's log, and events() later picks those lines out in the order they were
 * recorded.
 */
#pragma once
// Worlds for the physics tests: the engine's types, the physics types and a behaviour that logs
// the physics events it hears as "LABEL event OTHER".
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "support/recorder.h"
#include "support/test_world.h"

namespace physics_test {

class ContactLog final : public engine::Behaviour {
public:
    std::string label;
    engine::Vec3 lastNormal{0, 0, 0};
    void onCollisionEnter(const engine::Collision& c) override {
        // Exits leave this untouched, so it keeps the normal of the latest enter.
        lastNormal = c.normal;
        note("collisionEnter", *c.other);
    }
    void onCollisionExit(const engine::Collision& c) override { note("collisionExit", *c.other); }
    void onTriggerEnter(engine::Object& o) override { note("triggerEnter", o); }
    void onTriggerExit(engine::Object& o) override { note("triggerExit", o); }
    static void describe(engine::Describe<ContactLog>& d) { d.field("label", &ContactLog::label); }
    static constexpr const char* kType = "ContactLog";

private:
    void note(const char* what, engine::Object& other) { world().log().record(label + " " + what + " " + other.name); }
};

// Built once and shared by all worlds; options() hands out its address, so it has to outlive each
// of them.
inline const engine::Registry& registry() {
    static const engine::Registry r = [] {
        engine::Registry reg;
        engine::registerEngineTypes(reg);
        engine::registerPhysicsTypes(reg);
        reg.add<ContactLog>();
        return reg;
    }();
    return r;
}

inline testing_support::TestWorldOptions options(bool loadRange = true) {
    testing_support::TestWorldOptions o;
    o.assetDir = KORVANE_PHYSICS_TEST_ASSETS;
    o.registry = &registry();
    o.loadFirstScene = loadRange;
    return o;
}

inline engine::Object* addBox(engine::World& w, std::string name, engine::Vec3 pos, engine::Vec3 size,
                              engine::Vec3 euler = {0, 0, 0}) {
    engine::Object* o = w.createObject(std::move(name));
    o->transform.setPosition(pos);
    o->transform.setEulerAngles(euler);
    o->addComponent<engine::BoxCollider>()->size = size;
    w.part<engine::PhysicsWorld>().syncTransforms();  // the size set after the collider joined
    return o;
}

// The physics log lines, in order.
inline std::vector<std::string> events(engine::World& w) {
    std::vector<std::string> out;
    // The leading space matches the gap note() puts after the label, as in "Box collisionEnter
    // Floor".
    for (auto& r : w.log().records())
        if (r.find(" collision") != std::string::npos || r.find(" trigger") != std::string::npos) out.push_back(r);
    return out;
}

inline void steps(engine::World& w, int n) {
    // 50 frames make one second of game time.
    for (int i = 0; i < n; ++i) w.frame(0.02);
}

}  // namespace physics_test
