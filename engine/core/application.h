#pragma once
// The application part: quitting, opening a web page, frame rate, anti-aliasing, the screen
// the game believes it has, the sleep timeout. Headless, requests are recorded in the log.
#include <string>

#include "engine/core/event_log.h"
#include "engine/core/reflection.h"

namespace engine {

class Application {
public:
    explicit Application(EventLog& log) : log_(log) {}

    void quit() {
        quitRequested = true;
        log_.record("quit");
    }
    void openURL(const std::string& url) {
        openedUrl = url;
        log_.record("url " + url);
    }

    bool quitRequested = false;
    std::string openedUrl;
    int targetFrameRate = -1;
    int antiAliasing = 0;
    int screenWidth = 1280;
    int screenHeight = 720;
    float dpi = 0;              // 0: the density is not known
    int sleepTimeout = -2;      // -1 never sleep, -2 the system's setting
    bool headless = true;

    static constexpr int kNeverSleep = -1;

    static void describe(Describe<Application>& d) {
        d.field("quitRequested", &Application::quitRequested)
            .field("openedUrl", &Application::openedUrl)
            .field("targetFrameRate", &Application::targetFrameRate)
            .field("antiAliasing", &Application::antiAliasing)
            .field("screenWidth", &Application::screenWidth)
            .field("screenHeight", &Application::screenHeight)
            .field("dpi", &Application::dpi)
            .field("sleepTimeout", &Application::sleepTimeout)
            .field("headless", &Application::headless);
    }
    static constexpr const char* kType = "Application";

private:
    EventLog& log_;
};

}  // namespace engine
