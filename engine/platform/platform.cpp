#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <unistd.h>

#include "engine/core/reflection.h"
#include "engine/platform/ad_bridge.h"
#include "engine/platform/game_services.h"
#include "engine/platform/notifications.h"

namespace engine {

using nlohmann::json;
namespace fs = std::filesystem;

// The contents go to a sibling with ".tmp" added to its name, which then replaces the target by
// rename. Sharing a folder keeps both on one file system, as rename requires. On false the target
// still has its former contents.
bool writeFileAtomically(const fs::path& file, const std::string& contents) {
    std::error_code ec;
    // The error is not checked here: if the folder is still missing, opening the temporary file
    // fails and gives false.
    fs::create_directories(file.parent_path(), ec);
    const fs::path tmp = file.string() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << contents;
        // Flushing first brings out write errors, such as a full disk, that buffering would hide
        // from the check below. The block then closes the stream before the rename.
        out.flush();
        if (!out) return false;
    }
    fs::rename(tmp, file, ec);
    return !ec;
}

namespace {

// A stand-in's file that cannot be read is left alone and the stand-in starts from its
// defaults: these files hold test settings, never the player's progress.
json readState(const fs::path& file, EventLog& log) {
    if (file.empty() || !fs::exists(file)) return json::object();
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions turned off, a syntax error comes back as a discarded value, tested below
    // together with valid JSON that is not an object.
    json j = json::parse(text.str(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        log.diagnostic(file.string() + " is not readable; starting from defaults");
        return json::object();
    }
    return j;
}

// Leaves out untouched when the key is absent or its value does not convert, so the member's
// initial value serves as the default. The contains check must come first, since operator[] on a
// const json may not be used with a missing key.
template <class T>
void take(const json& j, const char* key, T& out) {
    if (!j.contains(key)) return;
    try {
        out = j[key].get<T>();
    } catch (const json::exception&) {
    }
}

}  // namespace

// ---- game services -------------------------------------------------------------------------------

GameServices::GameServices(EventLog& log, fs::path file) : StandIn(std::move(file)), log_(log) {
    // The parameter named file hides the accessor and has already been moved from, hence
    // this->file().
    const json j = readState(this->file(), log_);
    take(j, "available", available);
    take(j, "signedIn", signedIn);
    take(j, "userId", userId);
    take(j, "userName", userName);
    take(j, "signInSucceeds", signInSucceeds);
    take(j, "loadError", loadError);
    if (j.contains("achievements") && j["achievements"].is_array())
        for (auto& a : j["achievements"]) {
            // An entry that is not an object is skipped; one with missing fields is still added,
            // with defaults in their place.
            if (!a.is_object()) continue;
            Achievement x;
            take(a, "id", x.id);
            take(a, "percentCompleted", x.percentCompleted);
            take(a, "completed", x.completed);
            achievements.push_back(x);
        }
    // Must come after the loading above, so that state just read does not count as a change and
    // get written back.
    markSaved();
}

// The key names must match those the constructor takes, or a saved value is lost on the next
// start.
std::string GameServices::serialize() const {
    json list = json::array();
    for (auto& a : achievements) list.push_back({{"id", a.id}, {"percentCompleted", a.percentCompleted}, {"completed", a.completed}});
    return json{{"available", available},       {"signedIn", signedIn},   {"userId", userId},
                {"userName", userName},         {"signInSucceeds", signInSucceeds},
                {"loadError", loadError},       {"achievements", list}}
        .dump(2);
}

// Compares the live fields with the saved copy without building any JSON. The order in the tie
// must be that of state(), here and in rememberSaved(); a new persistent field has to be added to
// them all.
bool GameServices::changedSinceSave() const {
    const Saved& s = saved_;
    return state() != std::tie(s.available, s.signedIn, s.userId, s.userName, s.signInSucceeds, s.loadError, s.achievements);
}

void GameServices::rememberSaved() {
    Saved& s = saved_;
    std::tie(s.available, s.signedIn, s.userId, s.userName, s.signInSucceeds, s.loadError, s.achievements) = state();
}

// An empty id means nobody is signed in: setUser("", "x") clears signedIn, while any other id
// signs in at once without a callback.
void GameServices::setUser(std::string id, std::string name) {
    userId = std::move(id);
    userName = std::move(name);
    signedIn = !userId.empty();
}

void GameServices::signIn(std::function<void(bool)> done) {
    log_.record("services signin");
    later([this, done = std::move(done)] {
        // Decided at delivery, so a user or a signInSucceeds set after the call still counts. A
        // failed attempt leaves signedIn as it was.
        const bool ok = signInSucceeds && !userId.empty();
        if (ok) signedIn = true;
        if (done) done(ok);
    });
}

void GameServices::signOut() {
    log_.record("services signout");
    signedIn = false;
}

void GameServices::loadAchievements(LoadDone done) {
    log_.record("services load-achievements");
    later([this, done = std::move(done)] {
        if (!done) return;
        if (!loadError.empty() || !signedIn) {
            // A configured loadError takes precedence over the message for a signed-out user.
            done(nullptr, loadError.empty() ? std::string("not signed in") : loadError);
            return;
        }
        // The callback gets a pointer to a copy, valid only during the call. It may therefore
        // report progress, which can grow and reallocate achievements, without disturbing the list
        // it is reading.
        const std::vector<Achievement> copy = achievements;
        done(&copy, std::string());
    });
}

// Progress is applied at once and only the answer waits for deliver(). When signed out nothing is
// stored and the answer is false, even if a sign-in happens before delivery.
void GameServices::reportProgress(const std::string& id, double progress, std::function<void(bool)> done) {
    log_.record("achievement " + id + " " + formatDouble(progress));
    const bool ok = signedIn;
    if (ok) {
        auto it = std::find_if(achievements.begin(), achievements.end(), [&](const Achievement& a) { return a.id == id; });
        if (it == achievements.end()) {
            achievements.push_back({id, 0, false});
            // The push_back may have moved the elements, so the iterator is taken again.
            it = achievements.end() - 1;
        }
        // Progress never goes down: 40 followed by 25 stays at 40. Completion is kept too, once a
        // report reaches 100.
        it->percentCompleted = std::max(it->percentCompleted, progress);
        it->completed = it->completed || progress >= 100;
    }
    later([ok, done = std::move(done)] {
        if (done) done(ok);
    });
}

// ---- advertising ---------------------------------------------------------------------------------

AdBridge::AdBridge(EventLog& log, fs::path file) : StandIn(std::move(file)), log_(log) {
    const json j = readState(this->file(), log_);
    take(j, "rewardVideoCompletes", rewardVideoCompletes);
    take(j, "channelInfo", channelInfo);
    markSaved();
}

std::string AdBridge::serialize() const {
    return json{{"rewardVideoCompletes", rewardVideoCompletes}, {"channelInfo", channelInfo}}.dump(2);
}

bool AdBridge::changedSinceSave() const {
    return rewardVideoCompletes != saved_.rewardVideoCompletes || channelInfo != saved_.channelInfo;
}

void AdBridge::rememberSaved() { saved_ = {rewardVideoCompletes, channelInfo}; }

// Placement "banner" with argument "top" and the flag set is logged as "ad banner top flag";
// without an argument or flag it is "ad banner".
void AdBridge::record(const std::string& placement, const std::optional<std::string>& argument, bool flag) {
    std::string line = "ad " + placement;
    if (argument) line += " " + *argument;
    if (flag) line += " flag";
    log_.record(line);
}

void AdBridge::show(const std::string& placement, std::optional<std::string> argument, bool flag,
                    std::function<void(bool)> done) {
    record(placement, argument, flag);
    if (done) later([done = std::move(done)] { done(true); });
}

void AdBridge::showRewardVideo(const std::string& placement, std::optional<std::string> argument, bool flag,
                               std::function<void(bool)> done) {
    record(placement, argument, flag);
    // The outcome is fixed when the video is requested, so changing rewardVideoCompletes before
    // delivery does not affect it. requestChannelInfo, by contrast, reads its value at delivery.
    if (done) later([finished = rewardVideoCompletes, done = std::move(done)] { done(finished); });
}

void AdBridge::requestChannelInfo(std::function<void(const std::string&)> done) {
    log_.record("ad onChannelInfo");
    later([this, done = std::move(done)] {
        if (done) done(channelInfo);
    });
}

// ---- notifications -------------------------------------------------------------------------------

Notifications::Notifications(EventLog& log, fs::path file, std::function<std::int64_t()> clock)
    : log_(log), file_(std::move(file)), clock_(std::move(clock)) {
    const json j = readState(file_, log_);
    if (j.contains("pending") && j["pending"].is_array())
        for (auto& n : j["pending"]) {
            if (!n.is_object()) continue;
            LocalNotification x;
            take(n, "fireDate", x.fireDate);
            take(n, "repeatInterval", x.repeatInterval);
            take(n, "alertBody", x.alertBody);
            take(n, "soundName", x.soundName);
            take(n, "hasAction", x.hasAction);
            take(n, "alertAction", x.alertAction);
            take(n, "contentTitle", x.contentTitle);
            take(n, "tickerText", x.tickerText);
            take(n, "largeIcon", x.largeIcon);
            take(n, "userInfoKey", x.userInfoKey);
            take(n, "userInfoValue", x.userInfoValue);
            pending.push_back(x);
        }
}

// Saves the emptied list as well, so cancelled notifications do not return from the file on the
// next start.
void Notifications::cancelAll() {
    pending.clear();
    log_.record("notifications cancelled");
    save();
}

void Notifications::registerKinds(int kinds) {
    registeredKinds = kinds;
    log_.record("notifications registered " + std::to_string(kinds));
}

void Notifications::schedule(const LocalNotification& n) {
    pending.push_back(n);
    // Logs the time left rather than the date: fireDate 1000 with now() at 940 gives 60, and a
    // date already past gives a negative number.
    log_.record("notification " + std::to_string(n.fireDate - now()) + " " + n.alertBody);
    save();
}

// Rewrites the whole pending list; registeredKinds is not part of it. With an empty path the list
// stays in memory only.
void Notifications::save() {
    if (file_.empty()) return;
    json list = json::array();
    for (auto& n : pending)
        list.push_back({{"fireDate", n.fireDate},
                        {"repeatInterval", n.repeatInterval},
                        {"alertBody", n.alertBody},
                        {"soundName", n.soundName},
                        {"hasAction", n.hasAction},
                        {"alertAction", n.alertAction},
                        {"contentTitle", n.contentTitle},
                        {"tickerText", n.tickerText},
                        {"largeIcon", n.largeIcon},
                        {"userInfoKey", n.userInfoKey},
                        {"userInfoValue", n.userInfoValue}});
    writeFileAtomically(file_, json{{"pending", list}}.dump(2));
}

}  // namespace engine
