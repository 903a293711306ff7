// Transitions, timers and scene changes on the simulated clock.
#include "engine/engine_fixture.hpp"

using namespace rk;
using namespace rk::engine;
using rk::test::EngineFixture;
using rk::test::ProbeScene;

// Steps a runtime by whole frames of 1000/60 ms and checks on which frame transitions, timers,
// scene changes and sprite sequences take effect. A test registers its scenes with probe, enters
// one with gotoScene, hangs work on it and then calls runFrames. Callbacks write to locals
// captured by reference, mostly frame numbers or counters, which are compared once the frames have
// run. The scene change tests also read the journal, where create, enter, exit and destroy leave
// entries in order.
TEST_F(EngineFixture, TransitionRunsLinearlyAndCompletesOnTime) {
    probe("A");
    rt->scenes().gotoScene("A");
    Obj o = rt->display().newRect(scene("A")->view(), 0, 0, 10, 10);
    o.setAlpha(0);
    long doneAt = -1;
    scene("A")->tween(o, {.x = 60, .alpha = 1}, 100, [&] { doneAt = rt->frame(); });
    const long start = rt->frame();
    rt->runFrames(3);  // the frame it was made in, then two more
    // Three frames ran but just two frame lengths count, since the first adds no progress: 33.3 of
    // 100 ms, so x is 20 and alpha a third.
    EXPECT_NEAR(o.x(), 60.0 * (2 * 1000.0 / 60) / 100, 1e-6);
    EXPECT_NEAR(o.alpha(), (2 * 1000.0 / 60) / 100, 1e-6);
    rt->runFrames(10);
    EXPECT_EQ(doneAt, start + 6);  // 100 ms is exactly 6 frames
    EXPECT_DOUBLE_EQ(o.x(), 60);
}

TEST_F(EngineFixture, ChainedTransitionsAddUpExactly) {
    // 800 ms in, 800 ms out: the second completion lands exactly 96 frames later.
    probe("A");
    rt->scenes().gotoScene("A");
    ProbeScene* s = scene("A");
    Obj o = rt->display().newRect(s->view(), 0, 0, 10, 10);
    long start = -1, done = -1;
    s->onFrame("kick", [&] {
        // The listener runs on every frame, so without this guard each frame would begin another
        // pair of transitions and move start.
        if (start >= 0) return;
        start = rt->frame();
        // The second transition is made inside the first one's completion. 800 ms is 48 frames, so
        // a frame lost or gained at the handover would show up as something other than 96.
        s->tween(o, {.alpha = 1}, 800, [&] { s->tween(o, {.alpha = 0}, 800, [&] { done = rt->frame(); }); });
    });
    rt->runFrames(200);
    EXPECT_EQ(done - start, 96);
}

TEST_F(EngineFixture, CancelledTransitionAndTimerNeverComplete) {
    probe("A");
    rt->scenes().gotoScene("A");
    ProbeScene* s = scene("A");
    Obj o = rt->display().newRect(s->view(), 0, 0, 10, 10);
    bool tweenDone = false, timerDone = false;
    // Both would complete after six frames. They are cancelled after two, and the twenty frames
    // that follow run well past the moment they were due.
    Tween t = s->tween(o, {.x = 100}, 100, [&] { tweenDone = true; });
    Timer tm = s->after(100, [&] { timerDone = true; });
    rt->runFrames(2);
    t.cancel();
    tm.cancel();
    rt->runFrames(20);
    EXPECT_FALSE(tweenDone);
    EXPECT_FALSE(timerDone);
    EXPECT_FALSE(t.isActive());
}

TEST_F(EngineFixture, RemovingAnObjectCancelsItsTransitions) {
    probe("A");
    rt->scenes().gotoScene("A");
    Obj o = rt->display().newRect(scene("A")->view(), 0, 0, 10, 10);
    bool done = false;
    scene("A")->tween(o, {.x = 100}, 100, [&] { done = true; });
    // The object goes before a single frame has run, with its transition still pending. Twenty
    // frames then cover the six it would have needed.
    o.removeSelf();
    rt->runFrames(20);
    EXPECT_FALSE(done);
    EXPECT_FALSE(o.valid());
    o.setX(5);  // a stale handle is harmless
}

