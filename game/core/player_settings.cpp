/*
 * Keeps the player's settings, identity and mission progress in memory and mirrors them in the
 * preferences store. LoadPlayerSettings reads the settings, falls back to ResetSettings when they
 * are absent, outdated or out of range, and starts a timer that later loads the progress. Progress
 * lives in the levelCompleted grid, one row per mission and one column per side, and is merged
 * with the platform's achievement service when signed in. The object survives scene loads; start
 * and fixedUpdate also drive the boot delay into the main menu.
 */
#include "game/core/player_settings.h"

#include <charconv>
#include <cmath>
#include <memory>

#include "engine/core/world.h"
#include "engine/http/http_client.h"
#include "engine/platform/game_services.h"
#include "engine/prefs/prefs_store.h"

namespace game {

using engine::PrefsStore;

namespace {

// Row and column match levelCompleted: the row is the level minus 3, column 0 is the cop and
// column 1 the robber. Reordering the rows would report wins under the wrong achievement.
constexpr std::array<std::array<const char*, 2>, 6> kWinIds{{
    {"winbankcop", "winbankrobber"},
    {"wincasinocop", "wincasinorobber"},
    {"wincitycop", "wincityrobber"},
    {"winmuseumcop", "winmuseumrobber"},
    {"winnewbankcop", "winnewbankrobber"},
    {"winbetcop", "winbetrobber"},
}};

// Row 0, side 0 gives "level0Cop". Saved progress is found again by these exact strings, so a
// changed format would lose it.
std::string progressKey(int row, int side) {
    return "level" + std::to_string(row) + (side == 0 ? "Cop" : "Robber");
}

// The cast to unsigned char is needed because isspace is undefined for negative char values, which
// non-ASCII bytes can produce.
std::string trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return std::string(s);
}

}  // namespace

const char* winAchievementId(int row, int side) {
    // The grid's size comes from the missions field and may exceed this table, so callers must
    // expect null for a row without an achievement.
    if (row < 0 || row >= static_cast<int>(kWinIds.size()) || side < 0 || side > 1) return nullptr;
    return kWinIds[static_cast<size_t>(row)][static_cast<size_t>(side)];
}

void PlayerSettings::describe(engine::Describe<PlayerSettings>& d) {
    d.field("uniqueId", &PlayerSettings::uniqueId)
        .field("multiplayerName", &PlayerSettings::multiplayerName)
        .field("db_Address", &PlayerSettings::db_Address)
        .field("iOS", &PlayerSettings::iOS)
        .field("settingsVersion", &PlayerSettings::settingsVersion)
        .field("lookSensitivity", &PlayerSettings::lookSensitivity)
        .field("GUIResolution", &PlayerSettings::GUIResolution)
        .field("sfxEnabled", &PlayerSettings::sfxEnabled)
        .field("musicEnabled", &PlayerSettings::musicEnabled)
        .field("graphicsLevel", &PlayerSettings::graphicsLevel)
        .field("difficulty", &PlayerSettings::difficulty)
        .field("team", &PlayerSettings::team)
        .field("gamePaused", &PlayerSettings::gamePaused)
        .field("tmpControllerStatus", &PlayerSettings::tmpControllerStatus)
        .field("isPlaying", &PlayerSettings::isPlaying)
        .field("isServer", &PlayerSettings::isServer)
        .field("loadingScreen", &PlayerSettings::loadingScreen)
        .field("loadMainMenu", &PlayerSettings::loadMainMenu)
        .field("firstLoadDelay", &PlayerSettings::firstLoadDelay)
        .field("firstLoad", &PlayerSettings::firstLoad)
        .field("cookieLawAccept", &PlayerSettings::cookieLawAccept)
        .field("cookieLaw", &PlayerSettings::cookieLaw)
        .field("seeDetails", &PlayerSettings::seeDetails)
        .field("uiSystem", &PlayerSettings::uiSystem)
        .field("missions", &PlayerSettings::missions)
        .field("firstHID", &PlayerSettings::firstHID)
        .field("roundsWithoutAds", &PlayerSettings::roundsWithoutAds)
        .state("levelCompleted", &PlayerSettings::levelCompleted)
        .field("killsCompleted", &PlayerSettings::killsCompleted)
        .method("LoadPlayerSettings", &PlayerSettings::LoadPlayerSettings)
        .method("SavePlayerSettings", &PlayerSettings::SavePlayerSettings)
        .method("ResetSettings", &PlayerSettings::ResetSettings)
        .method("SaveMultiplayerName", &PlayerSettings::SaveMultiplayerName)
        .method("CheckPlayerAccount", &PlayerSettings::CheckPlayerAccount)
        .method("CreateUniqueId", &PlayerSettings::CreateUniqueId)
        .method("GetUniqueId", &PlayerSettings::GetUniqueId)
        .method("AcceptCookies", &PlayerSettings::AcceptCookies)
        .method("SeeDetails", &PlayerSettings::SeeDetails)
        .method("CloseDetails", &PlayerSettings::CloseDetails)
        .method("QuitGame", &PlayerSettings::QuitGame)
        .method("SetLevelCompleted", &PlayerSettings::SetLevelCompleted)
        .method("GetLevelCompleted", &PlayerSettings::GetLevelCompleted)
        .method("CompletedAllLevels", &PlayerSettings::CompletedAllLevels)
        .method("AchievementsCompleted", &PlayerSettings::AchievementsCompleted)
        .method("GetMissionsProgress", &PlayerSettings::GetMissionsProgress)
        .method("GetKillsProgress", &PlayerSettings::GetKillsProgress)
        .method("LoadAchievements", &PlayerSettings::LoadAchievements)
        .method("LoadAchievementsTimer", &PlayerSettings::LoadAchievementsTimer)
        .method("ResetAchievements", &PlayerSettings::ResetAchievements)
        .method("ReportAchievementsProgress", &PlayerSettings::ReportAchievementsProgress);
}

