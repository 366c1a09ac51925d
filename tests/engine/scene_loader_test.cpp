/*
 * Loads a table of broken scene files into one world and checks that each load fails cleanly. A
 * failed load must leave the staged list empty and give an error with the file, the quoted object
 * path and the cause. The world is shared by the cases and must still be empty after the last.
 */
#include <gtest/gtest.h>

#include "engine/core/scene_loader.h"
#include "support/recorder.h"
#include "support/test_world.h"

using namespace engine;
using testing_support::TestWorld;

TEST(SceneLoader, EveryErrorNamesTheFileAndTheObjectAndNothingIsKept) {
    testing_support::TestWorldOptions o;
    o.assetDir = KORVANE_TEST_ASSETS;
    o.registry = &testing_support::engineTestRegistry();
    TestWorld w(o);
    struct Case { const char* file; const char* object; const char* says; };
    for (auto c : {Case{"bad/unknown_type.json", "/Root/Child", "unknown component type 'NoSuchThing'"},
                   {"bad/unknown_field.json", "/Root", "field 'colour'"},
                   {"bad/wrong_type.json", "/Root", "field 'count'"},
                   {"bad/dangling.json", "/Root", "no object at '/Nowhere'"},
                   {"bad/wrong_ref_type.json", "/Root", "has no AudioSource"},
                   {"bad/unknown_asset.json", "/Root", "no asset named 'nosuch'"},
                   {"bad/bad_binding.json", "/Root", "no method 'Nope'"},
                   {"bad/unknown_key.json", "/Root", "unknown key"},
                   {"bad/unknown_template.json", "/Root", "no template named 'nosuch'"},
                   {"bad/invalid.json", "/Root/Sub", "Recorder: needs a real label"},
                   {"bad/not_json.json", "", "not valid JSON"}}) {
        // Fresh for each case, so an earlier failure's text cannot satisfy a later check.
        std::vector<std::unique_ptr<Object>> staged;
        std::string error;
        EXPECT_FALSE(SceneLoader(*w).loadScene(c.file, staged, error)) << c.file;
        EXPECT_TRUE(staged.empty()) << c.file;
        EXPECT_NE(error.find(c.file), std::string::npos) << error;
        // A file that does not parse has no object to name, so its path is empty and this check is
        // skipped.
        if (*c.object) {
            // The closing quote matters: without it '/Root would also match inside '/Root/Child'.
            EXPECT_NE(error.find(std::string("'") + c.object + "'"), std::string::npos) << error;
        }
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    EXPECT_TRUE(w->objects().empty());
}
