// NavMeshAgent: walking a planned path in real frames, arriving, stopping, turning, and what a
// disabled or misplaced agent does.
#include <gtest/gtest.h>

#include <cmath>

#include "nav_fixture.h"

namespace {

using engine::NavMeshAgent;
using engine::Vec3;
using namespace nav_test;

constexpr double kFrame = 1.0 / 60;

NavMeshAgent* addAgent(engine::World& w, Vec3 at) {
    engine::Object* o = w.createObject("Agent");
    o->layer = 9;
    o->transform.setPosition(at);
    return o->addComponent<NavMeshAgent>();
}

float horizontalSpeed(Vec3 v) { return std::hypot(v.x, v.z); }
float horizontalDistance(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }
// The velocity has to be exactly zero, so an agent still braking inside its stopping distance has
// not arrived. An agent with no path reads a remaining distance of 0 and also passes when it
// stands still, which is why the tests check the position as well.
bool arrived(const NavMeshAgent& a) {
    return a.remainingDistance() <= a.stoppingDistance && a.velocity() == Vec3(0, 0, 0);
}

// Runs frames until the agent has arrived or `seconds` have gone; calls `each` after every frame.
template <class F>
int walk(engine::World& w, NavMeshAgent& a, double seconds, F&& each) {
    int frames = 0;
    // 20 seconds allow about 1200 frames. On arrival the loop breaks before the increment, so the
    // count returned is one less than the frames run.
    for (; frames < seconds / kFrame; ++frames) {
        w.frame(kFrame);
        each();
        // The first frame is never taken for an arrival, so at least two are run when the time
        // allows.
        if (arrived(a) && frames > 0) break;
    }
    return frames;
}
int walk(engine::World& w, NavMeshAgent& a, double seconds) {
    return walk(w, a, seconds, [] {});
}

// Matches the footprint of addWall's box, 16 x 0.5 m around the origin. Height is ignored, and
// only the agent's centre is tested, not its width.
bool insideWall(Vec3 p) { return std::abs(p.x) < 8 && std::abs(p.z) < 0.25f; }

TEST(NavMeshAgent, WalksAroundTheWallAndStandsStillOnArriving) {
    for (float stopping : {0.0f, 1.5f}) {
        SCOPED_TRACE(testing::Message() << "stopping distance " << stopping);
        testing_support::TestWorld w(emptyOptions());
        addFloor(*w);
        addWall(*w);
        NavMeshAgent* a = addAgent(*w, {0, 0, -6});
        a->speed = 4;
        a->stoppingDistance = stopping;
        const Vec3 goal{0, 0, 6};
        ASSERT_TRUE(a->SetDestination(goal));
        // No frame has run since SetDestination: the path is there as soon as the call returns.
        EXPECT_FALSE(a->pathPending());
        EXPECT_TRUE(a->hasPath());
        EXPECT_EQ(a->destination(), goal);
        const float planned = a->remainingDistance();
        // The shortest way round an end of the wall is about 2 x sqrt(8^2 + 6^2) = 20 m, while the
        // straight line is 12 m.
        EXPECT_GT(planned, 19) << "around the wall's end, not straight through";

        float fastest = 0;
        bool crossed = false;
        const int frames = walk(*w, *a, 20, [&] {
            const Vec3 p = a->transform().position();
            crossed = crossed || insideWall(p);
            fastest = std::max(fastest, horizontalSpeed(a->velocity()));
            EXPECT_NEAR(p.y, 0, 0.15f);
        });
        EXPECT_FALSE(crossed);
        EXPECT_TRUE(arrived(*a));
        EXPECT_NEAR(fastest, a->speed, 0.01f) << "reaches its speed and keeps under it";
        // Walking time at 4 m/s plus speeding up and braking, nowhere near the 20 s allowed.
        EXPECT_LT(frames * kFrame, planned / a->speed + 2);
        const Vec3 at = a->transform().position();
        // The last leg runs straight from the wall's end to the goal, so the distance left along
        // the path equals the straight-line distance measured here.
        EXPECT_NEAR(horizontalDistance(at, goal), stopping, 0.05f);
        EXPECT_EQ(a->hasPath(), stopping > 0) << "a path walked to its very end is done";

        // Arrived is arrived: it stays put.
        for (int i = 0; i < 30; ++i) w->frame(kFrame);
        EXPECT_EQ(a->transform().position(), at);
        EXPECT_EQ(a->velocity(), Vec3(0, 0, 0));
    }
}

TEST(NavMeshAgent, SpeedsUpAtItsAccelerationAndTurnsAtItsAngularSpeed) {
    testing_support::TestWorld w(emptyOptions());
    addFloor(*w);
    NavMeshAgent* a = addAgent(*w, {0, 0, 0});  // facing +z
    a->speed = 3;
    a->acceleration = 6;
    a->angularSpeed = 90;
    // The goal lies at a right angle to the way the agent faces, so speeding up and turning can be
    // measured apart.
    ASSERT_TRUE(a->SetDestination({12, 0, 0}));

    w->frame(kFrame);
    // After one frame that is 6 / 60 = 0.1 m/s, and the turn below is 90 / 60 = 1.5 degrees. The
    // velocity points at the goal at once; it does not wait for the body to turn.
    EXPECT_NEAR(horizontalSpeed(a->velocity()), 6 * kFrame, 1e-3f);
    EXPECT_NEAR(a->velocity().x, horizontalSpeed(a->velocity()), 1e-4f) << "toward the goal along +x";
    EXPECT_NEAR(a->transform().eulerAngles().y, 90 * kFrame, 0.01f) << "a frame's worth of turning";

    // Full speed takes 3 / 6 = 0.5 s and the quarter turn 1 s, so 61 frames cover both, with the
    // goal still far enough off that braking has not begun.
    for (int i = 0; i < 60; ++i) w->frame(kFrame);
    EXPECT_NEAR(horizontalSpeed(a->velocity()), 3, 1e-3f);
    EXPECT_NEAR(a->transform().eulerAngles().y, 90, 0.01f) << "faces where it walks";
    EXPECT_NEAR(a->transform().eulerAngles().x, 0, 0.01f);

    // Told not to turn, it walks back the other way still facing +x.
    a->updateRotation = false;
    ASSERT_TRUE(a->SetDestination({-6, 0, 0}));
    // Two seconds at 3 m/s cover at most 6 m, less than the way back to x -6, so the agent is
    // still walking when its velocity is read.
    for (int i = 0; i < 120; ++i) w->frame(kFrame);
    EXPECT_LT(a->velocity().x, 0);
    EXPECT_NEAR(a->transform().eulerAngles().y, 90, 0.01f);
}

TEST(NavMeshAgent, StopKeepsThePathAndResumeGoesOn) {
    testing_support::TestWorld w(emptyOptions());
    addFloor(*w);
    NavMeshAgent* a = addAgent(*w, {-10, 0, 0});
    ASSERT_TRUE(a->SetDestination({10, 0, 0}));
    for (int i = 0; i < 60; ++i) w->frame(kFrame);
    const float left = a->remainingDistance();
    // Makes sure it has walked over half a metre of its 20 m before it is stopped.
    ASSERT_LT(left, 19.5f);

    a->Stop();
    EXPECT_TRUE(a->isStopped());
    // Taken before the next frame, so the exact comparison below allows no gliding to a halt.
    const Vec3 at = a->transform().position();
    for (int i = 0; i < 60; ++i) w->frame(kFrame);
    EXPECT_EQ(a->transform().position(), at);
    EXPECT_EQ(a->velocity(), Vec3(0, 0, 0));
    EXPECT_TRUE(a->hasPath());
    EXPECT_FLOAT_EQ(a->remainingDistance(), left);

    a->Resume();
    EXPECT_FALSE(a->isStopped());
    walk(*w, *a, 20);
    EXPECT_TRUE(arrived(*a));
    EXPECT_NEAR(a->transform().position().x, 10, 0.01f);

    // ResetPath drops the way without stopping the agent.
    ASSERT_TRUE(a->SetDestination({0, 0, 0}));
    a->ResetPath();
    EXPECT_FALSE(a->hasPath());
    EXPECT_EQ(a->remainingDistance(), 0);
    w->frame(kFrame);
    EXPECT_NEAR(a->transform().position().x, 10, 0.01f);
}

TEST(NavMeshAgent, DisabledAgentIgnoresDestinationsAndStandsStill) {
    testing_support::TestWorld w(emptyOptions());
    addFloor(*w);
    NavMeshAgent* a = addAgent(*w, {0, 0, 0});
    // This frame runs while the agent is enabled but has no destination; the position check below
    // covers it too.
    w->frame(kFrame);
    a->setEnabled(false);
    // The point is on the floor, so the refusal comes from the agent being disabled.
    EXPECT_FALSE(a->SetDestination({5, 0, 5}));
    EXPECT_FALSE(a->hasPath());
    for (int i = 0; i < 30; ++i) w->frame(kFrame);
    EXPECT_EQ(a->transform().position(), Vec3(0, 0, 0));

    // Switched off while walking (a bot that dies), it stops where it is and forgets the way.
    a->setEnabled(true);
    ASSERT_TRUE(a->SetDestination({10, 0, 0}));
    for (int i = 0; i < 30; ++i) w->frame(kFrame);
    a->setEnabled(false);
    // No frame has run since the switch-off, so the velocity and the path must be cleared by
    // setEnabled itself.
    const Vec3 at = a->transform().position();
    EXPECT_GT(at.x, 0.5f);
    EXPECT_EQ(a->velocity(), Vec3(0, 0, 0));
    EXPECT_FALSE(a->hasPath());
    for (int i = 0; i < 30; ++i) w->frame(kFrame);
    EXPECT_EQ(a->transform().position(), at);
}

TEST(NavMeshAgent, AgentOffTheMeshIsPutOnItAndWarpMovesItAtOnce) {
    testing_support::TestWorld w(emptyOptions());
    addFloor(*w);
    NavMeshAgent* a = addAgent(*w, {2, 1.2f, 2});  // dropped in above the floor
    // The destination is accepted while the agent still hangs 1.2 m up; the next frame brings it
    // down to the floor.
    ASSERT_TRUE(a->SetDestination({6, 0, 2}));
    w->frame(kFrame);
    EXPECT_NEAR(a->transform().position().y, 0, 0.1f);
    walk(*w, *a, 10);
    EXPECT_TRUE(arrived(*a));
    EXPECT_NEAR(a->transform().position().x, 6, 0.01f);

    // Gives the warp a path to drop.
    ASSERT_TRUE(a->SetDestination({-6, 0, 2}));
    EXPECT_TRUE(a->Warp({-3, 0.8f, 4}));
    EXPECT_NEAR(a->transform().position().x, -3, 0.01f);
    EXPECT_NEAR(a->transform().position().y, 0, 0.1f);
    EXPECT_FALSE(a->hasPath()) << "a warp drops the path";
    const Vec3 at = a->transform().position();
    // A failed warp returns false and leaves the agent where it was.
    EXPECT_FALSE(a->Warp({0, 20, 0})) << "nowhere near the mesh";
    EXPECT_EQ(a->transform().position(), at);
}

TEST(NavMeshAgent, WalksUpTheRampOntoTheTerrace) {
    testing_support::TestWorld w(sceneOptions());
    std::string error;
    ASSERT_TRUE(w->loadScene("Terrace", error)) << error;
    NavMeshAgent* a = addAgent(*w, {-6, 0, -5});
    const Vec3 goal{-6, 2, 14};
    ASSERT_TRUE(a->SetDestination(goal));
    float highest = 0;
    walk(*w, *a, 30, [&] {
        const Vec3 p = a->transform().position();
        highest = std::max(highest, p.y);
        // The ramp climbs 2 m over z 0 .. 8, so height is z / 4: 1 m at z 4. Half a metre is left
        // out at either end, where the slope meets level ground.
        if (p.z > 0.5f && p.z < 7.5f) {
            EXPECT_TRUE(p.x > 6 && p.x < 9) << "beside the ramp at " << p.x << " " << p.z;
            EXPECT_NEAR(p.y, p.z / 4, 0.15f) << "on the ramp's slope";
        }
    });
    EXPECT_TRUE(arrived(*a));
    EXPECT_NEAR(a->transform().position().y, 2, 0.1f);
    EXPECT_NEAR(horizontalDistance(a->transform().position(), goal), 0, 0.01f);
    EXPECT_LT(highest, 2.1f);
}

TEST(NavMeshAgent, UnreachableGoalWalksToTheNearestPointAndNoGoalNoPath) {
    testing_support::TestWorld w(emptyOptions());
    addFloor(*w, {-5, -0.5f, 0}, {10, 1, 10});  // x -10 .. 0
    addFloor(*w, {15, -0.5f, 0}, {10, 1, 10});  // an island, x 10 .. 20
    NavMeshAgent* a = addAgent(*w, {-8, 0, 0});
    // 35 m past the floor's edge there is no mesh near the goal, so it is refused. The island's
    // goal below is on the mesh and is accepted, though no way leads there.
    EXPECT_FALSE(a->SetDestination({-5, 0, 40}));
    EXPECT_FALSE(a->hasPath());
    ASSERT_TRUE(a->SetDestination({15, 0, 0}));
    walk(*w, *a, 10);
    // Holds about 15 m short of the goal asked for, since the remaining distance counts to the
    // path's end.
    EXPECT_TRUE(arrived(*a));
    EXPECT_NEAR(a->transform().position().x, -0.4f, 0.25f) << "at the edge facing the island";
}

TEST(NavMeshAgent, AgentThatSurvivesALoadWalksTheNewScenesMesh) {
    testing_support::TestWorld w(sceneOptions());
    std::string error;
    ASSERT_TRUE(w->loadScene("Open", error)) << error;
    NavMeshAgent* a = addAgent(*w, {0, 0, -6});
    // Without this the agent would go with its scene on the next load, and the pointer with it.
    a->object().dontDestroyOnLoad();
    ASSERT_TRUE(a->SetDestination({0, 0, 6}));
    // The agent's corners leave out its own position: a straight way has one here, where findPath
    // gives two.
    EXPECT_EQ(a->corners().size(), 1u) << "straight across the open floor";
    ASSERT_TRUE(w->loadScene("Walled", error)) << error;
    bool crossed = false;
    // The destination is not set again after the load, so the agent has to find its way round the
    // new wall by itself.
    walk(*w, *a, 20, [&] { crossed = crossed || insideWall(a->transform().position()); });
    EXPECT_FALSE(crossed) << "walked through the new scene's wall";
    EXPECT_TRUE(arrived(*a));
    EXPECT_NEAR(a->transform().position().z, 6, 0.01f);
}

TEST(NavMeshAgent, DrivenFromTheConsole) {
    testing_support::TestWorld w(sceneOptions());
    w.run("load Walled");
    // The agent comes from the scene and is addressed by its component type; the call prints its
    // return value and a newline.
    EXPECT_EQ(w.run("call @NavMeshAgent.SetDestination \"0 0 6\""), "true\n");
    EXPECT_EQ(w.get("@NavMeshAgent.pathPending"), "false");
    EXPECT_EQ(w.get("@NavMeshAgent.hasPath"), "true");
    EXPECT_GT(std::stof(w.get("@NavMeshAgent.remainingDistance")), 19);
    // Ten seconds must be enough for the walk of about 20 m round the wall.
    w.run("wait 10");
    EXPECT_LE(std::stof(w.get("@NavMeshAgent.remainingDistance")), 0.5f);
    EXPECT_EQ(w.get("@NavMeshAgent.velocity"), "0 0 0");
    w.run("set @NavMeshAgent.isStopped true");
    EXPECT_EQ(w.get("@NavMeshAgent.isStopped"), "true");
}

}  // namespace