// ---- lifecycle -----------------------------------------------------------------------------------

void PlayerSettings::awake() {
    object().dontDestroyOnLoad();
    // A negative count cast to size_t would become enormous, hence the floor at 0. The grid has
    // its full size from here on, though its cells stay 0 until LoadAchievements runs.
    levelCompleted.assign(static_cast<size_t>(std::max(0, missions)), {0, 0});
}

void PlayerSettings::start() {
    auto& w = world();
    if (engine::Object* o = w.findWithTag("Loading Screen")) loadingScreen = o->getComponent<Loading>();
    w.app().sleepTimeout = engine::Application::kNeverSleep;
    w.app().targetFrameRate = 60;
    cookieLawAccept = w.prefs().getInt("cookieLawAccept") == 1;
    // A consent already given is not asked for again.
    if (cookieLawAccept && cookieLaw) cookieLaw->setActive(false);
    gamePaused = false;
    firstHID = true;
    w.services().isAvailable();
    // The sign-in is repeated only if an earlier one was recorded. Its result is ignored; later
    // code asks isSignedIn when it needs to know.
    if (iOS && w.prefs().getInt("GSAuthenticated") == 1) w.services().signIn([](bool) {});
    // Raising showLoading here is what lets fixedUpdate count: it needs both that flag and
    // firstLoad.
    if (loadMainMenu) {
        firstLoadDelay = 2;
        firstLoad = true;
        if (loadingScreen) loadingScreen->showLoading = true;
    }
}

void PlayerSettings::fixedUpdate() {
    // The boot delay: once per run, and never on a dedicated server.
    if (isServer || !firstLoad || !loadingScreen || !loadingScreen->showLoading) return;
    // The delay falls by 0.1 a fixed step whatever the step's length, so a delay of 2 lasts about
    // twenty steps and not two seconds.
    firstLoadDelay -= 0.1f;
    if (firstLoadDelay < 0) {
        // Cleared before the load is requested, so the following steps don't request the menu
        // again while the loading flag is still up.
        firstLoad = false;
        world().requestLoad("MainMenu");
    }
}

void PlayerSettings::onSceneLoaded(int) {
    isPlaying = false;
    gamePaused = false;
}

// ---- settings ------------------------------------------------------------------------------------

void PlayerSettings::ResetSettings() {
    // Sets the defaults in the fields and saves them at once, so a caller can go on with the
    // fields without reading the store again. The identity, the consent and the progress are left
    // alone.
    auto& w = world();
    if (!w.prefs().hasKey("MultiplayerName")) multiplayerName = "Player" + std::to_string(w.random().range(1000, 5000));
    // A reset at start comes before the name is read back; the save below would write an empty
    // name over the stored one, and the name must survive a reset.
    else if (multiplayerName.empty()) multiplayerName = w.prefs().getString("MultiplayerName");
    lookSensitivity = 8;
    // A known density below 230 raises the sensitivity from 8 to 13; a density of 0 or less counts
    // as unknown and keeps 8.
    if (w.app().dpi > 0 && w.app().dpi < 230) lookSensitivity += 5;
    const int width = w.app().screenWidth;
    // The limits themselves belong to the lower step: a width of 1920 gives 0.7, 1280 gives 0.5
    // and 960 gives 0.4.
    GUIResolution = width > 1920 ? 1.0f : width > 1280 ? 0.7f : width > 960 ? 0.5f : 0.4f;
    sfxEnabled = true;
    musicEnabled = true;
    graphicsLevel = 3;
    difficulty = 2;
    SavePlayerSettings();
}

