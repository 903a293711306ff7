// Hits light the mallets and the borders and make sounds.
#include <cmath>

#include "match_fixture.hpp"

namespace rk::test {
namespace {

using engine::TouchPhase;

class MatchEffectsTest : public MatchFixture {
protected:
    double glow(int player) const {
        return match()->dumpState().number(player == 1 ? "player1GlowAlpha" : "player2GlowAlpha").value();
    }
    bool fader(const char* key) const { return rt->hasFrameListener(match(), key); }
    int collisionSounds() const { return rt->audio().plays().value("Sounds/collision.wav", 0); }
    // "began" contacts of the puck with a mallet, as the physics reports them.
    int contactsBegun = 0;
    void countContacts() {
        rt->physics().addCollisionListener(this, "count", [this](const engine::CollisionEvent& e) {
            const bool ball = e.object1 == this->ball() || e.object2 == this->ball();
            const bool mallet = e.object1 == p1() || e.object2 == p1() || e.object1 == p2() || e.object2 == p2();
            if (e.phase == engine::CollisionPhase::Began && ball && mallet) ++contactsBegun;
        });
    }
    // Runs frames until the glow of the player flares; false when it never does.
    bool untilGlow(int player, int limit = 120) {
        for (int i = 0; i < limit; ++i) {
            frames(1);
            if (glow(player) == 1) return true;
        }
        return false;
    }
};

// The beads of the puck's trail that are on, as drawn.
std::vector<engine::Obj> trailBeads(const engine::Obj& trail) {
    std::vector<engine::Obj> on;
    for (int i = 0; i < trail.numChildren(); ++i)
        if (trail.child(i).isVisible() && trail.child(i).alpha() > 0) on.push_back(trail.child(i));
    return on;
}

// A puck faster than about its width a frame draws a trail along the way it came (not
// from where it was placed); a slow one, or one gone in a goal, none.
TEST_F(MatchEffectsTest, FastPuckTrailsLightBehindItUntilItSlows) {
    bootTwo();
    frames(15);
    const engine::Obj trail = find("puckTrail");
    ASSERT_TRUE(trail.valid());
    EXPECT_TRUE(trailBeads(trail).empty()) << "a puck at rest";
    place(ball(), 60, 120, 700, 1700);
    frames(1);
    EXPECT_TRUE(trailBeads(trail).empty()) << "no streak from where it stood before it was placed";
    frames(2);
    const double vx = ball().body().vx(), vy = ball().body().vy();
    const double perFrame = std::hypot(vx, vy) / 60;
    ASSERT_GT(perFrame, 25);
    const auto beads = trailBeads(trail);
    ASSERT_EQ(beads.size(), 10u);
    for (const engine::Obj& b : beads) {
        const double dx = b.x() - ball().x(), dy = b.y() - ball().y();
        EXPECT_LT(dx * vx + dy * vy, 0) << "behind the puck";
        EXPECT_LE(std::hypot(dx, dy), 2 * perFrame + 0.01) << "two frames of its way at most";
        EXPECT_NEAR(dx * vy - dy * vx, 0, 1e-3 * std::hypot(vx, vy) * std::hypot(dx, dy)) << "on its way";
    }
    place(ball(), 160, 150, 500, 0);  // a slow puck: its pictures overlap
    frames(3);
    EXPECT_TRUE(trailBeads(trail).empty());
    place(ball(), 160, 150, 0, -2000);
    frames(3);
    EXPECT_FALSE(trailBeads(trail).empty());
    while (ball().isVisible() && rt->frame() < 600) frames(1);  // into the top goal
    frames(1);
    EXPECT_TRUE(trailBeads(trail).empty()) << "gone with the puck";
}

TEST_F(MatchEffectsTest, MalletHitGlowsAndFadesOverThirtyFourFrames) {
    bootSingle();
    frames(15);
    place(ball(), p1().x(), p1().y() - 120, 0, 300);
    ASSERT_TRUE(untilGlow(1));
    if (rt->audio().hasDevice()) {
        EXPECT_GE(rt->audio().channelsInUse(), 1) << "the collision sound";
    }
    EXPECT_TRUE(fader("glowYellowMallet"));
    EXPECT_EQ(find("player1Glow").alpha(), 0) << "the fader shows it from the next frame";
    frames(1);
    EXPECT_NEAR(find("player1Glow").alpha(), 0.97, 1e-9);
    EXPECT_NEAR(find("player1Glow").x(), p1().x(), 1e-6) << "the glow follows its mallet";
    // With the frame before, 33 steps of 0.03: 1 - 0.99 = 0.01. The 34th step passes zero, which
    // ends the fader and leaves the image at alpha 0.
    frames(32);
    EXPECT_NEAR(find("player1Glow").alpha(), 0.01, 1e-9);
    EXPECT_TRUE(fader("glowYellowMallet"));
    frames(1);
    EXPECT_EQ(find("player1Glow").alpha(), 0);
    EXPECT_FALSE(fader("glowYellowMallet"));
    EXPECT_EQ(glow(2), 0);
}

TEST_F(MatchEffectsTest, SecondHitWhileFadingStartsAgainFromFull) {
    bootTwo();
    frames(15);
    place(ball(), p2().x(), p2().y() + 100, 0, -300);
    ASSERT_TRUE(untilGlow(2));
    EXPECT_TRUE(fader("glowRedMallet")) << "player 2's mallet has the second fader";
    frames(10);
    EXPECT_NEAR(glow(2), 0.7, 1e-9);
    // 100 units at 300 a second take at most 20 frames, and the first fade still has 24 of its 34
    // to go, so this hit lands during the fade.
    place(ball(), p2().x(), p2().y() + 100, 0, -300);
    ASSERT_TRUE(untilGlow(2, 30));
    frames(1);
    // Two faders running side by side would take off 0.06 in this frame and leave 0.94.
    EXPECT_NEAR(find("player2Glow").alpha(), 0.97, 1e-9) << "one fader, from full";
}

// The player drives the puck straight at the attacking computer and holds it there: the
// contacts, pressed on from both sides, end and begin again in every step. That is one
// hit each: one sound, one flare that fades.
TEST_F(MatchEffectsTest, PuckWedgedBetweenTheMalletsIsOneHit) {
    bootSingle(kMedium);
    countContacts();
    frames(30);
    touch(TouchPhase::Began, 1, 160, 430);
    for (const double y : {360, 280, 200, 120, 60}) {
        frames(1);
        touch(TouchPhase::Moved, 1, 160, y);
    }
    // Time for the wedge to form and for a 34-frame flare to burn out before the baseline is
    // taken.
    frames(60);
    const int begun = contactsBegun, sounds = collisionSounds();
    frames(120);
    // More than one new contact per frame on average. Without this check the unchanged sound count
    // below could simply mean that nothing touched.
    ASSERT_GT(contactsBegun - begun, 120) << "the wedge: contacts begin again in every step";
    EXPECT_EQ(collisionSounds(), sounds);
    EXPECT_FALSE(fader("glowYellowMallet")) << "the flare has faded out";
    EXPECT_FALSE(fader("glowRedMallet"));
    // The last fade step can leave the value slightly under zero: 1 - 34 * 0.03 = -0.02.
    EXPECT_LE(glow(1), 0);
    EXPECT_LE(glow(2), 0);
}

// Two held mallets and the puck between them: every hit is a new contact, and each
// sounds and lights.
TEST_F(MatchEffectsTest, EveryHitOfAFastRallySoundsAndLights) {
    bootTwo();
    countContacts();
    frames(15);
    drag(1, p1(), 160, 420, 20);
    drag(2, p2(), 160, 110, 20);
    int flares = 0;
    // A flare shows as 1 in a single frame, so adding up the frames counts the hits, with both
    // mallets counted separately.
    rt->addFrameListener(this, "flares", [&] { flares += (glow(1) == 1) + (glow(2) == 1); });
    // The sound count starts here but contactsBegun has run since countContacts(), so the two
    // agree only when the drags above touched no puck.
    const int sounds = collisionSounds();
    place(ball(), 160, 260, 0, 1500);
    frames(120);
    ASSERT_GE(contactsBegun, 4) << "a rally";
    EXPECT_EQ(collisionSounds() - sounds, contactsBegun);
    EXPECT_EQ(flares, contactsBegun);
}

TEST_F(MatchEffectsTest, ComputerMalletLightsLikeAPlayers) {
    bootSingle();
    frames(40);
    place(ball(), p2().x(), p2().y() + 80, 0, -200);
    ASSERT_TRUE(untilGlow(2));
    EXPECT_TRUE(fader("glowRedMallet"));
}

TEST_F(MatchEffectsTest, BorderHitLightsItsCornerAndRunsItsCurrent) {
    struct Case {
        const char* piece;
        double x, y, vx, vy;  // a shot at the piece's side wall
    };
    // Shots start 100 units from the side wall with no vertical speed, so they stay at their
    // height: 330 for the bottom pieces, 180 for the top ones.
    const Case cases[] = {{"leftBottomBorder", 100, 330, -300, 0},
                          {"rightBottomBorder", 220, 330, 300, 0},
                          {"rightTopBorder", 220, 180, 300, 0},
                          {"leftTopBorder", 100, 180, -300, 0}};
    for (const Case& c : cases) {
        bootTwo();
        frames(15);
        // Both mallets stand well above or below the shot's height, so the puck meets the wall
        // first.
        place(p1(), 160, 440);
        place(p2(), 160, 100);
        const engine::Obj glowImage = find(std::string(c.piece) + "Glow");
        const engine::Obj current = find(std::string(c.piece) + "Current");
        EXPECT_FALSE(current.isPlaying());
        EXPECT_EQ(current.frame(), 1) << "an unstarted current shows its first frame";
        place(ball(), c.x, c.y, c.vx, c.vy);
        int n = 0;
        while (glowImage.alpha() < 1 && n++ < 60) frames(1);
        SCOPED_TRACE(c.piece);
        ASSERT_EQ(glowImage.alpha(), 1);
        EXPECT_TRUE(current.isPlaying());
        for (const char* other :
             {"leftBottomBorderGlow", "rightBottomBorderGlow", "rightTopBorderGlow", "leftTopBorderGlow"})
            if (!(find(other) == glowImage)) {
                EXPECT_EQ(find(other).alpha(), 0) << other;
            }
        // 23 frames are 383 ms of 750, which leaves about 0.49 of the glow. The 300 ms current
        // ended after 18 frames.
        frames(23);
        EXPECT_NEAR(glowImage.alpha(), 0.5, 0.03) << "fades over 750 ms";
        EXPECT_FALSE(current.isPlaying()) << "8 frames in 300 ms, once";
        EXPECT_EQ(current.frame(), 8);
        frames(22);
        EXPECT_EQ(glowImage.alpha(), 0);
    }
}

TEST_F(MatchEffectsTest, SecondBorderHitRestartsGlowAndCurrent) {
    bootTwo();
    frames(15);
    place(ball(), 100, 330, -300, 0);
    const engine::Obj g = find("leftBottomBorderGlow"), cur = find("leftBottomBorderCurrent");
    while (g.alpha() < 1) frames(1);
    // 400 ms: the glow is near 0.47 and the current has stopped on its last frame, so a restart
    // shows in both.
    frames(24);
    ASSERT_LT(g.alpha(), 0.6);
    place(ball(), 100, 330, -300, 0);
    while (g.alpha() < 1) frames(1);
    EXPECT_TRUE(cur.isPlaying());
    EXPECT_LE(cur.frame(), 2);
    frames(23);
    EXPECT_NEAR(g.alpha(), 0.5, 0.03) << "a new 750 ms fade, not the old one's end";
}

TEST_F(MatchEffectsTest, MalletAlongAWallMakesNoLight) {
    bootTwo();
    frames(15);
    drag(1, p1(), 0, 380, 40);
    for (const char* g : {"leftBottomBorderGlow", "rightBottomBorderGlow", "rightTopBorderGlow", "leftTopBorderGlow"})
        EXPECT_EQ(find(g).alpha(), 0) << g;
    EXPECT_EQ(glow(1), 0);
}

TEST_F(MatchEffectsTest, MalletOverTheWaitingPuckStillFlares) {
    bootTwo();
    frames(15);
    // Clears the spot at (160, 340) where the puck will wait, so the contact comes from the drag
    // below.
    place(p1(), 60, H() - 40);
    place(ball(), 160, H() + 20);
    frames(1);  // goal of player 2: the puck waits at 340/480 H as a sensor
    ASSERT_TRUE(ball().body().isSensor());
    const double x = ball().x(), y = ball().y();
    touch(TouchPhase::Began, 1, p1().x(), p1().y());
    frames(1);
    touch(TouchPhase::Moved, 1, x, y);
    // The 40 frames here and the 20 below stay well inside the 108 of the suspension, so the puck
    // is still a sensor: contacts are reported but nothing is pushed.
    EXPECT_TRUE(untilGlow(1, 40));
    frames(20);
    EXPECT_NEAR(ball().x(), x, 1e-6) << "a mallet passing over the waiting puck does not move it";
    EXPECT_NEAR(ball().y(), y, 1e-6);
}

}  // namespace
}  // namespace rk::test
