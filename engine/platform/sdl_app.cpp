/*
 * Opens an SDL window with an OpenGL context and links it to the application state. open() builds
 * the object step by step, and on failure returns null while the destructor releases whatever had
 * been acquired. After that, pumpEvents() updates the application first and then passes the event
 * to the registered handlers, and swap() presents the drawn frame. SDL is reached through the
 * function table in sdl_, which has to be loaded before any other call.
 */
#include "engine/platform/sdl_app.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/core/application.h"
#include "engine/core/sdl_api.h"

namespace engine {

namespace {
// The header holds the window as void* to stay free of SDL types; this restores the type.
SDL_Window* win(void* w) { return static_cast<SDL_Window*>(w); }

// Adds SDL's message after a colon, or returns what alone when SDL has none.
std::string sdlError(const SdlApi& sdl, const std::string& what) {
    const char* e = sdl.GetError();
    return what + (e && *e ? std::string(": ") + e : std::string());
}
}  // namespace

SdlApp::SdlApp() : sdl_(std::make_unique<SdlApi>()) {}

std::unique_ptr<SdlApp> SdlApp::open(const WindowSettings& s, std::string& error) {
    std::unique_ptr<SdlApp> app(new SdlApp());
    const SdlApi& sdl = *app->sdl_;
    // A failed load leaves the window, context and video flag unset, so the destructor makes no
    // SDL call through the unloaded table.
    if (std::string why; !app->sdl_->load(why)) {
        error = "no game window: " + why;
        return nullptr;
    }
    // The game has its own idea of the screen; SDL must not scale it or grab the compositor.
    sdl.SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (sdl.InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = sdlError(sdl, "no display for the game window");
        return nullptr;
    }
    app->videoStarted_ = true;  // the destructor quits it again
    // SDL falls back to drivers that show nothing to anyone; a player asked for a window, so
    // those count as no display unless SDL_VIDEODRIVER names one on purpose.
    const char* driver = sdl.GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    // An SDL_VIDEODRIVER that is set but empty counts as not set.
    if (driver && (!asked || !*asked) && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        error = std::string("no display for the game window (only SDL's ") + driver + " video driver is available)";
        return nullptr;
    }
    // SDL applies these attributes when it creates the window and context, so they must be set
    // before both.
    sdl.GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    sdl.GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    sdl.GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    sdl.GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    sdl.GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    sdl.GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    sdl.GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    sdl.GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN;
    if (s.resizable) flags |= SDL_WINDOW_RESIZABLE;
    // A zero or negative size from the settings becomes 1.
    const int w = std::max(1, s.width), h = std::max(1, s.height);
    app->window_ = sdl.CreateWindow(s.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!app->window_) {
        error = sdlError(sdl, "cannot open the game window");
        return nullptr;
    }
    app->context_ = sdl.GL_CreateContext(win(app->window_));
    if (!app->context_) {
        error = sdlError(sdl, "no OpenGL 3.3 core context");
        return nullptr;
    }
    sdl.GL_MakeCurrent(win(app->window_), static_cast<SDL_GLContext>(app->context_));
    // Acts on the current context, so it has to follow GL_MakeCurrent. An interval of 1 waits for
    // the vertical retrace, 0 swaps at once.
    sdl.GL_SetSwapInterval(s.vsync ? 1 : 0);
    using GetString = const unsigned char* (*)(unsigned);
    // Looked up at run time, so there is no need to link against OpenGL. The version string
    // belongs to the driver and is copied into glVersion_.
    if (auto getString = reinterpret_cast<GetString>(sdl.GL_GetProcAddress("glGetString"))) {
        const unsigned char* v = getString(0x1F02);  // GL_VERSION
        if (v) app->glVersion_ = reinterpret_cast<const char*>(v);
    }
    app->openUrls_ = s.openUrls;
    return app;
}

// Releases in reverse order of creation, the context before its window and the window before the
// video subsystem. Each test allows for an object that open() gave up on halfway.
SdlApp::~SdlApp() {
    if (context_) sdl_->GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    if (window_) sdl_->DestroyWindow(win(window_));
    if (videoStarted_) sdl_->QuitSubSystem(SDL_INIT_VIDEO);
}

// Ids count up from 1 and are not reused, so an old id cannot remove a later handler.
int SdlApp::addEventHandler(EventHandler handler) {
    handlers_.push_back({nextHandlerId_, std::move(handler)});
    return nextHandlerId_++;
}

void SdlApp::removeEventHandler(int id) {
    std::erase_if(handlers_, [id](const Handler& h) { return h.id == id; });
}

void SdlApp::pumpEvents(Application& app) {
    SDL_Event e;
    while (sdl_->PollEvent(&e)) {
        if (e.type == SDL_QUIT && !app.quitRequested) app.quit();
        // Done before the handlers run, so they already see the new screen size.
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) syncApplication(app);
        // A handler may remove itself; iterate over a copy of the list.
        const auto handlers = handlers_;
        // A handler removed during this event still receives it, and one added meanwhile starts
        // with the next event.
        for (const Handler& h : handlers) h.handler(e);
    }
    if (app.openedUrl != lastUrl_) {
        // Remembered even when opening is off, so that the same URL is not treated as new on the
        // next pump.
        lastUrl_ = app.openedUrl;
        if (openUrls_ && !lastUrl_.empty()) sdl_->OpenURL(lastUrl_.c_str());
    }
}

void SdlApp::syncApplication(Application& app) const {
    app.headless = false;
    app.screenWidth = drawableWidth();
    app.screenHeight = drawableHeight();
    // An unknown density comes back as 0, in which case the application keeps the value it had.
    if (const float d = dpi(); d > 0) app.dpi = d;
}

void SdlApp::swap() { sdl_->GL_SwapWindow(win(window_)); }

// Measured in pixels, which on a high-density display can exceed the window's size. The result is
// at least 1, so callers can divide by it.
int SdlApp::drawableWidth() const {
    int w = 0, h = 0;
    sdl_->GL_GetDrawableSize(win(window_), &w, &h);
    return std::max(1, w);
}

int SdlApp::drawableHeight() const {
    int w = 0, h = 0;
    sdl_->GL_GetDrawableSize(win(window_), &w, &h);
    return std::max(1, h);
}

float SdlApp::dpi() const {
    float ddpi = 0;
    const int display = sdl_->GetWindowDisplayIndex(win(window_));
    // SDL reports failure as a negative display index or a nonzero DPI result; both become 0.
    if (display < 0 || sdl_->GetDisplayDPI(display, &ddpi, nullptr, nullptr) != 0) return 0;
    return ddpi;
}

}  // namespace engine
