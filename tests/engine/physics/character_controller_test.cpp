// The character controller on a course of its own beside the range: walking, sliding along a
// wall, steps, slopes, falling fast, and the triggers it walks through.
#include <gtest/gtest.h>

#include <ostream>

#include "physics_fixture.h"

using namespace engine;
using physics_test::addBox;
using physics_test::events;
using physics_test::options;
using physics_test::steps;
using testing_support::TestWorld;

namespace {

// Walks the controller at `speed` (m/s) each fixed step, with a steady fall.
class Walker final : public Behaviour {
public:
    Vec3 speed{0, 0, 0};
    float fall = 3;
    int lastFlags = 0;
    void fixedUpdate() override {
        const float dt = world().time().deltaTime();
        lastFlags = object().getComponent<CharacterController>()->Move(speed * dt - Vec3(0, fall * dt, 0));
    }
    static void describe(Describe<Walker>&) {}
    static constexpr const char* kType = "Walker";
};

constexpr float kX = 100;  // the course lies beside the range

struct Course {
    TestWorld w{options()};
    Object* player = nullptr;
    CharacterController* cc = nullptr;
    Walker* walker = nullptr;
    Course() {
        addBox(*w, "CourseFloor", {kX, -0.5f, 0}, {40, 1, 40});
        player = w->createObject("Player");
        player->transform.setPosition({kX, 0.05f, 0});
        cc = player->addComponent<CharacterController>();
        cc->radius = 0.4f;
        cc->height = 1.8f;
        cc->center = {0, 0.9f, 0};
        cc->stepOffset = 0.3f;
        cc->slopeLimit = 45;
        walker = player->addComponent<Walker>();
        w->part<PhysicsWorld>().syncTransforms();
        steps(*w, 2);  // settles onto the floor
    }
    Vec3 feet() const { return player->transform.position(); }
    void walk(Vec3 speed, int n) {
        walker->speed = speed;
        steps(*w, n);
    }
};

TEST(CharacterController, WalksOnFlatGroundGroundedAndThroughATrigger) {
    Course c;
    Object* gate = addBox(*c.w, "Gate", {kX, 1, 4}, {3, 2, 0.5f});
    gate->getComponent<BoxCollider>()->isTrigger = true;
    gate->addComponent<physics_test::ContactLog>()->label = "Gate";
    EXPECT_TRUE(c.cc->isGrounded());
    EXPECT_NEAR(c.feet().y, 0, 0.05f);
    c.walk({0, 0, 4}, 50);  // one second
    EXPECT_NEAR(c.feet().z, 4, 0.05f);
    EXPECT_NEAR(c.feet().y, 0, 0.05f);
    EXPECT_NEAR(c.feet().x, kX, 1e-4);
    EXPECT_TRUE(c.cc->isGrounded());
    EXPECT_NE(c.walker->lastFlags & CollidedBelow, 0);
    EXPECT_NEAR(c.cc->velocity().z, 4, 0.05f);
    EXPECT_EQ(events(*c.w), (std::vector<std::string>{"Gate triggerEnter Player"}));
    c.walk({0, 0, 4}, 50);
    EXPECT_EQ(events(*c.w), (std::vector<std::string>{"Gate triggerEnter Player", "Gate triggerExit Player"}));
    // Off the edge of the course floor it falls and is no longer grounded.
    c.walk({0, 0, 20}, 40);
    EXPECT_FALSE(c.cc->isGrounded());
    EXPECT_LT(c.feet().y, -0.5f);
}

// Placed with its feet exactly on the floor (no skin gap yet, as a scene places a player), the
// capsule touches the floor: walking glides along it rather than sticking.
TEST(CharacterController, WalksOffFromFeetExactlyOnTheFloor) {
    Course c;
    // A slab whose top at 0 leaves the capsule's round bottom exactly its radius above the top.
    addBox(*c.w, "Slab", {kX + 50, -0.35f, 0}, {10, 0.7f, 10});
    c.player->transform.setPosition({kX + 50, 0, 0});
    c.w->part<PhysicsWorld>().syncTransforms();
    c.walk({0, 0, 4}, 25);
    EXPECT_NEAR(c.feet().z, 2, 0.05f);
    EXPECT_NEAR(c.feet().y, 0, 0.05f);
    EXPECT_TRUE(c.cc->isGrounded());
}

TEST(CharacterController, SlidesAlongAWallMetAtAnAngle) {
    Course c;
    Object* wall = addBox(*c.w, "Wall", {kX, 1, 4}, {20, 2, 0.5f}, {0, 45, 0});
    c.walk({0, 0, 4}, 100);
    const Vec3 n = wall->transform.forward();
    const float gap = std::abs(glm::dot(c.feet() - wall->transform.position(), n)) - 0.25f;
    EXPECT_GE(gap, c.cc->radius - 1e-3f);       // never into the wall
    EXPECT_LT(gap, c.cc->radius + 0.1f);        // but against it
    EXPECT_LT(c.feet().x, kX - 1.5f);           // carried along it, away from +x
    EXPECT_NE(c.walker->lastFlags & CollidedSides, 0);
    EXPECT_TRUE(c.cc->isGrounded());
}

struct ObstacleCase {
    const char* what;
    float height;     // a step's height, or 0 for a slope
    float slope;      // degrees
    bool passes;
};
// Printed by name, so test names stay the same from run to run.
inline void PrintTo(const ObstacleCase& c, std::ostream* os) { *os << c.what; }

class Obstacles : public ::testing::TestWithParam<ObstacleCase> {};

TEST_P(Obstacles, ClimbsWhatTheLimitsAllowAndNoMore) {
    const ObstacleCase& k = GetParam();
    Course c;
    if (k.height > 0) {
        addBox(*c.w, "Step", {kX, k.height / 2, 5}, {4, k.height, 6});
    } else {
        // A ramp whose top face rises in +z from (kX, 0, 2).
        const Quat q = eulerToQuat({-k.slope, 0, 0});
        const Vec3 up = q * kUp, along = q * kForward;
        addBox(*c.w, "Ramp", Vec3(kX, 0, 2) + along * 5.0f - up * 0.1f, {4, 0.2f, 10}, {-k.slope, 0, 0});
    }
    c.walk({0, 0, 3}, 75);
    if (k.height > 0) {
        if (k.passes) {
            EXPECT_GT(c.feet().z, 2.5f);
            EXPECT_NEAR(c.feet().y, k.height, 0.05f);
        } else {
            EXPECT_LT(c.feet().z, 2 - c.cc->radius + 0.01f);
            EXPECT_NEAR(c.feet().y, 0, 0.05f);
        }
    } else if (k.passes) {
        EXPECT_GT(c.feet().z, 4.0f);
        EXPECT_GT(c.feet().y, 1.0f);
    } else {
        EXPECT_LT(c.feet().z, 2.2f);
        EXPECT_LT(c.feet().y, 0.2f);
    }
    EXPECT_TRUE(c.cc->isGrounded());
}

INSTANTIATE_TEST_SUITE_P(Course, Obstacles,
                         ::testing::Values(ObstacleCase{"LowStep", 0.2f, 0, true},
                                           ObstacleCase{"StepJustBelowOffset", 0.28f, 0, true},
                                           ObstacleCase{"HighStep", 0.45f, 0, false},
                                           ObstacleCase{"GentleSlope", 0, 30, true},
                                           ObstacleCase{"SteepSlope", 0, 60, false}),
                         [](const auto& p) { return std::string(p.param.what); });

TEST(CharacterController, DoesNotTunnelThroughThinFloorsOrWalls) {
    Course c;
    addBox(*c.w, "Plate", {kX + 5, 10, 0}, {2, 0.02f, 2});
    c.player->transform.setPosition({kX + 5, 30, 0});
    c.w->part<PhysicsWorld>().syncTransforms();
    int flags = c.cc->Move({0, -100, 0});  // far more than one step's fall
    EXPECT_NE(flags & CollidedBelow, 0);
    EXPECT_TRUE(c.cc->isGrounded());
    EXPECT_NEAR(c.feet().y, 10.01f, 0.05f);

    addBox(*c.w, "Sheet", {kX, 1, 6}, {4, 2, 0.02f});
    c.player->transform.setPosition({kX, 0.02f, 0});
    c.cc->Move({0, -0.1f, 0});
    flags = c.cc->Move({0, 0, 50});
    EXPECT_NE(flags & CollidedSides, 0);
    EXPECT_LT(c.feet().z, 6 - c.cc->radius);
}

TEST(CharacterController, DisabledControllerLeavesTheWorld) {
    Course c;
    auto& p = c.w->part<PhysicsWorld>();
    auto hit = p.raycast({kX, 1, -3}, {0, 0, 1}, 10);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object, c.player);
    EXPECT_EQ(hit->collider, nullptr);
    c.cc->setEnabled(false);
    EXPECT_FALSE(p.raycast({kX, 1, -3}, {0, 0, 1}, 10));
}

}  // namespace
