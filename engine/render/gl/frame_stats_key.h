#pragma once
// F3 shows and hides the renderer's frame-rate line in the window.
namespace engine {

class SdlApp;
class GlRenderer;

// Adds the key to the window's event handlers; the renderer must outlive the window's pumping.
void addFrameStatsKey(SdlApp& window, GlRenderer& renderer);

}  // namespace engine
