#pragma once
// One row of the top-player list.
#include "engine/core/object.h"
#include "engine/ui/widgets.h"

namespace game {

class TopPlayerInfo final : public engine::Behaviour {
public:
    engine::Ref<engine::Label> rank;
    engine::Ref<engine::Label> name;
    engine::Ref<engine::Label> kills;

    static constexpr float kRowHeight = 20;  // rows stand 20 apart

    void DestroyPlayerRow();

    // A row under `parent`: the behaviour with its three labels on child objects.
    static TopPlayerInfo* create(engine::World& world, engine::Object* parent, engine::Vec3 localPosition);

    static void describe(engine::Describe<TopPlayerInfo>& d);
    static constexpr const char* kType = "TopPlayerInfo";
};

}  // namespace game
