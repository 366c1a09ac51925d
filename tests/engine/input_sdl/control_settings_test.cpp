// The choice of control model: the command line over <data>/controls.json, bad values
// reported with the scenes' own setting kept, and the override reaching a loaded player.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/core/world.h"
#include "game/player/control_settings.h"
#include "support/test_world.h"

using game::ControlModel;
using testing_support::TempDir;

namespace {
// Binary mode writes the text byte for byte, with no line-end conversion. The stream closes before
// the function returns, so the file can be read at once.
void writeFile(const std::filesystem::path& dir, const std::string& text) {
    std::ofstream(dir / game::kControlsFile, std::ios::binary) << text;
}
// Puts the messages one to a line for the text of a failed check.
std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (auto& m : v) s += m + "\n";
    return s;
}
}  // namespace

TEST(ControlSettings, TheCommandLineWinsOverTheFileAndBadValuesKeepTheScenesSetting) {
    struct Case {
        const char* file;         // nullptr: no file
        const char* commandLine;
        std::optional<ControlModel> chosen;
        const char* message;      // a part of the one message expected, or "" for none
    };
    // An unusable command line falls back to the file: KEYS is refused because the case matters,
    // and the file's touch is used with one message. An unknown extra key is reported too, but
    // does not cancel a valid choice beside it.
    const Case cases[] = {
        {nullptr, "", std::nullopt, ""},
        {nullptr, "keys", ControlModel::Keys, ""},
        {nullptr, "touch", ControlModel::Touch, ""},
        {R"({"controls": "keys"})", "", ControlModel::Keys, ""},
        {R"({"controls": "keys"})", "touch", ControlModel::Touch, ""},
        {R"({"controls": "touch"})", "KEYS", ControlModel::Touch, "--controls KEYS: not touch or keys"},
        {R"({"controls": "mouse"})", "", std::nullopt, "unknown controls 'mouse'"},
        {R"({"controls": 1})", "", std::nullopt, "\"controls\" is \"touch\" or \"keys\""},
        {R"({"controls": "keys)", "", std::nullopt, "not a JSON object"},
        {R"(["keys"])", "", std::nullopt, "not a JSON object"},
        {"", "", std::nullopt, "not a JSON object"},
        {R"({"controls": "keys", "sensitivity": 3})", "", ControlModel::Keys, "unknown key 'sensitivity' skipped"},
        {R"({})", "", std::nullopt, ""},
        // A bad file does not matter when the command line decides.
        {R"(garbage)", "keys", ControlModel::Keys, ""},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(c.file ? c.file : "(no file)") + " / " + c.commandLine;
        TempDir dir;
        // A null file and an empty one are different cases: with no file the scenes' setting is
        // kept silently, while an empty file is reported as not a JSON object.
        if (c.file) writeFile(dir.path(), c.file);
        std::vector<std::string> messages;
        EXPECT_EQ(game::chooseControls(dir.path(), c.commandLine, messages), c.chosen) << name;
        if (*c.message) {
            // ASSERT, because the next line reads messages[0] and would run past the end of an
            // empty list.
            ASSERT_EQ(messages.size(), 1u) << name << "\n" << joined(messages);
            EXPECT_NE(messages[0].find(c.message), std::string::npos) << name << "\n" << messages[0];
        } else {
            EXPECT_TRUE(messages.empty()) << name << "\n" << joined(messages);
        }
    }
}

TEST(ControlSettings, ConfigureSetsTheOverrideOnlyForAChoice) {
    TempDir dir;
    engine::WorldConfig config;
    config.dataDir = dir.path();
    // The order matters, as one config is used throughout: the empty choice is checked while no
    // override exists yet. The folder holds no controls file, so nothing but the command line
    // decides.
    EXPECT_TRUE(game::configureControls(config, "").empty());
    EXPECT_EQ(config.sceneOverrides.count("PlayerController.mobileVersion"), 0u);
    EXPECT_TRUE(game::configureControls(config, "keys").empty());
    EXPECT_EQ(config.sceneOverrides.at("PlayerController.mobileVersion"), "false");
    // Replaces the override set by the previous call, so the last choice wins.
    EXPECT_TRUE(game::configureControls(config, "touch").empty());
    EXPECT_EQ(config.sceneOverrides.at("PlayerController.mobileVersion"), "true");
}

TEST(ControlSettings, AWrittenChoiceIsReadBackAndReplacesTheOldFile) {
    TempDir dir;
    const auto sub = dir.path() / "new" / "folder";  // made when missing
    std::string error;
    ASSERT_TRUE(game::writeControlsFile(sub, ControlModel::Keys, error)) << error;
    std::vector<std::string> messages;
    EXPECT_EQ(game::readControlsFile(sub, messages), ControlModel::Keys);
    ASSERT_TRUE(game::writeControlsFile(sub, ControlModel::Touch, error)) << error;
    // Reading Touch shows that the second write replaced the first instead of adding to it or
    // being refused because the file existed.
    EXPECT_EQ(game::readControlsFile(sub, messages), ControlModel::Touch);
    EXPECT_TRUE(messages.empty()) << joined(messages);
    // No temporary file may be left beside the finished one after a successful write.
    EXPECT_FALSE(std::filesystem::exists(sub / "controls.json.tmp"));
}

TEST(ControlSettings, AnUnwritableFolderIsReportedNotThrown) {
    TempDir dir;
    // A plain file where the folder should be.
    std::ofstream(dir.path() / "blocked") << "x";
    std::string error;
    // The folder cannot be made because a plain file has its name. The call must return false and
    // fill error; an exception would fail the test.
    EXPECT_FALSE(game::writeControlsFile(dir.path() / "blocked", ControlModel::Keys, error));
    EXPECT_FALSE(error.empty());
}
