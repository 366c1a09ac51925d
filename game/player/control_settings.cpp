/*
 * Turns a command-line word or a small JSON file into an optional control model and passes it on
 * as a scene override in text form. An empty optional means no choice at every stage, so the
 * override map then stays as it was. Problems while reading are collected as messages and do not
 * stop the launch. Apart from that launch path, syncSdlInput reads the live controller and panels
 * on each call and sets the mouse and text input to match.
 */
#include "game/player/control_settings.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/world.h"
#include "engine/input/sdl_input.h"
#include "engine/ui/widget_input.h"
#include "engine/ui/widgets.h"
#include "game/player/hud.h"
#include "game/player/player_controller.h"

namespace game {

std::optional<ControlModel> parseControlModel(std::string_view text) {
    if (text == "touch") return ControlModel::Touch;
    if (text == "keys") return ControlModel::Keys;
    return std::nullopt;
}

// These words must stay ones parseControlModel accepts, because writeControlsFile stores them and
// readControlsFile parses them back.
const char* controlModelName(ControlModel m) { return m == ControlModel::Keys ? "keys" : "touch"; }

std::optional<ControlModel> readControlsFile(const std::filesystem::path& dataDir, std::vector<std::string>& messages) {
    const std::filesystem::path file = dataDir / kControlsFile;
    std::error_code ec;
    // With an error code exists does not throw; a failed check returns false and so counts as no
    // file.
    if (!std::filesystem::exists(file, ec)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        messages.push_back(file.string() + ": cannot be read; the scenes' controls apply");
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions off, bad JSON comes back as a discarded value, which the next check must
    // catch before any lookup.
    const nlohmann::json j = nlohmann::json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded() || !j.is_object()) {
        messages.push_back(file.string() + ": not a JSON object like {\"controls\": \"keys\"}; the scenes' controls apply");
        return std::nullopt;
    }
    // Extra keys do not reject the file: {"controls": "keys", "x": 1} gives one message and still
    // returns Keys.
    for (auto& [key, v] : j.items())
        if (key != "controls") messages.push_back(file.string() + ": unknown key '" + key + "' skipped");
    const auto it = j.find("controls");
    if (it == j.end()) return std::nullopt;
    if (!it->is_string()) {
        messages.push_back(file.string() + ": \"controls\" is \"touch\" or \"keys\"; the scenes' controls apply");
        return std::nullopt;
    }
    const auto m = parseControlModel(it->get<std::string>());
    if (!m)
        messages.push_back(file.string() + ": unknown controls '" + it->get<std::string>() +
                           "' (touch or keys); the scenes' controls apply");
    return m;
}

bool writeControlsFile(const std::filesystem::path& dataDir, ControlModel m, std::string& error) {
    std::error_code ec;
    // The result is not checked here; if the folder is missing, opening the temporary file fails
    // and the flush check below reports it.
    std::filesystem::create_directories(dataDir, ec);
    const std::filesystem::path file = dataDir / kControlsFile, temp = dataDir / "controls.json.tmp";
    {
        // The inner block closes the stream before the rename.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << nlohmann::json{{"controls", controlModelName(m)}}.dump() << "\n";
        // Flushing here brings out a failed open or write while the old file is still untouched.
        if (!out.flush()) return error = "cannot write " + temp.string(), false;
    }
    // A rename replaces the file whole: a crash never leaves half a file behind.
    std::filesystem::rename(temp, file, ec);
    if (ec) return error = "cannot replace " + file.string() + ": " + ec.message(), false;
    return true;
}

std::optional<ControlModel> chooseControls(const std::filesystem::path& dataDir, std::string_view commandLine,
                                           std::vector<std::string>& messages) {
    if (!commandLine.empty()) {
        // A valid word returns at once, so the file is not even read and its messages do not
        // appear.
        if (auto m = parseControlModel(commandLine)) return m;
        messages.push_back("--controls " + std::string(commandLine) + ": not touch or keys; ignored");
    }
    return readControlsFile(dataDir, messages);
}

void applyControls(std::map<std::string, std::string>& sceneOverrides, std::optional<ControlModel> m) {
    if (m) sceneOverrides["PlayerController.mobileVersion"] = *m == ControlModel::Touch ? "true" : "false";
}

std::vector<std::string> configureControls(engine::WorldConfig& config, std::string_view commandLine) {
    std::vector<std::string> messages;
    applyControls(config.sceneOverrides, chooseControls(config.dataDir, commandLine, messages));
    return messages;
}

void syncSdlInput(engine::World& world, engine::SdlInput& sdl) {
    const PlayerController* pc = world.findComponent<PlayerController>();
    // Without a controller keys is false, which also keeps the pc dereferences below from running
    // on null.
    const bool keys = pc && !pc->mobileVersion;
    sdl.setMouseAsTouch(!keys);
    // The pointer is free whenever anything asks to be pointed at: a panel, a modal notice, an
    // intro that has not handed over control yet (its cameras run while the player is hidden,
    // though the controller stays enabled under it).
    const HUD* hud = world.findComponent<HUD>();
    const bool panelOpen = (hud && hud->showPausePanel) || engine::topModalPanel(world);
    sdl.setRelativeMouse(keys && pc->controllerEnabled && pc->object().activeInHierarchy() && !panelOpen);
    // The system's text input (and its input method) runs only while a field is edited.
    const engine::InputField* field = world.part<engine::WidgetInput>().editing();
    sdl.setTextInput(field != nullptr, field ? field->screenRect() : engine::Vec4{0, 0, 0, 0});
}

}  // namespace game
