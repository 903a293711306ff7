#include "screens_fixture.hpp"

namespace rk::test {
namespace {

class StatsTest : public ScreensTest {
protected:
    // Signed in or not, as the sign-in chain would have left it before the screen.
    void open(bool signedIn, const Device& d = {}) {
        start("noScene", engine::Params(), d);
        frames(1);  // the application start, which signs out
        game->flags.loggedIntoGC = signedIn;
        calls->clear();  // the sign-in's
        go("Stats");
    }
    std::vector<std::string> counts() const {
        return {find("beginnerCount").text(), find("intermediateCount").text(), find("champCount").text()};
    }
    std::vector<engine::AlertInfo> alerts() const { return rt->alerts().open(); }
    void answer(int button) {
        auto a = alerts();
        ASSERT_EQ(a.size(), 1u);
        auto [x, y] = a[0].buttonCentres.at(button);
        tap(x, y);
        frames(1);
    }
    void writeOtherTables() {
        writeFile("userDefaults.json", R"({"player1Mallet":"green","player2Mallet":"blue","volume":0.3})");
        writeFile("vibrationState.json", R"({"flag":true})");
    }
    void expectOtherTablesUntouched() {
        EXPECT_EQ(table("userDefaults.json"),
                  records::Table::parse(R"({"player1Mallet":"green","player2Mallet":"blue","volume":0.3})"));
        EXPECT_EQ(table("vibrationState.json"), (records::Table{{"flag", true}}));
    }
    static records::Table zeros() { return {{"beginner", 0}, {"intermediate", 0}, {"champ", 0}}; }
};

TEST_F(StatsTest, FirstVisitCreatesZeroCountsAndEmptiesTheAchievementsRecord) {
    // There is no wins table yet, which is what marks a first visit. The achievements record left
    // from before is then emptied to {}, not deleted.
    writeFile("achievedAchievements.json", R"({"easy":"achieved"})");
    open(false);
    EXPECT_EQ(counts(), (std::vector<std::string>{"0", "0", "0"}));
    EXPECT_EQ(table("numberOfWins.json"), zeros());
    EXPECT_EQ(table("achievedAchievements.json"), records::Table::object());
}

TEST_F(StatsTest, ShowsTheSavedCountsAndLeavesTheRecordAlone) {
    // The text shown is the count when it is a whole number from 0 to 2^53, so 4.0 shows as "4"
    // and 9007199254740992 is the largest one accepted. Text, negative numbers, fractions and
    // anything larger show as "0", each without affecting the other two counts.
    struct Case {
        const char* file;
        std::vector<std::string> shown;
    } cases[] = {
        {R"({"beginner":3,"intermediate":12,"champ":1000})", {"3", "12", "1000"}},
        {R"({"beginner":2})", {"2", "0", "0"}},  // a table without a count shows 0 for it
        {R"({"beginner":"many","intermediate":-1,"champ":4.0})", {"0", "0", "4"}},
        // Only whole numbers up to 2^53 are counts; the others read as absent.
        {R"({"beginner":9223372036854775808,"intermediate":1e19,"champ":1e308})", {"0", "0", "0"}},
        {R"({"beginner":4.5,"intermediate":9007199254740992,"champ":9007199254740993})",
         {"0", "9007199254740992", "0"}},
    };
    for (const auto& c : cases) {
        writeFile("numberOfWins.json", c.file);
        // A wins table exists here, even if its values are unusable, so the achievements record
        // must survive, unlike on a first visit.
        writeFile("achievedAchievements.json", R"({"hard":"achieved"})");
        open(false);
        EXPECT_EQ(counts(), c.shown) << c.file;
        // The unusable values stay in the file: they are replaced by 0 only on the screen.
        EXPECT_EQ(table("numberOfWins.json"), records::Table::parse(c.file)) << "not rewritten";
        EXPECT_EQ(table("achievedAchievements.json"), (records::Table{{"hard", "achieved"}}));
    }
}

TEST_F(StatsTest, LayoutIsReadableOnEveryContentArea) {
    // Four digits in all three rows, so that the counts are wide enough to test the space beside
    // their labels.
    writeFile("numberOfWins.json", R"({"beginner":1000,"intermediate":1000,"champ":1000})");
    for (const Area& a : allAreas()) {
        open(false, a.device);
        const char* labels[] = {"txtWinsAsBeg", "txtWinsAsInt", "txtWinsAsCha"};
        const char* countNames[] = {"beginnerCount", "intermediateCount", "champCount"};
        const char* all[] = {"btnBack",      "txtWinsAsBeg",    "txtWinsAsInt",
                             "txtWinsAsCha", "beginnerCount",   "intermediateCount",
                             "champCount",   "btnAchievements", "btnResetAchievements"};
        std::vector<Box> boxes;
        for (const char* name : all) {
            engine::Obj o = find(name);
            ASSERT_TRUE(o.valid()) << name;
            const Box b = worldBox(o);
            EXPECT_TRUE(b.l >= 0 && b.r <= W() && b.t >= 0 && b.b <= H()) << a.name << " " << name << " on screen";
            // Compares with the boxes collected so far and then joins them, so each pair is tested
            // once and a box is not tested against itself.
            for (const Box& other : boxes) EXPECT_FALSE(overlap(b, other)) << a.name << " " << name;
            boxes.push_back(b);
        }
        // Everything but Back lies on the panel.
        const Box panel = worldBox(find("optionBox"));
        // Only the top and bottom edges are compared with the panel; the sides are covered by the
        // check against the screen.
        for (const char* name : all) {
            if (std::string(name) == "btnBack") continue;
            const Box b = worldBox(find(name));
            EXPECT_TRUE(b.t >= panel.t && b.b <= panel.b) << a.name << " " << name << " on the panel";
        }
        double left = -1;
        for (int row = 0; row < 3; ++row) {
            engine::Obj label = find(labels[row]), count = find(countNames[row]);
            EXPECT_EQ(nodeOf(count)->font, "DS-Digital-Bold");
            EXPECT_DOUBLE_EQ(nodeOf(count)->fontSize, 40);
            const Box lb = worldBox(label), cb = worldBox(count);
            EXPECT_GT(cb.l, lb.r) << a.name << " right of its label";
            EXPECT_NEAR(centre(count).second, centre(label).second, 1e-9) << a.name << " on its label's row";
            // The first row sets the column's left edge and the other two have to match it, so the
            // starting -1 is never compared.
            if (row == 0) {
                left = cb.l;
            }
            EXPECT_NEAR(cb.l, left, 1e-9) << a.name << " one left-aligned column";
            if (row > 0) {
                EXPECT_GT(lb.t, worldBox(find(labels[row - 1])).t) << "one above the other";
            }
        }
        const Box ach = worldBox(find("btnAchievements")), reset = worldBox(find("btnResetAchievements"));
        EXPECT_LT(ach.r, reset.l) << "Achievements on the left";
        EXPECT_GT(ach.t, worldBox(find("champCount")).b) << "below the rows";
        const Box back = worldBox(find("btnBack"));
        EXPECT_LT(back.r, W() / 2);
        EXPECT_GT(back.t, H() / 2) << "bottom left";
        EXPECT_DOUBLE_EQ(find("btnBack").width(), 70);
        EXPECT_DOUBLE_EQ(find("optionBox").width(), std::min(360.0, W())) << "its frame whole on screen";
    }
}

TEST_F(StatsTest, ResetWithOkResetsTheServiceThenTheCounts) {
    writeOtherTables();
    writeFile("numberOfWins.json", R"({"beginner":5,"intermediate":1,"champ":2})");
    writeFile("achievedAchievements.json", R"({"easy":"achieved"})");
    open(true);
    tapOn("btnResetAchievements");
    frames(kPressFrames);
    EXPECT_TRUE(alerts().empty()) << "only after the press animation";
    frames(1);
    auto a = alerts();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].title, "Reset Achievements");
    EXPECT_EQ(a[0].message, "Are you sure to reset your all acievements?");
    EXPECT_EQ(a[0].buttons, (std::vector<std::string>{"OK", "Cancel"}));
    EXPECT_EQ(counts(), (std::vector<std::string>{"5", "1", "2"}));

