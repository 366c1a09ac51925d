#pragma once
// The loading screen (tag "Loading Screen"). Code raises `showLoading` just before every scene
// load it starts; the lobby and the match screen lower it. What the screen shows is the scene's
// choice: the object named in `picture` is shown exactly while the flag is up.
#include "engine/core/object.h"

namespace game {

class Loading final : public engine::Behaviour {
public:
    bool showLoading = false;
    engine::ObjRef picture;

    void update() override {
        if (picture && picture->activeSelf() != showLoading) picture->setActive(showLoading);
    }

    static void describe(engine::Describe<Loading>& d) {
        d.field("showLoading", &Loading::showLoading).field("picture", &Loading::picture);
    }
    static constexpr const char* kType = "Loading";
};

}  // namespace game
