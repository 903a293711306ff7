// Touch dispatch and the physics semantics the game leans on.
#include "engine/engine_fixture.hpp"

using namespace rk;
using namespace rk::engine;
using rk::test::EngineFixture;
using rk::test::ProbeScene;

namespace {
struct Log {
    std::vector<std::string> lines;
    // Builds a listener that records "who:phase" and returns consume, which decides whether the
    // touch stops here or goes on to the object below. It holds a pointer to this Log, so the Log
    // must stay in place while the listener is in use.
    TouchListener listener(const std::string& who, bool consume) {
        return [this, who, consume](const TouchEvent& e) {
            lines.push_back(who + ":" + phaseName(e.phase));
            return consume;
        };
    }
};
}  // namespace

// Two overlapping squares: bottom spans 75 to 125 on both axes and top 85 to 135. Top is created
// later and so lies above; a point from 85 to 125 on both axes hits both.
class InputTest : public EngineFixture {
protected:
    Obj bottom, top;
    Log log;
    void SetUp() override {
        EngineFixture::SetUp();
        probe("A");
        rt->scenes().gotoScene("A");
        bottom = rt->display().newRect(scene("A")->view(), 100, 100, 50, 50);
        top = rt->display().newRect(scene("A")->view(), 110, 110, 50, 50);
    }
};

TEST_F(InputTest, TopmostListenerConsumesOrPassesOn) {
    bottom.setTouchListener(log.listener("bottom", true));
    top.setTouchListener(log.listener("top", false));
    rt->input().touch(TouchPhase::Began, 1, 105, 105);
    rt->runFrames(1);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"top:began", "bottom:began"}));
    // Ends the first touch before the log is cleared, so its lines cannot mix with those of touch
    // 2.
    rt->input().touch(TouchPhase::Ended, 1, 105, 105);
    rt->runFrames(1);
    log.lines.clear();
    top.setTouchListener(log.listener("top", true));
    rt->input().touch(TouchPhase::Began, 2, 105, 105);
    rt->runFrames(1);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"top:began"}));
}

TEST_F(InputTest, HiddenObjectsAndMissesGetNothing) {
    top.setTouchListener(log.listener("top", true));
    top.setVisible(false);
    rt->input().touch(TouchPhase::Began, 1, 120, 120);
    // This point lies outside both squares, while the one before it falls on the hidden top.
    rt->input().touch(TouchPhase::Began, 2, 300, 300);
    rt->runFrames(1);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(InputTest, FocusSendsTheRestOfTheTouchWhereverTheFingerGoes) {
    top.setTouchListener([&](const TouchEvent& e) {
        log.lines.push_back(std::string("top:") + phaseName(e.phase));
        // Focus is taken by touch id while Began is being handled. All three touches are
        // dispatched in one frame, so it must hold at once for the Moved and Ended at 400,400,
        // which lie outside both squares.
        if (e.phase == TouchPhase::Began) rt->input().setFocus(top, e.id);
        return true;
    });
    bottom.setTouchListener(log.listener("bottom", true));
    rt->input().touch(TouchPhase::Began, 3, 120, 120);
    rt->input().touch(TouchPhase::Moved, 3, 400, 400);
    rt->input().touch(TouchPhase::Ended, 3, 400, 400);
    rt->runFrames(1);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"top:began", "top:moved", "top:ended"}));
}

TEST_F(InputTest, WithMultitouchOffASecondFingerIsIgnored) {
    top.setTouchListener(log.listener("top", true));
    rt->input().setMultitouch(false);
    rt->input().touch(TouchPhase::Began, 1, 120, 120);
    rt->input().touch(TouchPhase::Began, 2, 120, 120);
    // The ignored finger's later moves must be dropped along with its Began.
    rt->input().touch(TouchPhase::Moved, 2, 121, 121);
    rt->runFrames(1);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"top:began"}));
    rt->input().setMultitouch(true);
    rt->input().touch(TouchPhase::Began, 4, 120, 120);
    rt->runFrames(1);
    // Finger 1 is still down, so the second line shows that finger 4 now counts beside it.
    EXPECT_EQ(log.lines.size(), 2u);
}

TEST_F(InputTest, TapIsRecognisedFromAShortTouch) {
    int taps = 0;
    top.setTapListener([&](const TapEvent&) {
        ++taps;
        return true;
    });
    rt->input().tap(120, 120);
    rt->runFrames(1);
    rt->input().touch(TouchPhase::Began, 1, 120, 120);
    rt->runFrames(3);
    // A drift of 2 and 1 units over three frames still makes a tap, while the 80 unit move below
    // does not. With the direct tap above, that gives 2.
    rt->input().touch(TouchPhase::Ended, 1, 122, 121);
    rt->runFrames(1);
    rt->input().touch(TouchPhase::Began, 1, 120, 120);
    rt->input().touch(TouchPhase::Moved, 1, 200, 200);
    rt->input().touch(TouchPhase::Ended, 1, 200, 200);  // a drag, not a tap
    rt->runFrames(1);
    EXPECT_EQ(taps, 2);
}

