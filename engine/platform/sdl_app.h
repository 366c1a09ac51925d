#pragma once
// The game window: an SDL2 window with an OpenGL 3.3 core context, the event pump and the
// application state that comes from the real screen (size, density, quit). SDL types stay out
// of this header; event handlers get the SDL_Event itself and include SDL where they live.
#include <functional>
#include <memory>
#include <string>
#include <vector>

union SDL_Event;

namespace engine {

class Application;
struct SdlApi;

struct WindowSettings {
    std::string title;  // the program names its window
    int width = 1280;
    int height = 720;
    bool vsync = false;
    bool resizable = true;
    // Hand the URLs the game opens to the desktop (off in tests, which only read the record).
    bool openUrls = false;
};

class SdlApp {
public:
    using EventHandler = std::function<void(const SDL_Event&)>;

    // Opens the window and makes its GL context current. Null with a message when there is no
    // display or no GL 3.3 core context.
    static std::unique_ptr<SdlApp> open(const WindowSettings& settings, std::string& error);
    ~SdlApp();
    SdlApp(const SdlApp&) = delete;
    SdlApp& operator=(const SdlApp&) = delete;

    // Handlers see every event after the window's own handling (quit, resize), in the order
    // they were added. The id removes one again.
    int addEventHandler(EventHandler handler);
    void removeEventHandler(int id);

    // Drains the event queue: a quit request quits the application, a resize changes its
    // screen size; then the handlers. Also hands a newly opened URL to the desktop when allowed.
    void pumpEvents(Application& app);
    // Writes the real screen into the application state: drawable size, density, not headless.
    void syncApplication(Application& app) const;
    void swap();

    int drawableWidth() const;
    int drawableHeight() const;
    // Dots per inch of the window's display; 0 when SDL cannot tell.
    float dpi() const;
    const std::string& glVersion() const { return glVersion_; }
    // The SDL functions this window found; the renderer and input look theirs up the same way.
    const SdlApi& sdl() const { return *sdl_; }

private:
    SdlApp();
    struct Handler {
        int id;
        EventHandler handler;
    };
    std::unique_ptr<SdlApi> sdl_;
    void* window_ = nullptr;   // SDL_Window
    void* context_ = nullptr;  // SDL_GLContext
    bool videoStarted_ = false;
    bool openUrls_ = false;
    std::string lastUrl_;
    std::string glVersion_;
    int nextHandlerId_ = 1;
    std::vector<Handler> handlers_;
};

}  // namespace engine
