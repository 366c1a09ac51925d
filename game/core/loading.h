#pragma once
// The loading screen (tag "Loading Screen"). Code raises `showLoading` just before every scene
// load it starts; the lobby and the match screen lower it. What the screen shows is the scene's
// choice: the object named in `picture` covers the load the flag announces, from the frame the
// flag goes up until the next scene has finished loading. The flag itself stays up for what it
// gates (the boot delay, the player's fall check) until someone lowers it.
#include <cstdint>

#include "engine/core/object.h"
#include "engine/core/world.h"

namespace game {

class Loading final : public engine::Behaviour {
public:
    bool showLoading = false;
    engine::ObjRef picture;

    void start() override { loadsSeen_ = world().scenesLoaded(); }
    void update() override {
        const std::int64_t loads = world().scenesLoaded();
        const bool raised = showLoading && !wasRaised_;
        // Raised since the last frame: it covers the coming load, unless that load has already
        // come (the flag went up late in the frame whose end loaded the scene).
        if (raised) pictureUp_ = loads == loadsSeen_;
        else if (loads != loadsSeen_) pictureUp_ = false;  // the announced scene is here
        // A load asked for while the flag was already up is covered too.
        if (showLoading && world().loadPending()) pictureUp_ = true;
        if (!showLoading) pictureUp_ = false;
        wasRaised_ = showLoading;
        loadsSeen_ = loads;
        if (picture && picture->activeSelf() != pictureUp_) picture->setActive(pictureUp_);
    }

    static void describe(engine::Describe<Loading>& d) {
        d.field("showLoading", &Loading::showLoading).field("picture", &Loading::picture);
    }
    static constexpr const char* kType = "Loading";

private:
    bool wasRaised_ = false;
    bool pictureUp_ = false;
    std::int64_t loadsSeen_ = 0;
};

}  // namespace game
