#pragma once
// A running team match on a dedicated team server with clients over real ENet on 127.0.0.1,
// for the tests of the match and what is used in it.
//
// So that players stand where a test puts them, these worlds play "TDM Bank" on a small arena
// (tests/game/assets/match: a floor and three spawn points a side) with the game's own avatars.
#include <httplib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "game/multiplayer/tdm_level.h"
#include "game/player/mp_player_settings.h"
#include "game/player/player_stats.h"
#include "multiplayer_support.h"

namespace game_tests {

namespace fs = std::filesystem;
using engine::CallMode;
using engine::PeerHandle;
using engine::ViewId;
using game::GameType;
using game::MPPlayerSettings;
using game::Teams;

// The game's assets with "TDM Bank" replaced by the arena.
inline const fs::path& matchAssets() {
    static testing_support::TempDir dir;
    static const bool made = [] {
        const fs::path real = KORVANE_ASSET_DIR, fixture = fs::path(KORVANE_GAME_TEST_ASSETS) / "match";
        const auto linkEntries = [](const fs::path& from, const fs::path& to, const std::vector<std::string>& except) {
            fs::create_directories(to);
            for (const auto& e : fs::directory_iterator(from))
                if (std::find(except.begin(), except.end(), e.path().filename().string()) == except.end())
                    fs::create_symlink(e.path(), to / e.path().filename());
        };
        linkEntries(real, dir.path(), {"scenes"});
        linkEntries(real / "scenes", dir.path() / "scenes", {"multiplayer"});
        linkEntries(real / "scenes" / "multiplayer", dir.path() / "scenes" / "multiplayer", {"tdm_bank.json"});
        fs::create_symlink(fixture / "scenes" / "tdm_arena.json", dir.path() / "scenes" / "multiplayer" / "tdm_bank.json");
        return true;
    }();
    (void)made;
    return dir.path();
}

// A web service that takes a team server's pulses and knows no player, for the matches that
// need nothing more of it (a server whose pulses fail three times ends after 30 s).
class PulseTaker {
public:
    PulseTaker() {
        server_.set_keep_alive_max_count(1);  // no idle connection to wait out when it stops
        server_.Get("/masterserver.php", [](const httplib::Request&, httplib::Response& res) { res.set_content("1succes", "text/plain"); });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~PulseTaker() {
        server_.stop();
        thread_.join();
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

inline TestWorldOptions arena(std::map<std::string, std::string> more = {}) {
    TestWorldOptions o = offline();
    o.assetDir = matchAssets();
    for (auto& [k, v] : more) o.overrides[k] = v;
    return o;
}

// The calls a client's manager handed on to the match screen, by name.
struct Forwarded {
    std::vector<std::pair<std::string, std::vector<engine::net::Value>>> calls;
    explicit Forwarded(TestWorld& client) {
        manager(client).forwardCall = [this](const std::string& call, const std::vector<engine::net::Value>& args) {
            calls.emplace_back(call, args);
        };
    }
    const std::vector<engine::net::Value>* last(const std::string& call) const {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->first == call) return &it->second;
        return nullptr;
    }
};

// A team server and its players, each with a side; the match runs once every avatar stands.
struct Match {
    std::unique_ptr<TestWorld> server;
    std::vector<std::unique_ptr<TestWorld>> players;
    std::vector<std::unique_ptr<Forwarded>> seen;
    std::vector<std::vector<std::string>> chat;  // each player's chat lines: "CHAT COLOR TEXT"

    std::unique_ptr<PulseTaker> web;

    // `rewarded`: the index of the player the server owes a drone from an earlier match (he
    // gets it as he spawns); -1 nobody.
    Match(std::vector<std::pair<std::string, Teams>> sides, std::map<std::string, std::string> serverSettings = {},
          int rewarded = -1) {
        if (!serverSettings.count("PlayerSettings.db_Address")) {
            web = std::make_unique<PulseTaker>();
            serverSettings["PlayerSettings.db_Address"] = web->base();
        }
        server = makeServer(GameType::TDM, 1, {}, arena(std::move(serverSettings)));
        chat.resize(sides.size());
        for (size_t i = 0; i < sides.size(); ++i) {
            const std::string& name = sides[i].first;
            std::vector<TestWorld*> others;
            for (auto& pl : players) others.push_back(pl.get());
            players.push_back(makeClient(name, "uid-" + name, arena()));
            join(*players.back(), *server, others);
            seen.push_back(std::make_unique<Forwarded>(*players.back()));
            manager(*players.back()).addChatLine = [this, i](int c, const std::string& text, int color) {
                chat[i].push_back(std::to_string(c) + " " + std::to_string(color) + " " + text);
            };
        }
        if (rewarded >= 0) host().rewardDrone = handle(static_cast<size_t>(rewarded));
        for (size_t i = 0; i < sides.size(); ++i) chooseSide(i, sides[i].second);
        EXPECT_TRUE(stepUntil(all(), [&] { return everyoneStands(); }, 30));
    }

    std::vector<TestWorld*> worlds() {
        std::vector<TestWorld*> out{server.get()};
        for (auto& p : players) out.push_back(p.get());
        return out;
    }
    std::vector<TestWorld*> all() { return worlds(); }
    TestWorld& p(size_t i) { return *players[i]; }
    game::MultiplayerManager& host() { return manager(*server); }
    PeerHandle handle(size_t i) { return net(p(i)).me(); }
    game::PlayersList& entry(size_t i) { return *host().GetPlayerInfo(handle(i)); }

    // On the match screen, which keeps the client's side between its refreshes.
    void chooseSide(size_t i, Teams side) { p(i)->findComponent<game::TDMLevel>()->SelectTeam(game::teamCode(side)); }
    bool everyoneStands() {
        if (!host().matchStarted) return false;
        for (auto& pl : host().playersList)
            if (pl.team != Teams::NONE && !pl.spawnCounted) return false;
        return true;
    }
    // Player i's avatar: its id, and its copy on a peer.
    ViewId avatar(size_t i) {
        engine::Object* o = entry(i).mpPlayerSettings.get();
        return o ? o->getComponent<engine::NetworkView>()->viewID : ViewId{};
    }
    MPPlayerSettings* avatarOn(TestWorld& w, ViewId id) {
        engine::NetworkView* v = net(w).find(id);
        return v ? v->object().getComponent<MPPlayerSettings>() : nullptr;
    }
    game::PlayerStats& health(size_t i) { return *p(i)->part<game::OnlineLink>().myPlayerStats; }

    // Player i claims a hit on an avatar, as its shots do.
    void claim(size_t shooter, ViewId victim, float damage) {
        net(p(shooter)).rpc(*manager(p(shooter)).nView, "DamageTDMPlayer", CallMode::Server, {handle(shooter), victim, damage});
    }
    void stepSeconds(double seconds) {
        const float until = (*server)->time().time() + static_cast<float>(seconds);
        stepUntil(all(), [&] { return (*server)->time().time() >= until; }, 60);
    }
    // Claims spaced by more than any fire interval, each seen by the server before the next.
    void hits(size_t shooter, size_t victim, float damage, int n) {
        for (int k = 0; k < n; ++k) {
            claim(shooter, avatar(victim), damage);
            stepSeconds(0.9);
        }
    }
    bool hasLine(size_t i, const std::string& line) {
        return std::find(chat[i].begin(), chat[i].end(), line) != chat[i].end();
    }
    // The "MatchEnd" player i received: winner and best player.
    std::optional<std::pair<int, std::string>> matchEnd(size_t i) {
        const auto* args = seen[i]->last("MatchEnd");
        if (!args) return std::nullopt;
        return std::pair{std::get<int>((*args)[0]), std::get<std::string>((*args)[1])};
    }
};

}  // namespace game_tests