void PlayerSettings::SavePlayerSettings() {
    PrefsStore& p = world().prefs();
    p.setInt("SettingsVersion", settingsVersion);
    p.setFloat("LookSensibility", lookSensitivity);
    p.setFloat("GUIResolution", GUIResolution);
    p.setInt("Difficulty", difficulty);
    p.setInt("sfxEnabled", sfxEnabled ? 1 : 0);
    p.setInt("musicEnabled", musicEnabled ? 1 : 0);
    // Level 0 is replaced before the two uses below, so that it is neither stored nor applied;
    // LoadPlayerSettings would answer a stored 0 with a full reset.
    if (graphicsLevel == 0) graphicsLevel = 3;
    world().app().antiAliasing = graphicsLevel == 3 ? 2 : 0;
    p.setInt("graphicsLevel", graphicsLevel);
    p.setString("MultiplayerName", multiplayerName);
}

void PlayerSettings::SaveMultiplayerName() { world().prefs().setString("MultiplayerName", multiplayerName); }

void PlayerSettings::LoadPlayerSettings() {
    PrefsStore& p = world().prefs();
    // On a first run the reset writes the defaults, so the reads below find a value for each
    // setting. It also stores the current version, which keeps the version check below from
    // resetting twice.
    if (!p.hasKey("SettingsVersion")) ResetSettings();
    if (p.hasKey("mpId")) uniqueId = p.getString("mpId");
    else CreateUniqueId();
    // Raising settingsVersion discards settings saved under another version. The reset stores the
    // new number, so this happens once per change.
    if (p.getInt("SettingsVersion") != settingsVersion) ResetSettings();

    sfxEnabled = p.getInt("sfxEnabled") == 1;
    musicEnabled = p.getInt("musicEnabled") == 1;
    lookSensitivity = p.getFloat("LookSensibility");
    GUIResolution = p.getFloat("GUIResolution");
    graphicsLevel = p.getInt("graphicsLevel");
    difficulty = p.getInt("Difficulty");
    multiplayerName = p.getString("MultiplayerName");

    // Each check on its own: a failing one resets everything, and the checks after it then
    // see the defaults. A value that is not a number fails too, and a difficulty above hard
    // would index past the difficulty tables.
    if (!(lookSensitivity >= 2)) ResetSettings();
    // A reset sets at least 0.4, so this check passes after one made by the sensitivity check. The
    // negated comparison is deliberate: NaN fails each ordering test, so `< 0.2f` would let it
    // through.
    if (!(GUIResolution >= 0.2f)) ResetSettings();
    if (graphicsLevel <= 0) ResetSettings();
    if (difficulty <= 0 || difficulty > kHard) ResetSettings();

    // Needed for the usual case where no reset ran, since otherwise only SavePlayerSettings
    // applies this value.
    world().app().antiAliasing = graphicsLevel == 3 ? 2 : 0;

    // Written only when the key is absent, so messages the player has changed stay as they are.
    if (!p.hasKey("message1")) p.setString("message1", "Hi!");
    if (!p.hasKey("message2")) p.setString("message2", "GG!");
    if (!p.hasKey("message3")) p.setString("message3", "Follow Me!");

    // The grid reads as all zero until the timer below fills it. A win recorded in that time is
    // not lost, because SetLevelCompleted also writes it to the store that LoadAchievements reads.
    levelCompleted.assign(static_cast<size_t>(std::max(0, missions)), {0, 0});
    spawn(LoadAchievementsTimer());
}

// ---- identity ------------------------------------------------------------------------------------

void PlayerSettings::CheckPlayerAccount() {
    // Cleared first so that an id from an earlier account cannot stay when nobody is signed in.
    // The service's id is used in memory only; the stored "mpId" is not touched.
    uniqueId.clear();
    auto& s = world().services();
    if (s.isAvailable() && s.isSignedIn()) uniqueId = s.userId;
    if (uniqueId.empty()) CreateUniqueId();
}

