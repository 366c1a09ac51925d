/*
 * Hands out bot places in list order by marking the first free one as taken; a short or empty
 * list, or a last index of -1, ends the search early with -1.
 */
#include "game/bots/mp_ai_spawn.h"

namespace game {

int MPAISPAWN::claim(const std::vector<engine::ObjRef>& places, int last) {
    const int end = std::min(last, static_cast<int>(places.size()) - 1);
    for (int i = 0; i <= end; ++i) {
        const engine::ObjRef& place = places[static_cast<size_t>(i)];
        MPAISPAWN* spawn = place ? place->getComponent<MPAISPAWN>() : nullptr;
        if (!spawn || !spawn->free) continue;
        spawn->free = false;
        return i;
    }
    return -1;
}

}  // namespace game
