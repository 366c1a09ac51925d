#pragma once
// Helpers for the game's tests: a world on the game's real assets, booted as a launch is.
#include <httplib.h>

#include <thread>

#include "engine/http/http_client.h"
#include "engine/platform/ad_bridge.h"
#include "engine/platform/game_services.h"
#include "engine/platform/notifications.h"
#include "engine/prefs/prefs_store.h"
#include "game/core/player_settings.h"
#include "game/frontend/main_menu.h"
#include "support/test_world.h"

namespace game_tests {

using testing_support::TestWorld;
using testing_support::TestWorldOptions;

// A stand-in web service on 127.0.0.1 answering the id request with a set reply.
class FakeWebService {
public:
    explicit FakeWebService(std::string idReply) : idReply_(std::move(idReply)) {
        server_.Get("/getid.php", [this](const httplib::Request&, httplib::Response& res) {
            ++idRequests;
            res.set_content(idReply_, "text/plain");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~FakeWebService() {
        server_.stop();
        thread_.join();
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    std::atomic<int> idRequests{0};

private:
    std::string idReply_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// Frames until `done` holds, with real waiting for replies from a real server.
template <class F>
bool framesUntil(TestWorld& w, F done, int maxFrames = 600) {
    for (int i = 0; i < maxFrames; ++i) {
        if (done()) return true;
        w.frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

inline game::PlayerSettings& profile(TestWorld& w) { return *w->findComponent<game::PlayerSettings>(); }

// Nobody listens on port 1: id requests fail at once.
inline TestWorldOptions offline(TestWorldOptions o = {}) {
    o.overrides["PlayerSettings.db_Address"] = "http://127.0.0.1:1/";
    return o;
}

}  // namespace game_tests