    answer(0);
    EXPECT_EQ(*calls, std::vector<std::string>{"network resetAchievements"});
    EXPECT_EQ(counts(), (std::vector<std::string>{"0", "0", "0"}));
    EXPECT_EQ(table("numberOfWins.json"), zeros());
    EXPECT_EQ(table("achievedAchievements.json"), records::Table::object());
    expectOtherTablesUntouched();

    // And at the next visit.
    open(true);
    EXPECT_EQ(counts(), (std::vector<std::string>{"0", "0", "0"}));
}

TEST_F(StatsTest, ResetCancelledOrClosedChangesNothing) {
    for (const char* how : {"Cancel", "Escape"}) {
        // Written again in each pass, so that Escape starts from the same full tables as Cancel,
        // whatever the pass before did.
        writeOtherTables();
        writeFile("numberOfWins.json", R"({"beginner":5,"intermediate":1,"champ":2})");
        writeFile("achievedAchievements.json", R"({"easy":"achieved"})");
        open(true);
        tapOn("btnResetAchievements");
        frames(kPressFrames + 1);
        ASSERT_EQ(alerts().size(), 1u);
        if (std::string(how) == "Cancel") {
            answer(1);
        } else {
            // Closes the alert without choosing a button, which must count as a refusal and not as
            // OK.
            rt->input().key("Escape");
            frames(1);
        }
        EXPECT_TRUE(alerts().empty()) << how;
        EXPECT_TRUE(calls->empty()) << how;
        EXPECT_EQ(counts(), (std::vector<std::string>{"5", "1", "2"})) << how;
        EXPECT_EQ(table("numberOfWins.json"), records::Table::parse(R"({"beginner":5,"intermediate":1,"champ":2})"));
        EXPECT_EQ(table("achievedAchievements.json"), (records::Table{{"easy", "achieved"}}));
        expectOtherTablesUntouched();
    }
}

