// A save that cannot be written: the player is told once a run, in a small note that
// covers none of the screen's controls and none of the match.
#include "screens_fixture.hpp"

namespace rk::test {
namespace {

namespace fs = std::filesystem;

class SaveFailedNoteTest : public ScreensTest {
protected:
    bool overlaps(const engine::Obj& a, const engine::Obj& b) const {
        double al, at, ar, ab, bl, bt, br, bb;
        if (!a.screenBox(al, at, ar, ab) || !b.screenBox(bl, bt, br, bb)) return false;
        return al < br && bl < ar && at < bb && bt < ab;
    }
    // The documents folder goes away under the running game: every save fails from now
    // on, for root too.
    void takeTheFolderAway() { fs::rename(docs, docs.string() + "-gone"); }
    ~SaveFailedNoteTest() override {
        std::error_code ec;
        fs::remove_all(docs.string() + "-gone", ec);
    }
};

TEST_F(SaveFailedNoteTest, ShownOnceARunOverNoneOfWhatThePlayerUses) {
    struct Case {
        const char* name;
        std::function<void()> failSaves;  // from a running screen
        std::vector<std::string> uncovered;
    };
    const std::vector<Case> cases = {
        {"the vibration switch on the menu",
         [&] {
             start("MainMenu");
             frames(2);
             takeTheFolderAway();
             tapOn("vibrationToggle");
         },
         {"btnSolo", "btnTwoPlayers", "btnOptions", "btnStats", "vibrationToggle"}},
        {"a match that saves the colours",
         [&] {
             start("MainMenu");
             frames(2);
             takeTheFolderAway();
             go("1player", {{"difficultyLevel", 0.08}});
         },
         {"ball", "Player1Mallet", "Player2Mallet", "pauseButton"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        c.failSaves();
        frames(30);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("could not be saved ("), std::string::npos) << said;
        engine::Obj note = find("saveFailedNote");
        ASSERT_TRUE(note.valid());
        EXPECT_TRUE(find("saveFailedNote").valid());
        for (const auto& name : c.uncovered) {
            engine::Obj o = find(name);
            ASSERT_TRUE(o.valid()) << name;
            EXPECT_FALSE(overlaps(note, o)) << name;
        }
        // Saves that fail again say nothing more to the player.
        frames(60 * 4);
        EXPECT_FALSE(find("saveFailedNote").valid()) << "gone by itself";
        go("Settings");
        frames(2);
        go("MainMenu");
        frames(30);
        EXPECT_FALSE(find("saveFailedNote").valid()) << "once a run";
        fs::rename(docs.string() + "-gone", docs);
    }
}

}  // namespace
}  // namespace rk::test
