// Dragging the mallets and keeping them in their halves.
#include <cmath>

#include "match_fixture.hpp"

namespace rk::test {
namespace {

using engine::TouchPhase;

class MatchControlTest : public MatchFixture {
protected:
    // Positions right after the match's frame step, before physics moves anything.
    struct Probe {
        double p1x = 0, p1y = 0, p2x = 0, p2y = 0;
    } afterStep;
    void probeAfterGameLoop() {
        rt->addFrameListener(this, "probe", [this] { afterStep = {p1().x(), p1().y(), p2().x(), p2().y()}; });
    }
    double centreLine() const { return 260.0 / 480 * H(); }
};

TEST_F(MatchControlTest, FingerOnTheMalletDragsItEvenOffTheMallet) {
    bootSingle();
    frames(15);
    touch(TouchPhase::Began, 1, p1().x() + 20, p1().y() - 10);  // on the mallet, off its centre
    frames(1);
    touch(TouchPhase::Moved, 1, 90, 360);  // far off the mallet's area
    frames(30);
    EXPECT_NEAR(p1().x(), 90 - 20, 3);
    EXPECT_NEAR(p1().y(), 360 + 10, 3);
    EXPECT_TRUE(p1().body().isFixedRotation());
    touch(TouchPhase::Moved, 1, 220, 390);
    frames(30);
    EXPECT_NEAR(p1().x(), 220 - 20, 3);
    EXPECT_NEAR(p1().y(), 390 + 10, 3);
}

// A finger sweeping across at a steady 900 units a second (15 a frame), then holding
// still: the mallet stays within one frame of travel behind it, and when the finger
// stops it comes to rest under it without passing it or swinging back.
TEST_F(MatchControlTest, MalletKeepsUpWithASteadyFingerAndStopsUnderIt) {
    constexpr double kStep = 900.0 / 60;
    for (const bool single : {true, false}) {
        SCOPED_TRACE(single ? "1player" : "2player");
        single ? bootSingle() : bootTwo();
        frames(15);
        const double y = 400;
        place(p1(), 70, y);
        place(ball(), W() / 2, 150);
        frames(1);
        touch(TouchPhase::Began, 1, 70, y);
        frames(1);
        double finger = 70;
        for (int i = 1; finger + kStep <= 250; ++i) {
            finger += kStep;
            touch(TouchPhase::Moved, 1, finger, y);
            place(ball(), W() / 2, 150);  // out of the way
            frames(1);
            if (i >= 4) {
                EXPECT_LE(finger - p1().x(), kStep) << "frame " << i;
            }
            EXPECT_LE(p1().x(), finger + 1e-3) << "frame " << i;
        }
        double last = p1().x();
        for (int i = 0; i < 30; ++i) {
            place(ball(), W() / 2, 150);
            frames(1);
            EXPECT_LE(p1().x(), finger + 0.05) << "no overshoot, frame " << i;
            EXPECT_GE(p1().x(), last - 1e-3) << "no swing back, frame " << i;
            last = p1().x();
        }
        EXPECT_NEAR(p1().x(), finger, 0.5);
        EXPECT_NEAR(p1().y(), y, 0.5);
    }
}

TEST_F(MatchControlTest, FingerBesideTheMalletMovesNothing) {
    bootSingle();
    frames(15);
    const double x = p1().x(), y = p1().y();
    touch(TouchPhase::Began, 1, x + 60, y);
    frames(1);
    touch(TouchPhase::Moved, 1, 60, 300);
    frames(30);
    EXPECT_NEAR(p1().x(), x, 1e-3);
    EXPECT_NEAR(p1().y(), y, 1e-3);
    // Nor does the computer's mallet answer to a finger.
    const double cx = p2().x(), cy = p2().y();
    touch(TouchPhase::Began, 2, cx, cy);
    frames(1);
    touch(TouchPhase::Moved, 2, cx + 80, cy + 40);
    frames(30);
    EXPECT_NEAR(p2().x(), cx, 1e-3);
    EXPECT_NEAR(p2().y(), cy, 1e-3);
}

TEST_F(MatchControlTest, ReleaseStopsTheMalletAndDampsItInSinglePlayerOnly) {
    for (const bool single : {true, false}) {
        single ? bootSingle() : bootTwo();
        frames(15);
        for (const TouchPhase end : {TouchPhase::Ended, TouchPhase::Cancelled}) {
            drag(1, p1(), 100, 400, 3);  // still moving fast when let go
            EXPECT_EQ(p1().body().linearDamping(), 0);
            touch(end, 1, 100, 400);
            frames(1);
            SCOPED_TRACE(single ? "1player" : "2player");
            EXPECT_FALSE(p1().body().isAwake());
            EXPECT_EQ(p1().body().vx(), 0);
            EXPECT_EQ(p1().body().linearDamping(), single ? 200 : 0);
            // Further moves of that finger do nothing.
            const double x = p1().x();
            touch(TouchPhase::Moved, 1, 250, 300);
            frames(10);
            EXPECT_NEAR(p1().x(), x, 1e-3);
        }
    }
}

TEST_F(MatchControlTest, PlayerOneStaysInTheBottomHalf) {
    for (const bool single : {true, false}) {
        single ? bootSingle() : bootTwo();
        probeAfterGameLoop();
        frames(15);
        ball().setPosition(30, H() - 60);  // out of the mallet's way
        touch(TouchPhase::Began, 1, p1().x(), p1().y());
        frames(1);
        touch(TouchPhase::Moved, 1, 160, 40);  // far up into the other half
        for (int i = 0; i < 40; ++i) {
            frames(1);
            ASSERT_GE(afterStep.p1y, centreLine() - 1e-9);
            // Where it is drawn and strikes, after the physics step: the joint must not
            // carry it over the line the clamp put it on.
            ASSERT_GE(p1().y(), centreLine() - 1) << "frame " << i;
        }
        EXPECT_NEAR(afterStep.p1y, centreLine(), 1e-3) << "it rests on the line";
        touch(TouchPhase::Moved, 1, 160, H() + 200);
        frames(40);
        EXPECT_NEAR(afterStep.p1y, H() - 37.5, 1e-9);
    }
}

TEST_F(MatchControlTest, PlayerTwoStaysInTheTopHalfAwayFromItsGoal) {
    bootTwo();
    probeAfterGameLoop();
    frames(15);
    place(ball(), 60, 240);  // off the mallet's path: a puck bouncing back would knock it off the line
    touch(TouchPhase::Began, 2, p2().x(), p2().y());
    frames(1);
    // The finger far past each limit; the mallet, as drawn after the physics step, too.
    touch(TouchPhase::Moved, 2, 160, H() - 20);
    for (int i = 0; i < 40; ++i) {
        frames(1);
        ASSERT_LE(p2().y(), centreLine() + 1) << "frame " << i;
    }
    EXPECT_NEAR(afterStep.p2y, centreLine(), 1e-3) << "both stop at the centre line of the table";
    touch(TouchPhase::Moved, 2, 160, 10);
    for (int i = 0; i < 40; ++i) {
        frames(1);
        ASSERT_GE(p2().y(), 100 - 1) << "frame " << i;
    }
    EXPECT_NEAR(afterStep.p2y, 100, 1e-3);
}

TEST_F(MatchControlTest, ComputerClamps) {
    struct Case {
        double malletX, malletY, puckY;
        double wantX, wantY;
    };
    const double w = 320, h = 480;  // the default device's content area
    const Case cases[] = {
        {160, 300, 400, 160, h / 2},    // below the centre
        {160, 5, 400, 160, 18.75},      // into its goal
        {300, 150, 120, w - 105, 150},  // near the right wall, the puck within 120 of the top
        {20, 150, 100, 105, 150},       // near the left wall
        {300, 150, 121, 300, 150},      // the puck further down: no x clamp
    };
    for (const Case& c : cases) {
        bootSingle();
        probeAfterGameLoop();
        frames(40);  // the computer's first return home has finished
        place(ball(), 60, c.puckY);
        place(p2(), c.malletX, c.malletY);
        frames(1);
        EXPECT_NEAR(afterStep.p2x, c.wantX, 1e-9) << c.malletX << "," << c.malletY;
        EXPECT_NEAR(afterStep.p2y, c.wantY, 1e-9) << c.malletX << "," << c.malletY;
    }
}

// Pushed onto its line by the puck, a mallet stops there: it is never drawn past it, and
// the puck does not stand still against it with a speed it never moves at.
TEST_F(MatchControlTest, MalletPushedOntoItsLineStopsThere) {
    struct Case {
        const char* what;
        bool single;
        int player;
        double dragFrom, dragTo;  // y of a drag let go before the puck comes; 0: none
        double puckY, puckVy;
    };
    const Case cases[] = {
        {"player 1, let go", false, 1, 380, 400, 300, 1500},
        {"player 2, let go", false, 2, 150, 120, 200, -1500},
        {"player 1 before the first touch", true, 1, 0, 0, 300, 1500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.single ? bootSingle() : bootTwo();
        frames(30);
        engine::Obj m = c.player == 1 ? p1() : p2();
        if (c.dragFrom > 0) {
            touch(TouchPhase::Began, 1, 160, c.dragFrom);
            frames(1);
            touch(TouchPhase::Moved, 1, 160, c.dragTo);
            frames(9);
            touch(TouchPhase::Ended, 1, 160, c.dragTo);
            frames(20);
        }
        place(ball(), 160, c.puckY, 0, c.puckVy);
        const double top = c.player == 1 ? centreLine() : 100, bottom = c.player == 1 ? H() - 37.5 : centreLine();
        double lastY = ball().y();
        for (int i = 0; i < 600; ++i) {
            frames(1);
            ASSERT_LE(m.y(), bottom + 1e-6) << "frame " << i;
            ASSERT_GE(m.y(), top - 1e-6) << "frame " << i;
            const double speed = std::hypot(ball().body().vx(), ball().body().vy());
            ASSERT_FALSE(speed > 10 && std::fabs(ball().y() - lastY) < 1e-3)
                << "frame " << i << ": the puck stands at " << ball().y() << " at a speed of " << speed;
            lastY = ball().y();
        }
    }
}

// Near its goal the computer's mallet keeps away from the corners, also as drawn, while
// it heads for a puck in the corner.
TEST_F(MatchControlTest, ComputerStaysOutOfTheCornersAsDrawn) {
    for (const double puckX : {30.0, 290.0}) {
        bootSingle(0.13);
        frames(40);
        double puckYAtClamp = 0;
        rt->addFrameListener(this, "probe", [&] { puckYAtClamp = ball().y(); });
        place(ball(), puckX, 80);
        for (int i = 0; i < 120; ++i) {
            frames(1);
            if (puckYAtClamp > 120) continue;
            ASSERT_GE(p2().x(), 105 - 1e-6) << puckX << ", frame " << i;
            ASSERT_LE(p2().x(), W() - 105 + 1e-6) << puckX << ", frame " << i;
        }
    }
}

TEST_F(MatchControlTest, TwoFingersDragBothMallets) {
    bootTwo();
    frames(15);
    touch(TouchPhase::Began, 1, p1().x(), p1().y());
    touch(TouchPhase::Began, 2, p2().x(), p2().y());
    frames(1);
    touch(TouchPhase::Moved, 1, 80, 420);
    touch(TouchPhase::Moved, 2, 240, 180);
    frames(30);
    EXPECT_NEAR(p1().x(), 80, 3);
    EXPECT_NEAR(p1().y(), 420, 3);
    EXPECT_NEAR(p2().x(), 240, 3);
    EXPECT_NEAR(p2().y(), 180, 3);
    // Lifting one finger releases only its mallet.
    touch(TouchPhase::Ended, 1, 80, 420);
    frames(1);
    touch(TouchPhase::Moved, 2, 100, 150);
    frames(30);
    EXPECT_NEAR(p1().x(), 80, 3);
    EXPECT_NEAR(p2().x(), 100, 3);
    EXPECT_NEAR(p2().y(), 150, 3);
}

TEST_F(MatchControlTest, AnotherFingerSlidingOverAHeldMalletDoesNotSteerIt) {
    bootTwo();
    frames(15);
    drag(1, p2(), 200, 200);
    // A second finger starts on the table and slides across the held mallet.
    touch(TouchPhase::Began, 3, 40, 330);
    frames(1);
    touch(TouchPhase::Moved, 3, p2().x(), p2().y());
    frames(1);
    touch(TouchPhase::Moved, 3, 60, 120);
    frames(30);
    EXPECT_NEAR(p2().x(), 200, 3);
    EXPECT_NEAR(p2().y(), 200, 3);
}

TEST_F(MatchControlTest, SingleFingerAtATimeInSinglePlayer) {
    bootSingle();
    EXPECT_FALSE(rt->input().multitouch());
    bootTwo();
    EXPECT_TRUE(rt->input().multitouch());
    press("pauseButton");
    frames(15);
    press("homeButton");
    EXPECT_FALSE(rt->input().multitouch()) << "the exit step turns multitouch off";
}

}  // namespace
}  // namespace rk::test