void PlayerSettings::CreateUniqueId() {
    PrefsStore& p = world().prefs();
    // A stored id is used at once. Without one the request runs as a routine, so uniqueId can
    // still be empty when this returns, and stays so if the request fails.
    if (p.hasKey("mpId")) uniqueId = p.getString("mpId");
    else spawn(GetUniqueId());
}

// Expects a comma-separated reply: "1337, abc ,x" gives the id "abc". A failed request or
// malformed reply ends without storing anything, so a later CreateUniqueId finds no "mpId" and
// asks again.
engine::Routine PlayerSettings::GetUniqueId() {
    engine::HttpResponse reply = co_await world().http().get(db_Address + "getid.php");
    if (!reply.ok()) co_return;
    const std::string& text = reply.text;
    const size_t comma = text.find(',');
    if (comma == std::string::npos) co_return;
    const std::string status = trim(std::string_view(text).substr(0, comma));
    int code = 0;
    auto r = std::from_chars(status.data(), status.data() + status.size(), code);
    // from_chars stops at the first character that is no digit, so the end pointer is checked too;
    // "1337x" would otherwise pass.
    if (r.ec != std::errc() || r.ptr != status.data() + status.size() || code != 1337) co_return;
    std::string_view rest = std::string_view(text).substr(comma + 1);
    // With no second comma find returns npos and substr takes the whole rest, so "1337,abc" works
    // as well.
    const std::string id = trim(rest.substr(0, rest.find(',')));
    // An empty id would read as "no id" on the next start and never be asked for again.
    if (id.empty()) co_return;
    world().prefs().setString("mpId", id);
    uniqueId = id;
}

// ---- consent panel -------------------------------------------------------------------------------

void PlayerSettings::AcceptCookies() {
    cookieLawAccept = true;
    world().prefs().setInt("cookieLawAccept", 1);
    if (cookieLaw) cookieLaw->setActive(false);
    if (seeDetails) seeDetails->setActive(false);
    if (uiSystem) uiSystem->setActive(false);
    // The same flag starts the boot delay in fixedUpdate if firstLoad is still set.
    if (loadingScreen) loadingScreen->showLoading = true;
}

void PlayerSettings::SeeDetails() {
    if (seeDetails) seeDetails->setActive(true);
}

void PlayerSettings::CloseDetails() {
    if (seeDetails) seeDetails->setActive(false);
}

void PlayerSettings::QuitGame() { world().app().quit(); }

// ---- progress ------------------------------------------------------------------------------------

void PlayerSettings::SetLevelCompleted(int level, int side) {
    // Levels start at 3: level 3 is row 0 and, with six missions, level 8 is row 5.
    // GetLevelCompleted uses the same offset, and LoadAchievements adds it back.
    const int row = level - 3;
    // A level outside the grid has no cell and no key to record.
    if (row < 0 || row >= static_cast<int>(levelCompleted.size()) || side < 0 || side > 1) return;
    levelCompleted[static_cast<size_t>(row)][static_cast<size_t>(side)] = 1;
    // Stored before the service is asked, so a win made while signed out is kept and
    // LoadAchievements can report it later.
    world().prefs().setInt(progressKey(row, side), 1);
    if (world().services().isSignedIn())
        if (const char* id = winAchievementId(row, side)) ReportAchievementsProgress(id, 100);
}

int PlayerSettings::GetLevelCompleted(int level, int side) const {
    const int row = level - 3;
    // Levels outside the grid read as not won, so callers need no check of their own.
    if (row < 0 || row >= static_cast<int>(levelCompleted.size()) || side < 0 || side > 1) return 0;
    return levelCompleted[static_cast<size_t>(row)][static_cast<size_t>(side)];
}

bool PlayerSettings::CompletedAllLevels() const {
    // Both sides of each row must be won. An empty grid has nothing left to win and gives true.
    for (auto& row : levelCompleted)
        if (row[0] == 0 || row[1] == 0) return false;
    return true;
}

bool PlayerSettings::AchievementsCompleted() const { return killsCompleted == 1 && CompletedAllLevels(); }

int PlayerSettings::GetMissionsProgress() const {
    // Guards the division below.
    if (missions <= 0) return 0;
    int won = 0;
    for (auto& row : levelCompleted) won += (row[0] == 1) + (row[1] == 1);
    // Three wins in six missions give 3 / 12, so 25. The fraction is cut off, not rounded: 11 of
    // 12 gives 91.
    return static_cast<int>(static_cast<float>(won) / static_cast<float>(2 * missions) * 100.0f);
}

