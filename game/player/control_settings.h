#pragma once
// The choice between the two control models of the player controller: touch (the on-screen
// stick, look area and buttons) or keys (the named axes and buttons, the mouse looks).
// It comes from the command line (--controls touch|keys) or from <data>/controls.json
// ({"controls": "keys"}), the command line winning, and reaches every PlayerController a
// scene or template loads through the scene override "PlayerController.mobileVersion".
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class World;
class SdlInput;
struct WorldConfig;
}  // namespace engine

namespace game {

enum class ControlModel { Touch, Keys };

// "touch" or "keys"; nothing for any other text.
std::optional<ControlModel> parseControlModel(std::string_view text);
const char* controlModelName(ControlModel m);

// The file's name under the data folder.
inline constexpr const char* kControlsFile = "controls.json";

// Reads <dataDir>/controls.json. No file: no choice, silently. A file that is not JSON, not
// an object, or holds an unknown value: no choice and a message saying why (unknown keys are
// reported and skipped).
std::optional<ControlModel> readControlsFile(const std::filesystem::path& dataDir, std::vector<std::string>& messages);
// Writes the choice so later launches keep it; false with a message when it cannot.
bool writeControlsFile(const std::filesystem::path& dataDir, ControlModel m, std::string& error);

// The choice for one launch: `commandLine` (empty when --controls was not given) over the
// file. An unknown command-line value is reported and the file decides. No choice at all
// leaves the scenes' own setting (touch).
std::optional<ControlModel> chooseControls(const std::filesystem::path& dataDir, std::string_view commandLine,
                                           std::vector<std::string>& messages);

// Sets (or, for no choice, leaves) the override every loaded PlayerController gets.
void applyControls(std::map<std::string, std::string>& sceneOverrides, std::optional<ControlModel> m);

// What the program calls once, after parsing its arguments and before World::create:
// chooseControls on config.dataDir, then applyControls on config.sceneOverrides. Returns the
// messages (one line each) for the program to print.
std::vector<std::string> configureControls(engine::WorldConfig& config, std::string_view commandLine);

// Once a frame with a window: sets the SDL input's mouse to follow the running scene's player
// controller. The touch model makes the primary button finger 0; the key model captures the
// mouse (relative movement) while the controller takes input, and frees it while a panel is
// open, a modal notice is up or there is no player (the menu), so panel and menu buttons can
// be clicked. The system's text input is on only while an input field is being edited.
void syncSdlInput(engine::World& world, engine::SdlInput& sdl);

}  // namespace game
