#include "game/register.h"

#include "game/bridges/timenot.h"
#include "game/core/boot_scenes.h"
#include "game/core/loading.h"
#include "game/core/music.h"
#include "game/core/never_destroy.h"
#include "game/core/player_settings.h"
#include "game/frontend/main_menu.h"
#include "game/multiplayer/multiplayer_manager.h"

namespace game {

void registerGameTypes(engine::Registry& r) {
    r.add<PlayerSettings>()
        .add<Loading>()
        .add<NeverDestroy>()
        .add<loading>()
        .add<logo>()
        .add<Music>()
        .add<MultiplayerManager>()
        .add<MainMenu>()
        .add<timenot>();
}

}  // namespace game
