/*
 * Reads the channel text the bridge holds once, at start, and switches its own object off unless
 * adIcon is true.
 */
#include "game/bridges/ad_show_icon.h"

#include "engine/core/world.h"
#include "engine/platform/ad_bridge.h"
#include "game/bridges/channel_info.h"

namespace game {

void AdShowIcon::start() { ChengeShow(readChannelInfo(world().ads().channelInfo).adIcon); }

void AdShowIcon::ChengeShow(bool show) { object().setActive(show); }

}  // namespace game
