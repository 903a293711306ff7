// The puck leaves the rink only through a goal mouth, however hard it is hit.
#include <cmath>

#include "match_fixture.hpp"

namespace rk::test {
namespace {

using engine::TouchPhase;

constexpr double kPi = 3.14159265358979323846;

class RinkContainmentTest : public MatchFixture {
protected:
    struct Outcome {
        int shots = 0, goals = 0, escapes = 0, stillInside = 0;
        std::vector<std::string> escapeNotes;
    };

    // The goal mouth between the end bars' tips, widened by the puck's radius.
    bool inMouth(double x) const {
        const double sx = W() / 320;
        return x > 95 * sx - 16.5 && x < 226 * sx + 16.5;
    }

    // Follows the puck until it is about to score, leaves the table sideways, or the
    // time runs out. The run stops short of the goal line so the match never starts a
    // goal sequence, and the next shot can follow at once.
    void follow(Outcome& out, int maxFrames, const std::string& what) {
        ++out.shots;
        double px = ball().x(), py = ball().y();
        const double sy = H() / 480;
        const double barTop = 53 * sy, barBottom = 466 * sy;
        for (int i = 0; i < maxFrames; ++i) {
            frames(1);
            const double x = ball().x(), y = ball().y();
            // Crossing an end bar's outer face: must be through the mouth.
            auto crossed = [&](double line) {
                if ((py - line) * (y - line) > 0 || py == y) return false;
                const double cx = px + (x - px) * (line - py) / (y - py);
                if (!inMouth(cx)) {
                    ++out.escapes;
                    out.escapeNotes.push_back(what + ": through an end bar at x " + std::to_string(cx));
                }
                return true;
            };
            if ((py > barTop && y <= barTop && crossed(barTop)) ||
                (py < barBottom && y >= barBottom && crossed(barBottom))) {
                // Went into the mouth: follow on to the goal line.
            }
            if (x < 0 || x > W()) {
                ++out.escapes;
                out.escapeNotes.push_back(what + ": off the side at (" + std::to_string(x) + ", " + std::to_string(y) +
                                          ")");
                return;
            }
            if (y < -5 || y > H() + 5) {
                ++out.goals;
                return;
            }
            px = x;
            py = y;
        }
        ++out.stillInside;
    }

    void reset(double x, double y, double vx, double vy) {
        place(p1(), W() / 2, H() - 40);
        place(p2(), W() / 2, 100);
        place(ball(), x, y, vx, vy);
        ball().body().setSensor(false);
    }
};

// Hard shots from all over the rink in every direction, up to and beyond the highest
// speed the physics allows in one step.
TEST_F(RinkContainmentTest, FastShotsStayInsideOrScore) {
    for (const Device& d : {Device{}, Device{"Pixel", 720, 1280}, Device{"iPad", 768, 1024}}) {
        bootTwo(d);
        frames(15);
        Outcome out;
        const double sx = W() / 320, sy = H() / 480;
        for (double fx : {50.0, 110.0, 160.0, 210.0, 270.0}) {
            for (double fy : {80.0, 160.0, 250.0, 260.0, 270.0, 330.0, 420.0}) {
                for (int a = 0; a < 24; ++a) {
                    for (double speed : {1500.0, 4000.0}) {
                        const double ang = (a + 0.37) * 2 * kPi / 24;
                        reset(fx * sx, fy * sy, speed * std::cos(ang), speed * std::sin(ang));
                        follow(out, 240,
                               d.model + " shot from (" + std::to_string(fx) + "," + std::to_string(fy) + ") angle " +
                                   std::to_string(a));
                    }
                }
            }
        }
        EXPECT_EQ(out.escapes, 0) << (out.escapeNotes.empty() ? "" : out.escapeNotes.front());
        EXPECT_GT(out.goals, out.shots / 10);
        RecordProperty(d.model + "_shots", out.shots);
    }
}

// A mallet driven hard into the puck pins it against a wall, in the corners and at the
// seam between the top and bottom pieces.
TEST_F(RinkContainmentTest, PuckPinnedByAMalletAgainstAWallStaysIn) {
    struct Pin {
        double puckX, puckY;      // design units
        double fingerX, fingerY;  // where the finger pulls, far beyond the wall
        bool bottomMallet;
    };
    const Pin pins[] = {
        {40, 262, -200, 262, true},  {280, 262, 520, 262, true},  {40, 255, -200, 255, false},
        {280, 255, 520, 255, false}, {40, 440, -200, 560, true},  {280, 440, 520, 560, true},
        {45, 80, -200, -100, false}, {275, 80, 520, -100, false}, {160, 450, 160, 700, true},
        {100, 440, -100, 560, true}, {220, 75, 400, -100, false},
    };
    Outcome out;
    for (const Pin& p : pins) {
        bootTwo();
        frames(15);
        const double sx = W() / 320, sy = H() / 480;
        const engine::Obj m = p.bottomMallet ? p1() : p2();
        const double startY =
            p.bottomMallet ? std::max(p.puckY * sy + 60, 270 * sy) : std::min(p.puckY * sy - 60, 250 * sy);
        place(m, 160 * sx, startY);
        place(ball(), p.puckX * sx, p.puckY * sy);
        frames(1);
        touch(TouchPhase::Began, 1, m.x(), m.y());
        frames(1);
        // Pull hard through the puck into the wall, and wiggle while pressing.
        for (int k = 0; k < 120; ++k) {
            const double wig = (k % 10 < 5 ? 30 : -30);
            touch(TouchPhase::Moved, 1, p.fingerX * sx + wig, p.fingerY * sy - wig);
            frames(1);
            const double x = ball().x();
            if (x < 0 || x > W()) {
                ++out.escapes;
                out.escapeNotes.push_back("pinned at " + std::to_string(p.puckX) + "," + std::to_string(p.puckY));
                break;
            }
        }
        touch(TouchPhase::Ended, 1, 0, 0);
        frames(1);
        // Let it run on: it must stay in or score through a mouth.
        if (ball().body().isSensor()) continue;  // scored already
        follow(out, 300, "after pin " + std::to_string(p.puckX) + "," + std::to_string(p.puckY));
    }
    EXPECT_EQ(out.escapes, 0) << (out.escapeNotes.empty() ? "" : out.escapeNotes.front());
}

}  // namespace
}  // namespace rk::test
