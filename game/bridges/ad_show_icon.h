#pragma once
// An advertisement icon, shown only where the channel allows it.
#include "engine/core/object.h"

namespace game {

class AdShowIcon final : public engine::Behaviour {
public:
    void start() override;
    void ChengeShow(bool show);

    static void describe(engine::Describe<AdShowIcon>& d) { d.method("ChengeShow", &AdShowIcon::ChengeShow); }
    static constexpr const char* kType = "AdShowIcon";
};

}  // namespace game
