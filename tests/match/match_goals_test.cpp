// Goals, the score, the puck's return and the end of a match.
#include "match_fixture.hpp"

namespace rk::test {
namespace {

using engine::TouchPhase;

// Tests place the puck past an end with no velocity and step frames at 60 a second, so each delay
// in a goal's sequence becomes an exact frame count. goal() stops right after the crossing, for
// checks on the steps in between, while scoreGoal() from the fixture plays the sequence out. A
// finished match changes to a recording scene, and its parameters land in arrivals.
class MatchGoalsTest : public MatchFixture {
protected:
    // The puck crosses an end on the next frame; returns after that frame.
    void goal(int side) {
        // Both places are 20 past the end, beyond the 10 that a goal needs, and the zero velocity
        // keeps the puck there until the frame looks at it.
        place(ball(), W() / 2, side == 1 ? -20 : H() + 20);
        frames(1);
    }
    int score(int side) const {
        return static_cast<int>(match()->dumpState().number(side == 1 ? "player1Score" : "player2Score").value());
    }
    // Points into arrivals, so the result dies when the list is cleared or grows. The first entry
    // of that name wins, so a loop over several matches has to clear the list after each.
    const engine::Params* arrival(const std::string& name) const {
        for (auto& [n, p] : arrivals)
            if (n == name) return &p;
        return nullptr;
    }
    // The wins the result hands the game over screen.
    static auto winsNow(const engine::Params& result) {
        return records::Wins::fromParams(result, records::kMatchResultWins).counts;
    }
    // The other side (3 - side turns 1 into 2 and 2 into 1) scores first, so that the seventh goal
    // of the winner is the last of the match. otherGoals must stay below 7, or the other side wins
    // instead.
    void win(int side, int otherGoals = 0) {
        for (int i = 0; i < otherGoals; ++i) scoreGoal(3 - side);
        for (int i = 0; i < 7; ++i) scoreGoal(side);
    }
};

// At 60 frames a second 1600 ms are 96 frames and 1800 ms are 108. The checks stop one frame short
// of each mark and then step onto it: 48 + 47 = 95 frames are 1583 ms, and one more counts the
// goal.
TEST_F(MatchGoalsTest, ScoreAfter1600MsAndPlayAfter1800Ms) {
    for (const int side : {1, 2}) {
        bootTwo();
        frames(15);
        goal(side);
        const engine::Obj text = find(side == 1 ? "player1ScoreText" : "player2ScoreText");
        EXPECT_TRUE(ball().body().isSensor());
        EXPECT_FALSE(ball().isVisible());
        frames(48);
        EXPECT_EQ(find("goalText").alpha(), 1) << "faded in over 800 ms";
        frames(47);
        EXPECT_EQ(text.text(), "0") << "1583 ms";
        frames(1);
        EXPECT_EQ(text.text(), "1") << "1600 ms";
        EXPECT_EQ(score(side), 1);
        EXPECT_EQ(score(3 - side), 0);
        EXPECT_EQ(find("goalText").alpha(), 0);
        EXPECT_TRUE(ball().isVisible());
        EXPECT_EQ(ball().xScale(), 5) << "the puck comes back large";
        // 96 + 11 = 107 frames, 1783 ms: the puck is visible and shrinking from scale 5 to 1, but
        // it must not collide until it has its real size.
        frames(11);
        EXPECT_TRUE(ball().body().isSensor()) << "1783 ms";
        frames(1);
        EXPECT_FALSE(ball().body().isSensor()) << "1800 ms: play again";
        EXPECT_NEAR(ball().xScale(), 1, 1e-9);
    }
}

TEST_F(MatchGoalsTest, GoalCountsOnlyBeyondTenUnitsPastTheEnd) {
    struct Case {
        double past;  // how far beyond the goal line the puck rests
        bool top;
        int scorer;  // 0: no goal
    };
    const Case cases[] = {{0, false, 0}, {0, true, 0}, {0.01, false, 2}, {0.01, true, 1}};
    // Content heights 480, 568 and 570: a line is exact whatever single precision makes of it.
    for (const Device& d : {Device{}, Device{"iPhone", 640, 1136}, Device{"Android", 1080, 1920}}) {
        for (const Case& c : cases) {
            // A goal leaves the puck hidden and a sensor, so every case needs a new match. The
            // boot also comes before y is worked out, because H() depends on the device.
            bootTwo(d);
            frames(15);
            // With H() at 480 the bottom line is 490: a puck at 490 is still in play, one at
            // 490.01 is a goal for side 2. At the top the same holds for -10 and -10.01.
            const double y = c.top ? -10 - c.past : H() + 10 + c.past;
            place(ball(), W() / 2, y);
            frames(30);  // at rest there: read back as set, frame after frame
            SCOPED_TRACE(testing::Message() << "H " << H() << ", y " << y);
            EXPECT_EQ(ball().body().isSensor(), c.scorer != 0);
            EXPECT_EQ(ball().isVisible(), c.scorer == 0);
            if (c.scorer == 0) {
                // Compared exactly, without a tolerance: a position that drifted by rounding while
                // the puck rests on the line could tip it over into a goal.
                EXPECT_EQ(ball().y(), y);
            }
        }
    }
}

TEST_F(MatchGoalsTest, PuckWaitsInTheConcedingHalfAndTheGoalShowsInTheScorers) {
    struct Case {
        int side;
        double puckY, textY, animationY;  // of 480
        const char* animation;
        const char* sequence;
    };
    // y grows downwards. Side 1 scores through the top, so the puck waits at 160 in the upper
    // half, which conceded, and the text and animation show at 310 and 350 in the lower one.
    const Case cases[] = {{1, 160, 310, 350, "goalAnimation", "goalAnimation"},
                          {2, 340, 200, 150, "goalAnimation2", "goalAnimation2"}};
    for (const Device& d : {Device{}, Device{"iPhone", 640, 1136}}) {
        for (const Case& c : cases) {
            bootSingle(0.1, d);
            frames(15);
            goal(c.side);
            // Design heights stretch with the screen: at a height of 568 the factor is 1.183, and
            // a puck meant for 160 waits at 189.3.
            const double sy = H() / 480;
            EXPECT_NEAR(ball().x(), W() / 2, 1e-4);
            EXPECT_NEAR(ball().y(), c.puckY * sy, 1e-4);
            EXPECT_FALSE(ball().body().isAwake());
            EXPECT_NEAR(find("goalText").y(), c.textY * sy, 1e-9);
            const engine::Obj a = find(c.animation);
            ASSERT_TRUE(a.valid());
            EXPECT_EQ(a.sequence(), c.sequence);
            EXPECT_NEAR(a.y(), c.animationY * sy, 1e-9);
            EXPECT_EQ(a.yScale(), sy);
            // The last child of a view is drawn over the others, so the animation has to be added
            // or moved to the end when the goal falls.
            const engine::Obj view = rt->scenes().current()->view();
            EXPECT_TRUE(view.child(view.numChildren() - 1) == a) << "above everything";
            frames(60);
            EXPECT_FALSE(a.isPlaying()) << "played once in 700 ms";
            EXPECT_TRUE(a.valid()) << "and stays";
        }
    }
}

TEST_F(MatchGoalsTest, GoalsVibrateOnlyWhenSwitchedOn) {
    struct Case {
        const char* file;  // vibrationState.json, or null for none
        int vibrations;
    };
    // A setting that can't be parsed counts as off, just like a missing one. The expected numbers
    // are per match, so the runtime's counter has to start from zero at each boot.
    const Case cases[] = {{R"({"flag":true})", 1}, {R"({"flag":false})", 0}, {nullptr, 0}, {"not json", 0}};
    for (const Case& c : cases) {
        if (c.file) writeFile("vibrationState.json", c.file);
        bootTwo();
        frames(15);
        goal(2);
        EXPECT_EQ(rt->vibrations(), c.vibrations) << (c.file ? c.file : "none");
    }
}

TEST_F(MatchGoalsTest, ComputerAttacksTheWaitingPuckOnceItIsBack) {
    bootSingle();
    frames(40);
    goal(1);
    EXPECT_FALSE(match()->isOpponentAllowed());
    frames(60);
    EXPECT_NEAR(p2().x(), W() / 2, 1e-3) << "the computer waits at home";
    EXPECT_NEAR(p2().y(), 100, 1e-3);
    // 60 + 48 = 108 frames after the goal, the 1800 ms at which the puck is solid again; the
    // computer is let go at that moment and not before.
    frames(48);
    EXPECT_TRUE(match()->isOpponentAllowed());
    frames(1);
    // Home is at y 100 and the puck waits at 160, so a positive velocity points at the puck.
    EXPECT_GT(p2().body().vy(), 0) << "and goes for the puck at once";
}

TEST_F(MatchGoalsTest, SinglePlayerWinsCountPerDifficulty) {
    struct Case {
        double level;
        int winner;
        const char* counted;  // the key that goes up, or null
    };
    // The level picks the key that goes up. A win at 0.2, which belongs to none of the three, and
    // a win of the computer both leave the table as it was.
    const Case cases[] = {
        {0.08, 1, "beginner"}, {0.1, 1, "intermediate"}, {0.13, 1, "champ"}, {0.13, 2, nullptr}, {0.2, 1, nullptr}};
    for (const Case& c : cases) {
        // Written anew for each case, since the match before has saved its own win into the file.
        writeFile("numberOfWins.json", R"({"beginner":2,"intermediate":4,"champ":1})");
        bootSingle(c.level);
        frames(15);
        win(c.winner, 3);
        SCOPED_TRACE(std::to_string(c.level) + " won by " + std::to_string(c.winner));
        ASSERT_EQ(scene(), "GameOverScene");
        const engine::Params* p = arrival("GameOverScene");
        ASSERT_TRUE(p);
        records::Table expected = {{"beginner", 2}, {"intermediate", 4}, {"champ", 1}};
        if (c.counted) expected[c.counted] = expected[c.counted].get<int>() + 1;
        EXPECT_EQ(*table("numberOfWins.json"), expected);
        EXPECT_EQ(winsNow(*p), records::Wins::fromTable(expected).counts);
        EXPECT_EQ(p->text("whoWin"), c.winner == 1 ? "1player" : "2player");
        EXPECT_EQ(p->number("AISpeed"), c.level);
        EXPECT_EQ(p->number("score"), c.winner == 1 ? 7 : 3);
        EXPECT_EQ(p->number("score2"), c.winner == 1 ? 3 : 7);
        // The four are whoWin, AISpeed, score and score2; the rest is one entry of wins per level.
        // A further parameter breaks this count on purpose.
        EXPECT_EQ(p->size(), 4 + records::kLevelCount);
        arrivals.clear();
    }
}

TEST_F(MatchGoalsTest, AWinOverAStoredValueThatIsNoCountCountsFromZero) {
    // Stored JSON and the count after one win. Negative, fractional, textual and huge values are
    // taken as 0 and give 1. A true count goes up, 41 to 42, except at 2^53, where it stays:
    // beyond that a double can't hold every whole number.
    const std::vector<std::pair<std::string, std::uint64_t>> cases = {
        {"9223372036854775808", 1},
        {"18446744073709551615", 1},
        {"1e19", 1},
        {"1e308", 1},
        {"-3", 1},
        {"4.5", 1},
        {"\"many\"", 1},
        {"41", 42},
        {"9007199254740992", 9007199254740992},
    };
    for (const auto& [stored, after] : cases) {
        // The stored value is spliced in as raw JSON, which is why the text case carries its own
        // quotes.
        writeFile("numberOfWins.json", R"({"beginner":)" + stored + R"(,"intermediate":4,"champ":1})");
        bootSingle(0.08);
        frames(15);
        win(1);
        ASSERT_EQ(scene(), "GameOverScene") << stored;
        const records::Table expected = {{"beginner", after}, {"intermediate", 4}, {"champ", 1}};
        EXPECT_EQ(*table("numberOfWins.json"), expected) << stored;
        EXPECT_EQ(winsNow(*arrival("GameOverScene")), records::Wins::fromTable(expected).counts) << stored;
        arrivals.clear();
    }
}

TEST_F(MatchGoalsTest, ShutOutPassesSevenToNothingAfterAFade) {
    bootSingle(0.08);
    frames(15);
    // Six goals in full, the seventh by hand, because scoreGoal() would run 12 frames past the
    // moment the match ends.
    for (int i = 0; i < 6; ++i) scoreGoal(1);
    place(ball(), W() / 2, -20);
    frames(1 + 95);
    EXPECT_EQ(scene(), "1player");
    frames(1);  // the seventh goal counts; the end check of the frame ends the match
    EXPECT_EQ(scene(), "GameOverScene");
    EXPECT_TRUE(rt->scenes().inTransition()) << "a 500 ms fade";
    EXPECT_FALSE(rt->physics().isStarted());
    const engine::Params& p = arrivals.at(0).second;
    EXPECT_EQ(p.number("score"), 7);
    EXPECT_EQ(p.number("score2"), 0);
    frames(30);
    EXPECT_FALSE(rt->scenes().inTransition());
    EXPECT_TRUE(rt->scenes().isHeld("1player")) << "the game over screen removes the match";
}

TEST_F(MatchGoalsTest, TwoPlayerResultAtOnceAndNothingSaved) {
    bootTwo();
    frames(15);
    win(2, 2);
    ASSERT_EQ(scene(), "GameOverScene");
    EXPECT_FALSE(rt->scenes().inTransition()) << "no fade";
    // The whole parameter set is compared, so the two scores and the wins must be absent here,
    // unlike after a single-player match.
    EXPECT_EQ(arrivals.at(0).second, (engine::Params{{"whoWin", "2player"}, {"AISpeed", 5}}));
    EXPECT_FALSE(table("numberOfWins.json"));
    EXPECT_TRUE(game->flags.shouldPauseGame) << "stays on after a two-player match";
}

TEST_F(MatchGoalsTest, FingerHeldAcrossTheEndMovesTheMalletNoFurther) {
    bootSingle();
    frames(15);
    touch(TouchPhase::Began, 1, p1().x(), p1().y());
    frames(1);
    for (int i = 0; i < 7; ++i) scoreGoal(1);
    ASSERT_EQ(scene(), "GameOverScene");
    const engine::Obj view = rt->scenes().find("1player")->view();
    engine::Obj mallet;
    for (int i = 0; i < view.numChildren(); ++i)
        if (view.child(i).name() == "Player1Mallet") mallet = view.child(i);
    ASSERT_TRUE(mallet);
    const double x = mallet.x();
    // The finger went down before the first goal and was not lifted, so a drag still alive would
    // pull the mallet during these 20 frames.
    touch(TouchPhase::Moved, 1, 60, 300);
    frames(20);
    EXPECT_EQ(mallet.x(), x);
    EXPECT_FALSE(mallet.hasTouchListener()) << "the winning goal's return does not re-arm the drag";
}

}  // namespace
}  // namespace rk::test