TEST_F(InputTest, AlertIsModalAndReportsTheButton) {
    // The start value -5 matches no button index, so the check on chosen proves that the callback
    // ran.
    int taps = 0, chosen = -5;
    top.setTapListener([&](const TapEvent&) {
        ++taps;
        return true;
    });
    rt->alerts().show("T", "M", {"OK", "Cancel"}, [&](int i) { chosen = i; });
    rt->input().tap(120, 120);
    rt->runFrames(1);
    // The point lies on top, yet the open alert keeps the tap from reaching it.
    EXPECT_EQ(taps, 0);
    auto info = rt->alerts().open().at(0);
    ASSERT_EQ(info.buttonCentres.size(), 2u);
    rt->input().tap(info.buttonCentres[1].first, info.buttonCentres[1].second);
    rt->runFrames(1);
    // Buttons are reported by index from 0, so Cancel is 1.
    EXPECT_EQ(chosen, 1);
    EXPECT_FALSE(rt->alerts().isOpen());
}

class PhysicsTest : public EngineFixture {
protected:
    // A borrowed pointer: the scene belongs to the runtime, so s is valid only while that scene
    // exists.
    ProbeScene* s = nullptr;
    std::vector<std::string> events;
    void SetUp() override {
        EngineFixture::SetUp();
        probe("A");
        rt->scenes().gotoScene("A");
        s = scene("A");
        rt->physics().start();
        rt->physics().setGravity(0, 0);
        // Records each contact as phase and both object names, such as "began:ball+wall"; the
        // tests mostly count these entries.
        s->onCollision("log", [this](const CollisionEvent& e) {
            events.push_back((e.phase == CollisionPhase::Began ? "began:" : "ended:") + e.object1.name() + "+" +
                             e.object2.name());
        });
    }
    // The visible square has side 2r, so the round fixture of radius r fits exactly inside it.
    Obj circle(const std::string& name, double x, double y, double r) {
        Obj o = rt->display().newRect(s->view(), x, y, 2 * r, 2 * r);
        o.setName(name);
        FixtureDef f;
        f.radius = r;
        rt->physics().addBody(o, {BodyType::Dynamic, {f}});
        return o;
    }
    Obj wall(const std::string& name, double x, double y) {
        Obj o = rt->display().newRect(s->view(), x, y, 20, 200);
        o.setName(name);
        FixtureDef a, b;  // two fixtures of one body
        // Corners are relative to the wall's centre. The first fixture covers y -100 to 0 and the
        // second 0 to 100, so they meet in a seam at the wall's own y.
        a.shape = {-10, -100, 10, -100, 10, 0, -10, 0};
        b.shape = {-10, 0, 10, 0, 10, 100, -10, 100};
        rt->physics().addBody(o, {BodyType::Static, {a, b}});
        return o;
    }
};

TEST_F(PhysicsTest, ObjectsFollowBodiesInContentUnits) {
    Obj c = circle("c", 100, 100, 10);
    c.body().setLinearVelocity(60, 0);
    rt->runFrames(60);
    // Speed is in content units per second and a frame is a sixtieth of one, so 60 frames at 60
    // carry the object from 100 to 160.
    EXPECT_NEAR(c.x(), 160, 0.5);
    EXPECT_NEAR(c.body().vx(), 60, 1e-3);
    c.setPosition(50, 50);  // moving the object moves the body and keeps its speed
    rt->runFrames(1);
    // One more frame at the kept speed adds 60 / 60 = 1 to the new position of 50.
    EXPECT_NEAR(c.x(), 51, 0.01);
}

TEST_F(PhysicsTest, CollisionBeganOncePerContactEvenAcrossFixtures) {
    wall("wall", 200, 100);
    Obj c = circle("ball", 150, 100, 10);  // hits the seam between the two fixtures
    c.body().setLinearVelocity(300, 0);
    // The ball's edge starts at 160 and the wall's face is at 190. At 5 units a frame it arrives
    // after about 6 frames, well within the 30.
    rt->runFrames(30);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(std::count_if(events.begin(), events.end(), [](auto& e) { return e.rfind("began", 0) == 0; }), 1);
}

TEST_F(PhysicsTest, SensorPassesThroughButStillReportsContact) {
    wall("wall", 200, 100);
    Obj c = circle("ball", 150, 50, 10);
    c.body().setSensor(true);
    c.body().setLinearVelocity(300, 0);
    rt->runFrames(30);
    // At 220 the ball's trailing edge leaves the wall's far face at 210, so being past it means
    // the contact has ended as well as begun.
    EXPECT_GT(c.x(), 220);
    EXPECT_EQ(events.size(), 2u);  // began, ended
}

