#pragma once
// Stand-in for the platform's game services: availability, sign-in of a local user with an id
// and a name, the user's achievement list and progress reports. Its state lives in a file under
// the data folder, so a test (or a player trying things out) can set who is signed in and what
// the service holds, including a list load that fails. Completions run at the start of the next
// frame, as a real service's would arrive later.
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/event_log.h"
#include "engine/core/reflection.h"
#include "engine/platform/stand_in.h"

namespace engine {

struct Achievement {
    std::string id;
    double percentCompleted = 0;
    bool completed = false;
    static void describe(Describe<Achievement>& d) {
        d.field("id", &Achievement::id).field("percentCompleted", &Achievement::percentCompleted).field("completed", &Achievement::completed);
    }
    static constexpr const char* kType = "Achievement";
    bool operator==(const Achievement&) const = default;
};

class GameServices final : public StandIn {
public:
    using LoadDone = std::function<void(const std::vector<Achievement>* list, const std::string& error)>;

    GameServices(EventLog& log, std::filesystem::path file);

    // The service's state; the file under the data folder keeps it between runs.
    bool available = true;
    bool signedIn = false;
    std::string userId;
    std::string userName;
    bool signInSucceeds = true;     // what the next sign-in answers
    std::string loadError;          // not empty: loading the list fails with this text
    std::vector<Achievement> achievements;

    bool isAvailable() const { return available; }
    bool isSignedIn() const { return signedIn; }
    void signIn(std::function<void(bool)> done);
    void signOut();
    void loadAchievements(LoadDone done);
    void reportProgress(const std::string& id, double progress, std::function<void(bool)> done = {});

    // Tests and the console set the user directly.
    void setUser(std::string id, std::string name);


    static void describe(Describe<GameServices>& d) {
        d.field("available", &GameServices::available)
            .field("signedIn", &GameServices::signedIn)
            .field("userId", &GameServices::userId)
            .field("userName", &GameServices::userName)
            .field("signInSucceeds", &GameServices::signInSucceeds)
            .field("loadError", &GameServices::loadError)
            .field("achievements", &GameServices::achievements);
    }
    static constexpr const char* kType = "GameServices";

private:
    std::string serialize() const override;
    bool changedSinceSave() const override;
    void rememberSaved() override;
    auto state() const { return std::tie(available, signedIn, userId, userName, signInSucceeds, loadError, achievements); }
    struct Saved {
        bool available = true, signedIn = false;
        std::string userId, userName;
        bool signInSucceeds = true;
        std::string loadError;
        std::vector<Achievement> achievements;
    } saved_;
    EventLog& log_;
};

}  // namespace engine
