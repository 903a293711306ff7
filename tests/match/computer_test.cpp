// The computer's choice of target and its velocity.
#include "match/computer.hpp"

#include <gtest/gtest.h>

namespace rk::test {
namespace {

using match::ComputerRink;
using match::Point;

const ComputerRink kRink{320, 480, 145};

TEST(Computer, AttackVelocityIsTheSquaredDistanceTimesTheLevel) {
    struct Case {
        double k, vx, vy;
    };
    for (const Case c : {Case{0.08, 800, 200}, Case{0.1, 1000, 250}, Case{0.13, 1300, 325}}) {
        const Point mallet{160, 100}, puck{260, 150};
        const Point target = match::moveComputerMallet(kRink, mallet, puck);
        EXPECT_DOUBLE_EQ(target.x, puck.x);
        EXPECT_DOUBLE_EQ(target.y, puck.y);
        const auto v = match::steerComputerMallet(c.k, mallet, puck, target);
        ASSERT_TRUE(v);
        EXPECT_NEAR(v->x, c.vx, 1e-9) << c.k;
        EXPECT_NEAR(v->y, c.vy, 1e-9) << c.k;
    }
}

TEST(Computer, SignsFollowThePuckNotTheTarget) {
    struct Case {
        Point mallet, puck;
        int sx, sy;
    };
    const Point target{0, 0};  // sizes from here: 0.1 * 100^2 and 0.1 * 200^2
    const Case cases[] = {
        {{100, 200}, {150, 250}, +1, +1},  // above, left of the puck
        {{100, 200}, {100, 250}, +1, +1},  // same x: the first row wins
        {{100, 200}, {50, 250}, -1, +1},   // above, right
        {{100, 200}, {50, 150}, -1, -1},   // below, right
        {{100, 200}, {100, 150}, -1, -1},  // below, same x: the third row wins
        {{100, 200}, {150, 150}, +1, -1},  // below, left
    };
    for (const Case& c : cases) {
        const auto v = match::steerComputerMallet(0.1, c.mallet, c.puck, target);
        ASSERT_TRUE(v);
        EXPECT_DOUBLE_EQ(v->x, c.sx * 1000.0);
        EXPECT_DOUBLE_EQ(v->y, c.sy * 4000.0);
    }
    EXPECT_FALSE(match::steerComputerMallet(0.1, {100, 200}, {300, 200}, target)) << "level with the puck: keep going";
}

TEST(Computer, MalletAtItsTargetStops) {
    const Point mallet{100, 48}, puck{150, 100};
    const auto v = match::steerComputerMallet(0.13, mallet, puck, mallet);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->x, 0);
    EXPECT_EQ(v->y, 0);
}

TEST(Computer, DefendsWhenThePuckIsNearItsGoal) {
    // Exactly 3/10 of the height is defended, just below is attacked.
    const Point mallet{160, 200};
    const Point atLine{200, 144};
    Point t = match::moveComputerMallet(kRink, mallet, atLine);
    EXPECT_DOUBLE_EQ(t.y, 48) << "guard point at H/10";
    EXPECT_DOUBLE_EQ(t.x, 80 + 100);
    t = match::moveComputerMallet(kRink, mallet, {200, 144.5});
    EXPECT_DOUBLE_EQ(t.y, 144.5);

    // Behind the mallet near a side wall: half a puck width above the puck.
    t = match::defendComputerGoal(kRink, {160, 130}, {40, 100});
    EXPECT_DOUBLE_EQ(t.x, 40);
    EXPECT_DOUBLE_EQ(t.y, 100 - 72.5);
    // Behind the mallet near the centre line (within W/5): the guard point.
    t = match::defendComputerGoal(kRink, {160, 130}, {200, 100});
    EXPECT_DOUBLE_EQ(t.x, 180);
    EXPECT_DOUBLE_EQ(t.y, 48);
    // In front of the mallet near a wall: the guard point too.
    t = match::defendComputerGoal(kRink, {160, 60}, {0, 100});
    EXPECT_DOUBLE_EQ(t.x, 80);
    EXPECT_DOUBLE_EQ(t.y, 48);
    t = match::defendComputerGoal(kRink, {160, 60}, {320, 100});
    EXPECT_DOUBLE_EQ(t.x, 240);
}

}  // namespace
}  // namespace rk::test
