#pragma once
// A light that rises from dark to full and falls back over 40 fixed steps, again and again.
#include "engine/core/object.h"
#include "engine/render/renderer.h"

namespace game {

class lightflashing final : public engine::Behaviour {
public:
    static constexpr float kRise = 0.05f;  // a step's rise of `value`
    static constexpr long kPeriodSteps = 40;

    engine::Ref<engine::Light> light;
    float value = 0;  // 0 to 2 over a period: rising to full at 1, dark again at 2

    void awake() override { light = object().getComponent<engine::Light>(); }
    void fixedUpdate() override;

    static void describe(engine::Describe<lightflashing>& d) {
        d.state("light", &lightflashing::light).state("value", &lightflashing::value);
    }
    static constexpr const char* kType = "lightflashing";
};

}  // namespace game
