/*
 * Puts the flag, the rank number and the place in the list on a badge; awake() must run before
 * SetPosition(), which measures from the position stored there.
 */
#include "game/frontend/badge.h"

#include "engine/core/world.h"
#include "game/frontend/flags.h"

namespace game {

void Badge::describe(engine::Describe<Badge>& d) {
    d.field("flag", &Badge::flag)
        .field("star", &Badge::star)
        .field("rank", &Badge::rank)
        .field("team", &Badge::team)
        .method("SetFlag", &Badge::SetFlag)
        .method("SetRank", &Badge::SetRank)
        .method("SetPosition", &Badge::SetPosition)
        .method("DisposeBadge", &Badge::DisposeBadge);
}

void Badge::awake() { createdAt_ = object().transform.localPosition; }

void Badge::SetFlag(int value) {
    flag = value;
    // Team 1 puts the star at x = -20 and team 2 at -40, even when there is no picture box.
    if (star) star->transform().localPosition.x = static_cast<float>(team) * -20.0f;
    auto* picture = object().getComponent<engine::PictureBox>();
    auto* flags = object().getComponent<Flags>();
    if (!picture) return;
    picture->color = engine::Color::white();
    // A flag outside the list shows no picture rather than a wrong one.
    picture->picture = flags ? flags->picture(value) : engine::Asset<engine::Picture>();
}

void Badge::SetRank(int value) {
    if (rank) rank->text = std::to_string(value);
}

void Badge::SetPosition(int pos) {
    // Counted from createdAt_, not from the current place, so repeated calls do not add up: pos 2
    // is 36 below the start.
    object().transform.localPosition = createdAt_ - engine::Vec3{0, 18.0f * static_cast<float>(pos), 0};
}

void Badge::DisposeBadge() { world().destroy(&object()); }

}  // namespace game
