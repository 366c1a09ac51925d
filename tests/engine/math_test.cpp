/*
 * Checks the engine's rotation and vector helpers against results worked out by hand. Angles go in
 * as degrees, become quaternions and are judged by where they send an axis, by comparison with a
 * product built in glm, or by reading the angles back. Cases run through expectNear, which
 * compares per component.
 */
#include <gtest/gtest.h>

#include "engine/core/math.h"

using namespace engine;

namespace {
void expectNear(Vec3 a, Vec3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}
}  // namespace

TEST(Math, PositiveXPitchesForwardDownAndPositiveYTurnsTowardPlusX) {
    // Forward is +z, so a pitch of 30 gives y = -sin 30 = -0.5 and z = cos 30 = 0.866.
    expectNear(eulerToQuat({30, 0, 0}) * kForward, {0, -0.5f, 0.8660254f});
    expectNear(eulerToQuat({0, 90, 0}) * kForward, {1, 0, 0});
    expectNear(eulerToQuat({0, 0, 90}) * kRight, {0, 1, 0});
}

TEST(Math, RotationAppliesZThenXThenY) {
    const Quat q = eulerToQuat({20, 30, 40});
    // A quaternion product applies its rightmost factor first, hence Z on the right and Y on the
    // left.
    const Quat manual = glm::angleAxis(glm::radians(30.0f), kUp) * glm::angleAxis(glm::radians(20.0f), kRight) *
                        glm::angleAxis(glm::radians(40.0f), kForward);
    // q and -q are the same rotation, so a dot product of -1 is a match too.
    EXPECT_NEAR(glm::abs(glm::dot(q, manual)), 1.0f, 1e-6f);
}

TEST(Math, EulerAnglesReadBackInTheirRanges) {
    struct Case { Vec3 in, out; };
    for (auto [in, out] : {Case{{10, 20, 30}, {10, 20, 30}},
                           {{-10, 0, 0}, {350, 0, 0}},       // looking up reads as 350
                           {{0, -90, 0}, {0, 270, 0}},
                           {{45, 400, -30}, {45, 40, 330}},
                           {{89, 10, 0}, {89, 10, 0}}}) {
        expectNear(quatToEuler(eulerToQuat(in)), out, 2e-3f);
    }
}

TEST(Math, LookRotationFacesTheDirection) {
    // The last direction is almost straight down, where little is left to fix the sideways axis.
    for (Vec3 dir : {Vec3{1, 0, 0}, Vec3{0, 0, -1}, Vec3{1, 1, 1}, Vec3{0, -1, 0.001f}}) {
        expectNear(lookRotation(dir) * kForward, glm::normalize(dir), 1e-3f);
    }
    EXPECT_NEAR(angleBetween({1, 0, 0}, {0, 0, 5}), 90.0f, 1e-4f);
}

TEST(Math, MoveTowardsStepsAlongTheWayAndStopsAtTheGoal) {
    struct Case { Vec3 from, to; float step; Vec3 expected; };
    // In the diagonal case the goal is 5 away, so a step of 2.5 lands halfway, at (0, 1.5, 2).
    for (auto [from, to, step, expected] : {Case{{0, 0, 0}, {10, 0, 0}, 3, {3, 0, 0}},
                                            {{0, 0, 0}, {0, 3, 4}, 2.5f, {0, 1.5f, 2}},   // along the diagonal
                                            {{1, 1, 1}, {1, 1, 2}, 5, {1, 1, 2}},         // never past the goal
                                            {{1, 1, 1}, {1, 1, 2}, 1, {1, 1, 2}},         // exactly there
                                            {{2, 2, 2}, {2, 2, 2}, 1, {2, 2, 2}},         // already there: no NaN
                                            {{0, 0, 0}, {10, 0, 0}, 0, {0, 0, 0}}}) {
        expectNear(moveTowards(from, to, step), expected, 1e-5f);
    }
}