TEST_F(PhysicsTest, SleepStopsABodyAtOnce) {
    Obj c = circle("ball", 100, 100, 10);
    c.body().setLinearVelocity(500, 500);
    rt->runFrames(1);
    c.body().setAwake(false);
    // Read after the body is put to sleep, so the exact comparison below allows no further drift.
    const double x = c.x();
    rt->runFrames(5);
    EXPECT_DOUBLE_EQ(c.x(), x);
    EXPECT_FALSE(c.body().isAwake());
    EXPECT_EQ(c.body().vx(), 0);
}

TEST_F(PhysicsTest, FastBulletDoesNotTunnelThroughAThinWall) {
    wall("wall", 200, 100);
    Obj c = circle("ball", 100, 100, 8);
    c.body().setBullet(true);
    // This is about 58 units a frame, more than the wall's 20 plus the ball's 16, so a check only
    // at the end of each step could miss the wall altogether.
    c.body().setLinearVelocity(3500, 0);
    rt->runFrames(30);
    EXPECT_LT(c.x(), 200);
}

TEST_F(PhysicsTest, TouchJointPullsTowardItsTarget) {
    Obj c = circle("mallet", 100, 100, 20);
    Joint j = rt->physics().newTouchJoint(c, 100, 100);
    j.setMaxForce(1000000);
    // Moving the target is what drags the body; the joint was created on the body's own centre and
    // pulls nowhere until then.
    j.setTarget(200, 150);
    rt->runFrames(60);
    EXPECT_NEAR(c.x(), 200, 2);
    EXPECT_NEAR(c.y(), 150, 2);
    j.removeSelf();
    EXPECT_FALSE(j.valid());
}

TEST_F(PhysicsTest, StoppingTheWorldDropsBodiesAndPausingFreezesThem) {
    Obj c = circle("ball", 100, 100, 10);
    c.body().setLinearVelocity(60, 0);
    rt->physics().pause();
    rt->runFrames(10);
    EXPECT_DOUBLE_EQ(c.x(), 100);
    rt->physics().start();
    rt->runFrames(10);
    // The body moves on without a new velocity being set, so pausing keeps its speed.
    EXPECT_GT(c.x(), 100);
    rt->physics().stop();
    // The object outlives its body: c can still be used, but its body handle is no longer valid.
    EXPECT_FALSE(c.body().valid());
    // Frames must still run once the world is gone and the object has no body to follow.
    rt->runFrames(2);
}

TEST_F(PhysicsTest, DensityZeroBodyGetsUnitMassAndRebounds) {
    wall("wall", 200, 100);
    Obj o = rt->display().newRect(s->view(), 150, 100, 20, 20);
    FixtureDef f;
    f.radius = 10;
    // Zero density would give no mass from the shape, so the body has to fall back to a mass of 1
    // to respond to the wall.
    f.density = 0;
    f.bounce = 1;
    rt->physics().addBody(o, {BodyType::Dynamic, {f}});
    EXPECT_DOUBLE_EQ(o.body().mass(), 1.0);
    o.body().setLinearVelocity(300, 0);
    rt->runFrames(40);
    EXPECT_LT(o.body().vx(), 0);  // came back off the wall
    EXPECT_LT(o.x(), 190);
}

TEST_F(InputTest, ASliderReadsTheFingerInItsOwnGroupsCoordinates) {
    // Laid out 100 long from x = 20 of a group that is moved and doubled.
    Obj group = rt->display().newGroup(scene("A")->view());
    // A point in the group lands on the content area at 40 + 2x, 200 + 2y, so the slider must undo
    // both the move and the scale.
    group.setPosition(40, 200);
    group.setScale(2, 2);
    std::vector<std::pair<int, bool>> reports;
    Obj slider = rt->display().newSlider(group, 20, 10, 100, 0, [&](int v, bool released) {
        reports.push_back({v, released});
    });
    // The track's middle, 70 units in, lies at 40 + 2 * 70 = 180 on the content area.
    const double y = 200 + 2 * 21;
    rt->input().touch(TouchPhase::Began, 1, 180, y);
    rt->input().touch(TouchPhase::Ended, 1, 140, y);  // 50 units in: 30
    rt->runFrames(1);
    ASSERT_EQ(reports.size(), 2u);
    // Content x 180 is (180 - 40) / 2 = 70 in the group, and 70 less the track's start at 20 gives
    // 50. The finger is still down, so released is false.
    EXPECT_EQ(reports[0], std::make_pair(50, false));
    EXPECT_EQ(reports[1], std::make_pair(30, true));
    // The slider keeps the value from the release, not the one from the first touch.
    EXPECT_EQ(slider.sliderValue(), 30);
}
