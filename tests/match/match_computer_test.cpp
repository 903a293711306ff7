// The computer's mallet in the single-player match.
#include "match_fixture.hpp"

namespace rk::test {
namespace {

// Boots the single-player match, places puck and mallets by hand, runs a number of frames and
// checks how the computer's mallet moves, rests or returns home to (W/2, 100). probe() records its
// velocity before physics can change it; a test that reads vx and vy calls it after each boot. The
// returning state is read from the match's dumped flags.
class MatchComputerTest : public MatchFixture {
protected:
    // The computer's velocity right after the match's step, before physics.
    double vx = 0, vy = 0;
    void probe() {
        rt->addFrameListener(this, "probe", [this] {
            vx = p2().body().vx();
            vy = p2().body().vy();
        });
    }
};

TEST_F(MatchComputerTest, AttackVelocityAtEachLevel) {
    struct Case {
        double level, vx, vy;
    };
    // Level times squared distance on each axis: at 0.08, 100 across gives 800 and 50 down gives
    // 200.
    for (const Case c : {Case{0.08, 800, 200}, Case{0.1, 1000, 250}, Case{0.13, 1300, 325}}) {
        bootSingle(c.level);
        probe();
        place(p2(), 160, 100);
        place(ball(), 260, 150);  // 100 to the right, 50 below
        frames(1);
        EXPECT_NEAR(vx, c.vx, 0.01) << c.level;
        EXPECT_NEAR(vy, c.vy, 0.01) << c.level;
    }
}

TEST_F(MatchComputerTest, ReturnsHomeOnceAndRestsThere) {
    bootSingle();
    probe();
    frames(1);
    EXPECT_EQ(match()->dumpState().flag("computerReturning"), true)
        << "the first frame starts the return from home itself";
    frames(30);
    EXPECT_EQ(match()->dumpState().flag("computerReturning"), false);
    EXPECT_FALSE(p2().body().isAwake()) << "fixBall after 500 ms";
    EXPECT_NEAR(p2().x(), W() / 2, 1e-4);
    EXPECT_NEAR(p2().y(), 100, 1e-4);

    // Into its half: it plays; out again: it goes home once, from where it is.
    place(ball(), 100, 180, 0, 0);
    frames(10);
    EXPECT_TRUE(p2().body().isAwake());
    const double y = p2().y();
    EXPECT_GT(y, 100);
    place(ball(), 100, 400, 0, 0);
    // At 60 frames a second this is 250 ms of a 500 ms return, so the mallet is caught between
    // where it was and home.
    frames(15);
    EXPECT_EQ(match()->dumpState().flag("computerReturning"), true);
    const double midY = p2().y();
    EXPECT_LT(midY, y);
    EXPECT_GT(midY, 100);
    frames(16);
    EXPECT_EQ(match()->dumpState().flag("computerReturning"), false);
    EXPECT_NEAR(p2().y(), 100, 1e-4);
    EXPECT_FALSE(p2().body().isAwake());
    // Two seconds are enough for a second return to start and wake the mallet, which must still be
    // asleep.
    frames(120);
    EXPECT_EQ(match()->dumpState().flag("computerReturning"), false)
        << "once per stay of the puck in the player's half";
    EXPECT_FALSE(p2().body().isAwake());
}

TEST_F(MatchComputerTest, ReturnIsCancelledWhenThePuckComesBack) {
    bootSingle();
    // Outlasts the return that starts with the match, so the one tested below is new.
    frames(40);
    place(ball(), 100, 180);
    frames(10);
    place(ball(), 100, 400);
    frames(5);
    ASSERT_EQ(match()->dumpState().flag("computerReturning"), true);
    place(ball(), 200, 200);
    frames(1);
    EXPECT_EQ(match()->dumpState().flag("computerReturning"), false);
    EXPECT_EQ(match()->dumpState().flag("computerReturnArmed"), true);
}

TEST_F(MatchComputerTest, HalfwayLineBelongsToThePlayer) {
    // The heights differ, so the halfway line has to follow H() and not a fixed 240.
    for (const Device& d : {Device{}, Device{"iPhone", 640, 1136}, Device{"Android", 1080, 1920}}) {
        bootSingle(kMedium, d);
        probe();
        frames(40);
        SCOPED_TRACE(testing::Message() << "H " << H());
        place(ball(), 100, H() / 2);
        for (int i = 0; i < 30; ++i) {
            frames(1);
            ASSERT_EQ(vx, 0) << "a puck exactly at H/2 is not the computer's; frame " << i;
            ASSERT_EQ(vy, 0);
        }
        place(ball(), 100, H() / 2 - 0.5);
        frames(1);
        // The puck lies left of the resting mallet and below it, hence the signs.
        EXPECT_LT(vx, 0);
        EXPECT_GT(vy, 0);
    }
}

TEST_F(MatchComputerTest, DefendsTowardAPointAboveThePuckNearASideWall) {
    bootSingle(0.13);
    probe();
    frames(40);
    place(p2(), 160, 130);
    // 100 is more than W/5 = 64 and the puck's y is under 3/10 of 480 = 144, so the mallet aims
    // half a puck width, 72.5, above the puck.
    place(ball(), 60, 100);  // behind the mallet, 100 from the centre line, within the top 3/10
    frames(1);
    // Target (60, 27.5): sizes 0.13 * 100^2 and 0.13 * 102.5^2, signs toward the puck.
    EXPECT_NEAR(vx, -1300, 0.05);
    // The distance is 130 - 27.5 = 102.5, negative because the puck is above the mallet.
    EXPECT_NEAR(vy, -0.13 * 102.5 * 102.5, 0.05);
}

TEST_F(MatchComputerTest, DoesNotSteerWhilePlayIsSuspendedAfterAGoal) {
    bootSingle();
    probe();
    frames(40);
    place(ball(), 100, 180);
    frames(10);
    // Past the top edge, in the computer's goal, so the player scores.
    place(ball(), W() / 2, -20);
    frames(1);
    EXPECT_FALSE(match()->isOpponentAllowed());
    frames(1);
    EXPECT_EQ(match()->dumpState().flag("computerReturning"), true) << "play suspended: it goes home";
    frames(30);
    EXPECT_NEAR(p2().x(), W() / 2, 1e-4) << "although the waiting puck lies in its half";
    EXPECT_NEAR(p2().y(), 100, 1e-4);
}

}  // namespace
}  // namespace rk::test