int PlayerSettings::GetKillsProgress(int kills) const {
    if (kills == -1) return 0;
    // Any other negative count is no progress either.
    const int capped = std::clamp(kills, 0, 500);
    // 250 kills give 50 and 499 give 99; the cap above holds the result at 100 for larger counts.
    return static_cast<int>(static_cast<float>(capped) / 500.0f * 100.0f);
}

// Takes the stored progress first, so it is complete even when signed out, then adds what the
// service knows and reports local wins back. A merge only turns cells on; it never takes a win
// away.
void PlayerSettings::LoadAchievements() {
    PrefsStore& p = world().prefs();
    for (size_t i = 0; i < levelCompleted.size(); ++i) {
        levelCompleted[i][0] = p.getInt(progressKey(static_cast<int>(i), 0));
        levelCompleted[i][1] = p.getInt(progressKey(static_cast<int>(i), 1));
    }
    killsCompleted = p.getInt("killsCompleted");
    auto& services = world().services();
    if (!services.isSignedIn()) return;

    // The cells learned from the service; the completion fills them when it arrives.
    auto learned = std::make_shared<std::vector<std::array<int, 2>>>(levelCompleted.size(), std::array<int, 2>{0, 0});
    // The completion can run after this method has returned or after the object is gone, so it
    // holds a reference it can test and shares ownership of `learned`.
    engine::Ref<PlayerSettings> self(this);
    services.loadAchievements([self, learned](const std::vector<engine::Achievement>* list, const std::string& error) {
        PlayerSettings* ps = self.get();
        if (!ps) return;
        // A null list means the request failed; the progress from the store stays in use.
        if (!list) {
            ps->world().log().diagnostic("Couldn't load achievement list with error = " + error);
            return;
        }
        for (const engine::Achievement& a : *list) {
            if (!a.completed) continue;
            // The kills achievement has no cell in the grid, so it is settled here and the search
            // below is skipped.
            if (a.id == kKillsAchievementId) {
                if (ps->killsCompleted != 1) {
                    ps->killsCompleted = 1;
                    ps->world().prefs().setInt("killsCompleted", 1);
                }
                continue;
            }
            for (int row = 0; row < static_cast<int>(ps->levelCompleted.size()); ++row)
                for (int side = 0; side < 2; ++side) {
                    const char* id = winAchievementId(row, side);
                    if (!id || a.id != id) continue;
                    auto& cell = ps->levelCompleted[static_cast<size_t>(row)][static_cast<size_t>(side)];
                    // Only wins new to this device are marked as learned. One already held locally
                    // stays unmarked, so the closing loop reports it again.
                    if (cell == 1) continue;
                    cell = 1;
                    // Saved at once so that the win also counts on a later start without a
                    // sign-in.
                    ps->world().prefs().setInt(progressKey(row, side), 1);
                    (*learned)[static_cast<size_t>(row)][static_cast<size_t>(side)] = 1;
                }
        }
    });
    // Wins held here but not (yet) known from the service are reported again.
    for (size_t i = 0; i < levelCompleted.size(); ++i)
        for (int side = 0; side < 2; ++side)
            if ((*learned)[i][static_cast<size_t>(side)] != 1 && levelCompleted[i][static_cast<size_t>(side)] == 1)
                SetLevelCompleted(static_cast<int>(i) + 3, side);
}

engine::Routine PlayerSettings::LoadAchievementsTimer() {
    // A sign-in begun in start gets this long to finish. If it takes longer, LoadAchievements sees
    // no sign-in and uses the stored progress alone.
    co_await engine::wait(1.7);
    LoadAchievements();
}

// Clears the fields and the store but tells the service nothing, so achievements completed there
// return with the next LoadAchievements while signed in.
void PlayerSettings::ResetAchievements() {
    PrefsStore& p = world().prefs();
    for (size_t i = 0; i < levelCompleted.size(); ++i) {
        p.setInt(progressKey(static_cast<int>(i), 0), 0);
        p.setInt(progressKey(static_cast<int>(i), 1), 0);
        levelCompleted[i] = {0, 0};
    }
    p.setInt("killsCompleted", 0);
    killsCompleted = 0;
}

void PlayerSettings::ReportAchievementsProgress(std::string globalid, double prog) {
    auto& s = world().services();
    // When signed out the report is dropped, not queued; for mission wins LoadAchievements makes
    // up for it. The service's answer is ignored.
    if (s.isSignedIn()) s.reportProgress(globalid, prog, [](bool) {});
}

}  // namespace game
