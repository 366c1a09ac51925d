#pragma once
// The two small behaviours that move a launch along: `loading` in the first scene loads the
// boot scene (and asks for the native advertisement "102"); `logo`, for a boot scene that
// wants it, goes straight on to the main menu. Our boot scene uses the profile's boot delay
// instead, so a dedicated server can stay in it.
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/platform/ad_bridge.h"

namespace game {

class loading final : public engine::Behaviour {
public:
    void start() override {
        world().requestLoad(1);
        world().ads().show("ADShowNative", std::string("102"));
    }
    static void describe(engine::Describe<loading>&) {}
    static constexpr const char* kType = "loading";
};

class logo final : public engine::Behaviour {
public:
    void start() override { world().requestLoad(2); }
    static void describe(engine::Describe<logo>&) {}
    static constexpr const char* kType = "logo";
};

}  // namespace game
