// Saved tables written by someone else: every screen that reads one goes on with its
// defaults and keeps the text aside, whatever the file holds.
#include <gtest/gtest.h>

#include "services/local_game_network.hpp"
#include "support/game_fixture.hpp"

namespace rk::test {
namespace {

// Puts deeply nested JSON in place of one saved table at a time, boots the game and goes to a
// screen that reads that table. A case passes when the screen is still the current scene after
// sixty frames and the same bytes lie in a file with .unreadable added to the name.
class HostileTablesTest : public GameFixture {
protected:
    std::string fileText(const std::string& name) const {
        std::ifstream in(docs / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(HostileTablesTest, ADeepTableOnEveryScreenThatReadsItGivesTheDefaults) {
    // A solo 7 to 0 win at 0.08 with the first beginner win, so the game over screen has
    // achievements to check and unlock, and so reads both achievement files.
    const engine::Params soloShutOut = {{"whoWin", "1player"}, {"AISpeed", 0.08},       {"score", 7},    {"score2", 0},
                                        {"NOW.beginner", 1},   {"NOW.intermediate", 0}, {"NOW.champ", 0}};
    struct Case {
        const char* file;
        const char* scene;
        engine::Params params;
    };
    const std::vector<Case> cases = {
        {"numberOfWins.json", "Stats", engine::Params()},
        {"numberOfWins.json", "1player", {{"difficultyLevel", 0.1}}},
        {"userDefaults.json", "Settings", engine::Params()},
        {"userDefaults.json", "MainMenu", engine::Params()},
        {"userDefaults.json", "1player", {{"difficultyLevel", 0.1}}},
        {"userDefaults.json", "2player", engine::Params()},
        {"vibrationState.json", "MainMenu", engine::Params()},
        {"vibrationState.json", "2player", engine::Params()},
        {"houseAds.json", "MainMenu", engine::Params()},
        {"achievedAchievements.json", "GameOverScene", soloShutOut},
        {services::LocalGameNetwork::kFile, "GameOverScene", soloShutOut},
    };
    const std::string deep = deepJson();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " on " + c.scene);
        // Starts from an empty folder, since an .unreadable file left by the case before could
        // pass the last check.
        std::filesystem::remove_all(docs);
        std::filesystem::create_directories(docs);
        writeFile(c.file, deep);
        boot("noScene");
        frames(1);
        game->flags.loggedIntoGC = true;  // the game over screen asks the game network
        // The game boots on noScene, so each case reaches its screen by this one call, with the
        // parameters it needs.
        rt->scenes().gotoScene(c.scene, engine::noEffect(), c.params);
        frames(60);
        EXPECT_EQ(scene(), c.scene);
        EXPECT_EQ(fileText(std::string(c.file) + ".unreadable"), deep);
    }
}

}  // namespace
}  // namespace rk::test
