#include "game/frontend/top_player_info.h"

#include "engine/core/world.h"
#include "engine/ui/widgets.h"

namespace game {

void TopPlayerInfo::describe(engine::Describe<TopPlayerInfo>& d) {
    d.field("rank", &TopPlayerInfo::rank)
        .field("name", &TopPlayerInfo::name)
        .field("kills", &TopPlayerInfo::kills)
        .method("DestroyPlayerRow", &TopPlayerInfo::DestroyPlayerRow);
}

void TopPlayerInfo::DestroyPlayerRow() { world().destroy(&object()); }

TopPlayerInfo* TopPlayerInfo::create(engine::World& world, engine::Object* parent, engine::Vec3 localPosition) {
    engine::Object* row = world.createObject("TopPlayerInfo", parent);
    row->transform.localPosition = localPosition;
    auto* info = row->addComponent<TopPlayerInfo>();
    // A row's place is given from the middle of the list's panel, y up; its columns (rank,
    // name, kills, as the headings over the list) start at the panel's left edge.
    const engine::Panel* list = parent ? parent->getComponent<engine::Panel>() : nullptr;
    const float left = list ? list->rect.x : 0, middle = list ? list->rect.y + list->rect.w / 2 : 0;
    auto column = [&](const char* n, float x, float width) {
        engine::Object* o = world.createObject(n, row);
        auto* label = o->addComponent<engine::Label>();
        label->rect = {left + x, middle - kRowHeight / 2, width, kRowHeight};
        return engine::Ref<engine::Label>(label);
    };
    info->rank = column("Rank", 0, 30);
    info->name = column("Name", 34, 150);
    info->kills = column("Kills", 190, 60);
    return info;
}

}  // namespace game