TEST_F(StatsTest, SignedOutBothOnlineButtonsShowOnlyTheOfflineAlert) {
    for (const char* button : {"btnAchievements", "btnResetAchievements"}) {
        writeFile("numberOfWins.json", R"({"beginner":5,"intermediate":1,"champ":2})");
        open(false);
        // Signed out, the reset button skips its confirmation and shows the same alert as the
        // achievements button, so there is no OK that could clear the counts.
        tapOn(button);
        frames(kPressFrames + 1);
        auto a = alerts();
        ASSERT_EQ(a.size(), 1u) << button;
        EXPECT_EQ(a[0].title, "Google Play Game Service Offline");
        EXPECT_EQ(a[0].message, "You are not logged in to Google.");
        EXPECT_EQ(a[0].buttons, std::vector<std::string>{"OK"});
        answer(0);
        EXPECT_TRUE(calls->empty()) << button;
        EXPECT_EQ(table("numberOfWins.json"), records::Table::parse(R"({"beginner":5,"intermediate":1,"champ":2})"));
        EXPECT_EQ(counts(), (std::vector<std::string>{"5", "1", "2"}));
    }
}

TEST_F(StatsTest, AchievementsHasNoGuardEachTapShowsTheView) {
    open(true);
    tapOn("btnAchievements");
    frames(kPressFrames + 2);
    tapOn("btnAchievements");
    frames(kPressFrames + 2);
    EXPECT_EQ(*calls, (std::vector<std::string>{"network showAchievements", "network showAchievements"}));
}

TEST_F(StatsTest, OkAfterTheScreenHasGoneStillResets) {
    writeFile("numberOfWins.json", R"({"beginner":5,"intermediate":1,"champ":2})");
    open(true);
    tapOn("btnResetAchievements");
    frames(kPressFrames + 1);
    ASSERT_EQ(alerts().size(), 1u);
    // Leaves and then removes the screen while its alert is still open. The alert outlives the
    // scene, so its OK handler has to save the zeros without relying on the screen's display
    // objects.
    rt->scenes().gotoScene("MainMenu");
    rt->scenes().removeScene("Stats");
    frames(2);
    answer(0);
    EXPECT_EQ(table("numberOfWins.json"), zeros());
    EXPECT_EQ(scene(), "MainMenu");
}

TEST_F(StatsTest, BackActsOnceAndTheMusicPlaysOn) {
    start("MainMenu");
    tapOn("btnStats");
    pressAndFade();
    ASSERT_EQ(scene(), "Stats");
    // Forgets the calls from building the first menu, so that the single configure call expected
    // at the end belongs to the menu built by Back.
    calls->clear();
    tapOn("btnBack");
    frames(4);
    tapOn("btnBack");
    // Adds up to kPressFrames + 1 frames since the first tap. The scene must change on that tap's
    // schedule, so the second tap neither delays it nor starts another change.
    frames(kPressFrames - 4 + 1);
    EXPECT_EQ(scene(), "MainMenu");
    EXPECT_TRUE(rt->scenes().inTransition());
    EXPECT_FALSE(isHeld("Stats"));
    // Lets the fade finish first, so that the tap reaches a menu that is ready for input.
    frames(kFadeFrames);
    tapOn("btnStats");  // the new menu answers
    frames(kPressFrames + 1);
    EXPECT_EQ(scene(), "Stats");
    EXPECT_EQ(callsStartingWith("interstitial configure").size(), 1u) << "one menu built by Back";
    EXPECT_TRUE(rt->audio().isMusicPlaying());
}

}  // namespace
}  // namespace rk::test
