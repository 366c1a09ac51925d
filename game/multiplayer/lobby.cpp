/*
 * Turns lobby button presses into changes of the manager's shared settings and into calls to the
 * server. A settings press edits the manager's copy, redraws from it at once, then sends the
 * result; the server's relay comes back through the manager, which calls UpdateGameInfoUI and
 * UnReady on this object. Mission, side, mode and player list live in the manager, while the ready
 * flag and the press counters live here. start must run first, since it finds the manager that the
 * other methods work through.
 */
#include "game/multiplayer/lobby.h"

#include <array>

#include "engine/core/world.h"
#include "engine/net/network.h"
#include "engine/platform/ad_bridge.h"
#include "game/core/loading.h"
#include "game/core/player_settings.h"
#include "game/multiplayer/mp_ui_warnings.h"
#include "game/multiplayer/multiplayer_manager.h"

namespace game {

namespace {

// In mission order, so mission 3 reads index 2. The length must match the upper bound tested in
// missionName.
constexpr std::array<const char*, 6> kMissionNames{"Bank Robbery",   "Casino Robbery", "Jewelry Robbery",
                                                   "Museum Robbery", "Bank Robbery 2", "Bet Robbery"};
// The button is labelled with what the next press will declare, not with the present state.
constexpr const char* kReadyText = "I'm ready";
constexpr const char* kNotReadyText = "I'm not ready";

void colourChoice(const engine::Ref<engine::Label>& label, bool chosen) {
    if (label) label->color = chosen ? engine::Color{1, 0, 0, 1} : engine::Color::white();
}

}  // namespace

void Lobby::describe(engine::Describe<Lobby>& d) {
    d.state("multiplayerManager", &Lobby::multiplayerManager)
        .state("playerSettings", &Lobby::playerSettings)
        .field("playersText", &Lobby::playersText)
        .field("missions", &Lobby::missions)
        .field("mpMissionPreview", &Lobby::mpMissionPreview)
        .field("mpMissionName", &Lobby::mpMissionName)
        .field("copsTeam", &Lobby::copsTeam)
        .field("robbersTeam", &Lobby::robbersTeam)
        .field("normalMode", &Lobby::normalMode)
        .field("hardcoreMode", &Lobby::hardcoreMode)
        .field("chatInput", &Lobby::chatInput)
        .field("mapArrow", &Lobby::mapArrow)
        .field("readyButton", &Lobby::readyButton)
        .field("readyButtonText", &Lobby::readyButtonText)
        .state("ready", &Lobby::ready)
        .state("spamWatch", &Lobby::spamWatch)
        .state("spams", &Lobby::spams)
        .method("UpdateGameInfoUI", &Lobby::UpdateGameInfoUI)
        .method("UpdateGameInfo", &Lobby::UpdateGameInfo)
        .method("IamReady", &Lobby::IamReady)
        .method("UnReady", &Lobby::UnReady)
        .method("SpamController", &Lobby::SpamController)
        .method("SendDisconnectRequest", &Lobby::SendDisconnectRequest)
        .method("SendChatMessageToServer", &Lobby::SendChatMessageToServer);
}

std::string Lobby::missionName(int mission) {
    // Numbers outside 1 to 6 give an empty title instead of reading past the table.
    return mission >= 1 && mission <= 6 ? kMissionNames[static_cast<size_t>(mission - 1)] : "";
}

float Lobby::now() const { return static_cast<float>(world().time().time()); }

void registerWithServer(MultiplayerManager& manager, const PlayerSettings& settings) {
    auto& net = manager.world().part<engine::Network>();
    if (!net.isClient() || !manager.nView) return;
    net.rpc(*manager.nView, "RegisterPlayer", engine::CallMode::Server,
            {settings.multiplayerName, settings.uniqueId, net.me()});
}

void Lobby::start() {
    auto& w = world();
    if (engine::Object* o = w.findWithTag("Multiplayer Manager")) multiplayerManager = o->getComponent<MultiplayerManager>();
    if (engine::Object* o = w.findWithTag("Player Settings")) playerSettings = o->getComponent<PlayerSettings>();
    // Set before registering, because the manager's handlers for the server's answers redraw the
    // screen and withdraw the ready through this pointer.
    if (multiplayerManager) multiplayerManager->lobby = this;
    if (playerSettings && playerSettings->loadingScreen) playerSettings->loadingScreen->showLoading = false;
    if (multiplayerManager && playerSettings) registerWithServer(*multiplayerManager, *playerSettings);
    ready = 0;
    w.ads().show("ADShowNative", "108");
    // The screen shows what this peer knows until the server's first update arrives.
    UpdateGameInfoUI();
}

void Lobby::fixedUpdate() {
    if (spamWatch <= 0) return;
    // Expiry is tested before the count. With a window opened at 50, eleven presses by 58 end in a
    // disconnect, while ten are tolerated and forgotten once 60 has passed.
    if (now() - spamWatch > kSpamWindow) {
        spamWatch = 0;
        spams = 0;
    } else if (spams > kSpamLimit) {
        // Counted once: the player leaves, the guard starts again for the next lobby.
        spamWatch = 0;
        spams = 0;
        if (multiplayerManager) {
            if (multiplayerManager->mpUiWarnings) multiplayerManager->mpUiWarnings->ShowWarning(kSpamWarning);
            multiplayerManager->Disconnect();
        }
    }
}

void Lobby::SpamController() {
    // Only the first press opens the window; later ones raise the count without extending it.
    if (spamWatch <= 0) spamWatch = now();
    ++spams;
}

void Lobby::UpdateGameInfoUI() {
    if (!multiplayerManager) return;
    const MultiplayerManager& m = *multiplayerManager;
    const int mission = m.mission;
    // A mission without a picture keeps the preview already shown, though its title below still
    // changes.
    if (mpMissionPreview && mission >= 1 && mission <= static_cast<int>(missions.size()))
        mpMissionPreview->picture = missions[static_cast<size_t>(mission - 1)];
    if (mpMissionName) mpMissionName->text = missionName(mission);
    // A side that is neither of the two leaves both labels white, as does a mode other than 1 or
    // 2.
    colourChoice(copsTeam, m.team == Teams::SWAT);
    colourChoice(robbersTeam, m.team == Teams::ROBBER);
    colourChoice(normalMode, m.coopMode == 1);
    colourChoice(hardcoreMode, m.coopMode == 2);
    if (playersText) playersText->text = m.gamePlayers;
}

void Lobby::UpdateGameInfo(int type) {
    SpamController();
    if (!multiplayerManager) return;
    MultiplayerManager& m = *multiplayerManager;
    switch (type) {
        case 1:
            // At the first or last mission the number stays put, but the press is still counted
            // and sent, so it still withdraws every ready.
            if (m.mission > 1) --m.mission;
            break;
        case 2:
            if (m.mission < static_cast<int>(missions.size())) ++m.mission;
            break;
        case 3: m.team = Teams::SWAT; break;
        case 4: m.team = Teams::ROBBER; break;
        case 5: m.coopMode = 1; break;
        case 6: m.coopMode = 2; break;
        // An unknown type leaves before the redraw and the calls, though it has already counted as
        // a press.
        default: return;
    }
    UpdateGameInfoUI();
    auto& net = world().part<engine::Network>();
    if (!net.isClient() || !m.nView) return;
    // The server writes the player's registered name into the announcement and passes the
    // change on to every player, this one included.
    const std::string name = playerSettings ? playerSettings->multiplayerName : std::string();
    // The "-" stands in for the player list and tells the receiver to keep its own. Mission and
    // side go together whichever button was pressed.
    net.rpc(*m.nView, "Client_UpdateGameInfo", engine::CallMode::Server,
            {std::string("-"), m.mission, teamCode(m.team), name});
    // The mode travels separately and its handler withdraws no ready; the call above does that,
    // even when only the mode changed.
    net.rpc(*m.nView, "Client_UpdateGameInfo2", engine::CallMode::All, {m.coopMode});
}

void Lobby::IamReady() {
    SpamController();
    if (!multiplayerManager) return;
    MultiplayerManager& m = *multiplayerManager;
    m.inactivity = now();
    // The flag flips before the report is built, so the server receives the new state: 1 after
    // declaring ready, 0 after taking it back.
    if (ready == 1) {
        UnReady();
    } else {
        ready = 1;
        if (readyButtonText) {
            readyButtonText->text = kNotReadyText;
            readyButtonText->color = {1, 0, 0, 1};
        }
    }
    auto& net = world().part<engine::Network>();
    if (!net.isClient() || !m.nView) return;
    const std::string name = playerSettings ? playerSettings->multiplayerName : std::string();
    net.rpc(*m.nView, "PlayerReady", engine::CallMode::Server, {ready, name, net.me(), MultiplayerManager::kLobbyReady});
}

// Purely local: IamReady sends the report itself, and after a settings change the server clears
// its own count.
void Lobby::UnReady() {
    ready = 0;
    if (readyButtonText) {
        readyButtonText->text = kReadyText;
        readyButtonText->color = engine::Color::white();
    }
}

void Lobby::SendDisconnectRequest() {
    if (multiplayerManager) multiplayerManager->Disconnect();
}

void Lobby::SendChatMessageToServer() {
    if (!multiplayerManager || !chatInput) return;
    MultiplayerManager& m = *multiplayerManager;
    m.inactivity = now();
    auto& net = world().part<engine::Network>();
    // An empty box sends nothing.
    if (chatInput->text.empty() || !net.isClient() || !m.nView) return;
    const std::string name = playerSettings ? playerSettings->multiplayerName : std::string();
    // Chat 1 is the lobby's. The server puts the registered name in front of the line it relays,
    // whatever name is written here.
    net.rpc(*m.nView, "OnPlayerSendChatMessage", engine::CallMode::Server, {1, name + ": " + chatInput->text});
    // Cleared as soon as the line is sent, even if the server then drops it; a line that could not
    // be sent stays in the box.
    chatInput->text.clear();
}

}  // namespace game