TEST_F(EngineFixture, TimerFiresAfterItsDelay) {
    probe("A");
    rt->scenes().gotoScene("A");
    long firedAt = -1;
    const long start = rt->frame();
    scene("A")->after(2000, [&] { firedAt = rt->frame(); });
    rt->runFrames(200);
    // 2000 ms at 60 frames a second is 120 frames.
    EXPECT_EQ(firedAt - start, 120);
}

TEST_F(EngineFixture, SceneChangeOrderWithFade) {
    probe("A");
    probe("B");
    rt->scenes().gotoScene("A");
    // Drops what entering A wrote, so that the comparison below sees the change to B alone.
    journal.clear();
    rt->scenes().gotoScene("B", fade(500));
    // Both entries are there before any frame has run: B is created first, then A is told it is
    // being left, and B already counts as current while the fade is still to come.
    EXPECT_EQ(journal, (std::vector<std::string>{"B.create", "A.exit"}));
    EXPECT_EQ(rt->scenes().currentName(), "B");
    // 500 ms is 30 frames. After 29 B has not been entered, and two more carry the fade over its
    // end.
    rt->runFrames(29);
    EXPECT_EQ(journal.size(), 2u);  // still fading
    rt->runFrames(2);
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.back(), "B.enter");
}

TEST_F(EngineFixture, RemovingTheSceneBeingLeftStopsAllItsHandlers) {
    int frames = 0, timers = 0;
    probe("A", [&](ProbeScene& s) {
        s.onEnter = [&](ProbeScene& me) {
            me.onFrame("count", [&] { ++frames; });
            me.after(100, [&] { ++timers; });
        };
    });
    probe("B");
    rt->scenes().gotoScene("A");
    // One frame is far short of the timer's 100 ms, so the timer is still pending when A is
    // removed and must then stay silent.
    rt->runFrames(1);
    rt->scenes().gotoScene("B", fade(500));
    rt->scenes().removeScene("A");
    // Taken after the removal, so frames counted earlier do not matter. The 40 frames that follow
    // outlast both the fade's 30 and the timer's six.
    const int before = frames;
    rt->runFrames(40);
    EXPECT_EQ(frames, before);
    EXPECT_EQ(timers, 0);
    EXPECT_FALSE(rt->scenes().isHeld("A"));
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.back(), "B.enter");
    EXPECT_NE(std::find(journal.begin(), journal.end(), "A.destroy"), journal.end());
}

TEST_F(EngineFixture, SceneRemovedFromItsOwnEnterIsSafe) {
    // A relay scene that changes on and removes itself while entering.
    probe("relay", [&](ProbeScene& s) {
        // Entering relay leads straight on to B, and leaving relay then removes it. Neither
        // handler touches its scene argument, so nothing here relies on relay outliving the nested
        // calls.
        s.onEnter = [&](ProbeScene&) { rt->scenes().gotoScene("B"); };
        s.onExit = [&](ProbeScene&) { rt->scenes().removeScene("relay"); };
    });
    probe("B");
    rt->scenes().gotoScene("relay");
    rt->runFrames(2);
    EXPECT_EQ(rt->scenes().currentName(), "B");
    EXPECT_FALSE(rt->scenes().isHeld("relay"));
}

TEST_F(EngineFixture, FrameListenerAttachedTwiceRunsOnce) {
    probe("A");
    rt->scenes().gotoScene("A");
    int n = 0;
    scene("A")->onFrame("f", [&] { ++n; });
    // The same name as the line above. Were both kept, three frames would give 6.
    scene("A")->onFrame("f", [&] { ++n; });
    rt->runFrames(3);
    EXPECT_EQ(n, 3);
}

TEST_F(EngineFixture, SpriteSequencePlaysOnceAndRestsOnLastFrame) {
    probe("A");
    rt->scenes().gotoScene("A");
    Obj s = rt->display().newSprite(scene("A")->view(), "x.png", 10, 10, 8, {{"run", 1, 8, 300, 1}});
    EXPECT_EQ(s.frame(), 1);
    s.play();
    // Nine frames are 150 ms, enough to leave the first picture. The 30 after them bring the total
    // to 650 ms, by which time the sequence has to be resting on 8.
    rt->runFrames(9);
    EXPECT_GT(s.frame(), 1);
    rt->runFrames(30);
    EXPECT_EQ(s.frame(), 8);
    EXPECT_FALSE(s.isPlaying());
    // Choosing the sequence again, even the one that just ended, goes back to its first picture.
    s.setSequence("run");
    EXPECT_EQ(s.frame(), 1);
}
