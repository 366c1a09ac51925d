#pragma once
// F3 shows and hides the renderer's frame-rate line in the window.
namespace engine {

class SdlApp;
class GlRenderer;

// Adds the key to the window's event handlers and returns the handler's id (for
// SdlApp::removeEventHandler); the renderer must outlive the handler.
int addFrameStatsKey(SdlApp& window, GlRenderer& renderer);

}  // namespace engine
