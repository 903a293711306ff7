// Saved tables that are there but cannot be read: the game plays on with its defaults
// in memory, says so once, and no write of any screen touches them or the others.
#include <sys/stat.h>
#include <unistd.h>

#include "screens_fixture.hpp"

namespace rk::test {
namespace {

namespace fs = std::filesystem;

// Puts the same unreadable tables through one tour of the screens per way of making them
// unreadable, then compares the folder and the text on stderr with what was there before.
class UnreadableTablesTest : public ScreensTest {
protected:
    std::string fileText(const std::string& name) const {
        std::ifstream in(docs / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // A menu visit with the vibration switch pressed, the statistics screen, the settings
    // screen with the volume moved, and an Easy match won.
    void playThroughEveryWriter() {
        start("MainMenu");
        frames(2);
        tapOn("vibrationToggle");
        frames(2);
        go("Stats");
        frames(2);
        // The file on disk gives beginner a 4, so a 0 here shows that the number did not come from
        // it.
        EXPECT_EQ(find("beginnerCount").text(), "0") << "the default in memory";
        go("Settings");
        frames(2);
        // The point is scaled from a 320 by 480 layout and then moved by a fixed 40 and 11. At W()
        // 320 and H() 480 that is (220, 201).
        const double x = 180.0 / 320 * W() + 40, y = 190.0 / 480 * H() + 11;
        touch(engine::TouchPhase::Began, 7, x, y);
        frames(1);
        touch(engine::TouchPhase::Ended, 7, x, y);
        frames(1);
        go("1player", {{"difficultyLevel", 0.08}});
        frames(15);
        // Each turn puts the ball beyond the top edge, at y -20, and waits 109 frames. Seven turns
        // must end the match, which the scene check below confirms.
        for (int i = 0; i < 7; ++i) {
            find("ball").setPosition(W() / 2, -20);
            frames(1 + 108);
        }
        EXPECT_EQ(scene(), "GameOverScene");
    }
};

TEST_F(UnreadableTablesTest, NeitherTheyNorTheOtherTablesAreWrittenOver) {
    const std::map<std::string, std::string> tables = {
        {"numberOfWins.json", R"({"beginner":4,"intermediate":5,"champ":6})"},
        {"userDefaults.json", R"({"player1Mallet":"green","player2Mallet":"blue","volume":0.3})"},
        {"vibrationState.json", R"({"flag":true})"},
    };
    const std::string record = R"({"easy":"achieved"})";
    // A way pairs the setup with its own check, because an unreadable file and a folder have to be
    // compared differently.
    struct Way {
        const char* name;
        bool possible;
        std::function<void(const fs::path&, const std::string&)> make;
        std::function<bool(const fs::path&, const std::string&)> unchanged;
    };
    const std::vector<Way> ways = {
        {"no read permission", geteuid() != 0,  // root reads every file
         [](const fs::path& p, const std::string& text) {
             std::ofstream(p) << text;
             chmod(p.c_str(), 0);
         },
         [](const fs::path& p, const std::string& text) {
             // The owner needs read permission for a moment, or the stream could not open the file
             // and its text would compare as empty.
             chmod(p.c_str(), 0600);
             std::ifstream in(p);
             const bool same = std::string(std::istreambuf_iterator<char>(in), {}) == text;
             chmod(p.c_str(), 0);
             return same && (fs::status(p).permissions() & fs::perms::all) == fs::perms::none;
         }},
        {"a folder in its place", true, [](const fs::path& p, const std::string&) { fs::create_directory(p); },
         [](const fs::path& p, const std::string&) { return fs::is_directory(p) && fs::is_empty(p); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        if (!way.possible) {
            // GTEST_SKIP would leave the whole test here, and with it the way that can still be
            // tried.
            std::printf("note: skipping \"%s\": not possible as this user\n", way.name);
            continue;
        }
        fs::remove_all(docs);
        fs::create_directories(docs);
        for (const auto& [name, text] : tables) way.make(docs / name, text);
        // This table stays readable. The Easy win must leave it exactly as it is.
        writeFile("achievedAchievements.json", record);

        testing::internal::CaptureStderr();
        playThroughEveryWriter();
        const std::string said = testing::internal::GetCapturedStderr();

        for (const auto& [name, text] : tables) {
            EXPECT_TRUE(way.unchanged(docs / name, text)) << name;
            EXPECT_FALSE(fs::exists(docs / (name + ".unreadable"))) << name;
            const std::string line = "saved table " + name + " cannot be read";
            const auto first = said.find(line);
            EXPECT_NE(first, std::string::npos) << name << " said\n" << said;
            // If the line was not found at all, first + 1 wraps round to 0 and this search finds
            // nothing either, so only the check above fails.
            EXPECT_EQ(said.find(line, first + 1), std::string::npos) << name << " said once\n" << said;
        }
        EXPECT_EQ(fileText("achievedAchievements.json"), record) << "no fresh start";
        // Mode 0700 suits both ways: a folder needs the execute bit to be entered, and a plain
        // file can be read again.
        for (const auto& e : fs::directory_iterator(docs)) chmod(e.path().c_str(), 0700);
    }
}

}  // namespace
}  // namespace rk::test
