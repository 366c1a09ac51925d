#pragma once
// A smooth follow camera (the drone's): every fixed step it turns toward its target and moves
// toward a point held at `offset` in the target's own axes.
#include "engine/core/object.h"

namespace game {

class CameraFollow final : public engine::Behaviour {
public:
    engine::ObjRef objectToFollow;
    engine::Vec3 offset{0, 0, 0};  // target right (x), up (y) and forward (z)
    float followSpeed = 10;
    float lookSpeed = 10;

    void fixedUpdate() override;

    static void describe(engine::Describe<CameraFollow>& d) {
        d.field("objectToFollow", &CameraFollow::objectToFollow)
            .field("offset", &CameraFollow::offset)
            .field("followSpeed", &CameraFollow::followSpeed)
            .field("lookSpeed", &CameraFollow::lookSpeed);
    }
    static constexpr const char* kType = "CameraFollow";
};

}  // namespace game
