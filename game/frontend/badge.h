#pragma once
// The rank and flag badge beside a name in the match screen. Its object also carries the
// `Flags` it takes pictures from, and a picture that shows the flag.
#include "engine/core/object.h"
#include "engine/ui/widgets.h"

namespace game {

class Badge final : public engine::Behaviour {
public:
    int flag = 0;
    engine::Ref<engine::PictureBox> star;
    engine::Ref<engine::Label> rank;
    int team = 1;

    void awake() override;
    void SetFlag(int flag);
    void SetRank(int value);
    void SetPosition(int pos);
    void DisposeBadge();

    static void describe(engine::Describe<Badge>& d);
    static constexpr const char* kType = "Badge";

private:
    engine::Vec3 createdAt_{0, 0, 0};
};

}  // namespace game
