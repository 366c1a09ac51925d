// Instances of a template after its first are copies of the prototype its first load left: for
// the templates the game makes during play, a copy must be what a fresh load of the file gives,
// with every reference inside it pointing into the copy itself.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/scene_loader.h"
#include "engine/core/world.h"
#include "engine/ui/widgets.h"
#include "game/player/player_controller.h"
#include "support/test_world.h"

namespace {

using namespace engine;
using testing_support::TestWorld;

using Staged = std::vector<std::unique_ptr<Object>>;

int indexIn(const Staged& objects, const Object* o) {
    for (size_t i = 0; i < objects.size(); ++i)
        if (objects[i].get() == o) return static_cast<int>(i);
    return -1;
}

// Every object a value refers to, in field order: references, bindings, and those inside lists
// and described structs.
void targetsOf(const TypeInfo& type, void* value, std::vector<Object*>& out) {
    if (auto* ref = dynamic_cast<const RefTypeBase*>(&type)) {
        out.push_back(ref->targetObject(value));
    } else if (dynamic_cast<const BindingType*>(&type)) {
        out.push_back(static_cast<Binding*>(value)->target.get());
    } else if (dynamic_cast<const SequenceType*>(&type)) {
        Place self;
        self.type = &type;
        self.ptr = value;
        Place element;
        std::string error;
        for (size_t i = 0; type.element(self, i, element, error); ++i) targetsOf(*element.type, element.ptr, out);
    } else if (auto* fields = dynamic_cast<const StructType*>(&type)) {
        for (auto& f : fields->fields())
            if (f.address) targetsOf(*f.type, f.address(value), out);
    }
}

// What a load made, object by object, as the console would print it, with each reference given
// as the index of its target among the load's own objects (-1 for one outside them).
struct Snapshot {
    std::vector<std::string> lines;
    std::vector<int> targets;
    size_t nonNullTargets = 0;
};

Snapshot snapshotOf(const Staged& objects) {
    Snapshot p;
    for (auto& o : objects) {
        p.lines.push_back(o->path() + " tag=" + o->tag + " layer=" + std::to_string(o->layer) +
                          " active=" + std::to_string(o->activeSelf()) + " parent=" + std::to_string(indexIn(objects, o->parent())) +
                          " pose=" + typeOf<Vec3>().toText(&o->transform.localPosition) + "|" +
                          typeOf<Quat>().toText(&o->transform.localRotation) + "|" + typeOf<Vec3>().toText(&o->transform.localScale));
        for (auto& c : o->components()) {
            const ComponentType& type = c->type();
            p.lines.push_back("  " + type.name() + " enabled=" + std::to_string(c->enabled()));
            void* self = type.self(c.get());
            for (auto& f : type.fields()) {
                if (!f.address) continue;
                p.lines.push_back("    " + f.name + " = " + f.type->toText(f.address(self)));
                std::vector<Object*> targets;
                targetsOf(*f.type, f.address(self), targets);
                for (Object* t : targets) {
                    p.targets.push_back(t ? indexIn(objects, t) : -2);
                    if (t) ++p.nonNullTargets;
                }
            }
        }
    }
    return p;
}

}  // namespace

TEST(TemplateCopy, ACopyIsWhatAFreshLoadGivesAndItsReferencesPointIntoIt) {
    TestWorld w;
    size_t referencesSeen = 0;
    for (const char* name : {"avatars/swat", "avatars/robber", "avatars/spectator", "weapons/grenade", "weapons/grenade_online",
                             "weapons/stun_online", "drones/drone", "bots/mp_swat", "bots/mp_robber", "bots/swat",
                             "effects/explosion", "ui/server_row", "ui/tdm_kick_row"}) {
        SCOPED_TRACE(name);
        const Template* t = w->assets().templ(name);
        ASSERT_NE(t, nullptr);
        std::string error;
        const Prototype* prototype = w->prototype(*t, error);
        ASSERT_NE(prototype, nullptr) << error;
        ASSERT_TRUE(prototype->copyable());
        Staged fresh, copy = prototype->instance(*w);
        ASSERT_TRUE(SceneLoader(*w).loadTemplate(*t, fresh, error)) << error;

        const Snapshot loaded = snapshotOf(fresh), copied = snapshotOf(copy);
        EXPECT_EQ(copied.lines, loaded.lines);
        EXPECT_EQ(copied.targets, loaded.targets);  // the same objects, each found in the copy
        for (int target : copied.targets) EXPECT_NE(target, -1);
        referencesSeen += copied.nonNullTargets;
        // The prototype itself stays apart: nothing in the copy is one of its objects.
        for (auto& o : copy) EXPECT_EQ(indexIn(prototype->objects(), o.get()), -1);
    }
    EXPECT_GT(referencesSeen, 0u);  // the table holds templates with references inside them
}

// A prototype is read once, copied many times: what happens to one instance in play never
// reaches the next, and each instance gets the object ids a load would have given it.
TEST(TemplateCopy, AnInstanceChangedInPlayLeavesTheNextAsTheTemplateMadeIt) {
    TestWorld w;
    const Template* t = w->assets().templ("avatars/swat");
    ASSERT_NE(t, nullptr);
    Object* first = w->instantiate(*t, Vec3{0, 0, 0}, kIdentity);
    ASSERT_NE(first, nullptr);
    auto* controller = first->getComponentInChildren<game::PlayerController>();
    ASSERT_NE(controller, nullptr);
    const float speed = controller->movementSpeed;
    controller->movementSpeed = speed + 7;
    first->name = "Renamed";
    w.frames(3);

    const std::uint64_t before = w->createObject("Marker")->id();
    Object* second = w->instantiate(*t, Vec3{3, 0, 0}, kIdentity);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->id(), before + 1);  // the prototype's own objects took no ids
    EXPECT_NE(second->name, "Renamed");
    auto* again = second->getComponentInChildren<game::PlayerController>();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->movementSpeed, speed);
}
