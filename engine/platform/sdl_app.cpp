#include "engine/platform/sdl_app.h"

#include <SDL.h>

#include <algorithm>

#include "engine/core/application.h"

namespace engine {

namespace {
SDL_Window* win(void* w) { return static_cast<SDL_Window*>(w); }

std::string sdlError(const std::string& what) {
    const char* e = SDL_GetError();
    return what + (e && *e ? std::string(": ") + e : std::string());
}
}  // namespace

std::unique_ptr<SdlApp> SdlApp::open(const WindowSettings& s, std::string& error) {
    // The game has its own idea of the screen; SDL must not scale it or grab the compositor.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = sdlError("no display for the game window");
        return nullptr;
    }
    // SDL falls back to drivers that show nothing to anyone; a player asked for a window, so
    // those count as no display unless SDL_VIDEODRIVER names one on purpose.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (driver && (!asked || !*asked) && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0)) {
        error = std::string("no display for the game window (only SDL's ") + driver + " video driver is available)";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    std::unique_ptr<SdlApp> app(new SdlApp());
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN;
    if (s.resizable) flags |= SDL_WINDOW_RESIZABLE;
    const int w = std::max(1, s.width), h = std::max(1, s.height);
    app->window_ = SDL_CreateWindow(s.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!app->window_) {
        error = sdlError("cannot open the game window");
        return nullptr;
    }
    app->context_ = SDL_GL_CreateContext(win(app->window_));
    if (!app->context_) {
        error = sdlError("no OpenGL 3.3 core context");
        return nullptr;
    }
    SDL_GL_MakeCurrent(win(app->window_), static_cast<SDL_GLContext>(app->context_));
    SDL_GL_SetSwapInterval(s.vsync ? 1 : 0);
    using GetString = const unsigned char* (*)(unsigned);
    if (auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"))) {
        const unsigned char* v = getString(0x1F02);  // GL_VERSION
        if (v) app->glVersion_ = reinterpret_cast<const char*>(v);
    }
    app->openUrls_ = s.openUrls;
    return app;
}

SdlApp::~SdlApp() {
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    if (window_) SDL_DestroyWindow(win(window_));
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

int SdlApp::addEventHandler(EventHandler handler) {
    handlers_.push_back({nextHandlerId_, std::move(handler)});
    return nextHandlerId_++;
}

void SdlApp::removeEventHandler(int id) {
    std::erase_if(handlers_, [id](const Handler& h) { return h.id == id; });
}

void SdlApp::pumpEvents(Application& app) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT && !app.quitRequested) app.quit();
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) syncApplication(app);
        // A handler may remove itself; iterate over a copy of the list.
        const auto handlers = handlers_;
        for (const Handler& h : handlers) h.handler(e);
    }
    if (app.openedUrl != lastUrl_) {
        lastUrl_ = app.openedUrl;
        if (openUrls_ && !lastUrl_.empty()) SDL_OpenURL(lastUrl_.c_str());
    }
}

void SdlApp::syncApplication(Application& app) const {
    app.headless = false;
    app.screenWidth = drawableWidth();
    app.screenHeight = drawableHeight();
    if (const float d = dpi(); d > 0) app.dpi = d;
}

void SdlApp::swap() { SDL_GL_SwapWindow(win(window_)); }

int SdlApp::drawableWidth() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(win(window_), &w, &h);
    return std::max(1, w);
}

int SdlApp::drawableHeight() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(win(window_), &w, &h);
    return std::max(1, h);
}

float SdlApp::dpi() const {
    float ddpi = 0;
    const int display = SDL_GetWindowDisplayIndex(win(window_));
    if (display < 0 || SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) != 0) return 0;
    return ddpi;
}

}  // namespace engine
