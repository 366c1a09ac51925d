/*
 * Fills the engine's registry with the game's behaviour classes in one pass. The classes listed
 * here go in through a single chain of add calls, and the mission classes follow from their own
 * function, into the same registry. The headers above are needed in full, since add is a template
 * instantiated with each class and a forward declaration would not give it the class's static
 * members.
 */
#include "game/register.h"

#include "game/bots/ai.h"
#include "game/bots/mp_ai.h"
#include "game/bots/mp_ai_spawn.h"
#include "game/bridges/ad_event.h"
#include "game/bridges/ad_mask_panel.h"
#include "game/bridges/ad_show_icon.h"
#include "game/bridges/timenot.h"
#include "game/core/boot_scenes.h"
#include "game/core/loading.h"
#include "game/core/music.h"
#include "game/core/never_destroy.h"
#include "game/core/player_settings.h"
#include "game/frontend/badge.h"
#include "game/frontend/flags.h"
#include "game/frontend/main_menu.h"
#include "game/frontend/menu_backdrop.h"
#include "game/frontend/control_choice.h"
#include "game/frontend/screen_link.h"
#include "game/frontend/server_info.h"
#include "game/frontend/top_player_info.h"
#include "game/missions/register_missions.h"
#include "game/missions/tdlba.h"
#include "game/missions/tdlba1.h"
#include "game/missions/start_switches.h"
#include "game/missions/tst.h"
#include "game/multiplayer/lobby.h"
#include "game/multiplayer/master_server_tools.h"
#include "game/multiplayer/mp_ui_warnings.h"
#include "game/multiplayer/multiplayer_manager.h"
#include "game/multiplayer/chat.h"
#include "game/multiplayer/tdm_level.h"
#include "game/player/camera_follow.h"
#include "game/player/destroy_blood.h"
#include "game/player/grenade.h"
#include "game/player/drone_controller.h"
#include "game/player/mp_player_settings.h"
#include "game/player/hud.h"
#include "game/player/lightflashing.h"
#include "game/player/player_controller.h"
#include "game/player/player_stats.h"
#include "game/player/self_destroy.h"
#include "game/player/touch_camera.h"
#include "game/player/ui_canvas.h"
#include "game/player/unparent.h"

namespace game {

void registerGameTypes(engine::Registry& r) {
    // Each add returns something the next add can be called on, so the list is one statement and a
    // new class goes in before the final semicolon. UICanvas, for example, brings kType "UICanvas"
    // and a describe with three fields and five methods; unparent has an empty describe and is
    // still listed. Case matters: Loading and loading are two separate classes, and both need
    // their entry.
    r.add<PlayerSettings>()
        .add<Loading>()
        .add<NeverDestroy>()
        .add<loading>()
        .add<logo>()
        .add<Music>()
        .add<HUD>()
        .add<MPPlayerSettings>()
        .add<DroneController>()
        .add<UICanvas>()
        .add<MultiplayerManager>()
        .add<MasterServerTools>()
        .add<MPUIWarnings>()
        .add<Lobby>()
        .add<TDMLevel>()
        .add<Chat>()
        .add<PlayerController>()
        .add<PlayerStats>()
        .add<CameraFollow>()
        .add<TouchCamera>()
        .add<destroyBlood>()
        .add<Grenade>()
        .add<SelfDestroy>()
        .add<lightflashing>()
        .add<unparent>()
        .add<TDLBA>()
        .add<TDLBA1>()
        .add<tst>()
        .add<StartSwitches>()
        .add<AI>()
        .add<MPAI>()
        .add<MPAISPAWN>()
        .add<MainMenu>()
        .add<Flags>()
        .add<TopPlayerInfo>()
        .add<ServerInfo>()
        .add<Badge>()
        .add<ScreenLink>()
        .add<ControlChoice>()
        .add<MenuBackdrop>()
        .add<ADEvent>()
        .add<QuitCountdown>()
        .add<AdShowIcon>()
        .add<AdMaskPanel>()
        .add<timenot>();
    // Takes the same registry, so both groups end up together; a mission class registered there
    // needs no entry in the chain above.
    registerMissionTypes(r);
}

}  // namespace game
