// Transitions, timers and scene changes on the simulated clock.
#include <fstream>

#include "engine/audio.hpp"
#include "engine/engine_fixture.hpp"

using namespace rk;
using namespace rk::engine;
using rk::test::EngineFixture;
using rk::test::ProbeScene;

// Drives a runtime frame by frame and checks on which frame tweens, timers, listeners, sprites and
// scene changes take effect. A simulated frame lasts 1000/60 ms, so expected counts follow from
// durations: 100 ms is 6 frames, 500 ms is 30. The fixture tests register scenes with probe, enter
// one with gotoScene, attach work to it, then let time pass with runFrames and compare counters or
// the journal in which scenes log their lifecycle. The sound test builds a headless Runtime of its
// own, because its asset folder has to fill up while it runs.
TEST_F(EngineFixture, TransitionRunsLinearlyAndCompletesOnTime) {
    probe("A");
    rt->scenes().gotoScene("A");
    Obj o = rt->display().newRect(scene("A")->view(), 0, 0, 10, 10);
    o.setAlpha(0);
    long doneAt = -1;
    scene("A")->tween(o, {.x = 60, .alpha = 1}, 100, [&] { doneAt = rt->frame(); });
    const long start = rt->frame();
    rt->runFrames(3);  // the frame it was made in, then two more
    // The frame the tween was made in counts as time zero, so three frames give two steps: 33.3 of
    // 100 ms, which puts x at 20 and alpha at 0.333.
    EXPECT_NEAR(o.x(), 60.0 * (2 * 1000.0 / 60) / 100, 1e-6);
    EXPECT_NEAR(o.alpha(), (2 * 1000.0 / 60) / 100, 1e-6);
    rt->runFrames(10);
    EXPECT_EQ(doneAt, start + 6);  // 100 ms is exactly 6 frames
    EXPECT_DOUBLE_EQ(o.x(), 60);
}

// Each leg is 48 frames, so 96 holds only if the second tween, made inside the first one's
// callback, counts from that very frame. One frame lost at the hand-over would give 97.
TEST_F(EngineFixture, ChainedTransitionsAddUpExactly) {
    // 800 ms in, 800 ms out: the second completion lands exactly 96 frames later.
    probe("A");
    rt->scenes().gotoScene("A");
    ProbeScene* s = scene("A");
    Obj o = rt->display().newRect(s->view(), 0, 0, 10, 10);
    long start = -1, done = -1;
    s->onFrame("kick", [&] {
        // The listener runs on every frame; without this guard each one would start another chain
        // and later chains would overwrite done.
        if (start >= 0) return;
        start = rt->frame();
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
    Tween t = s->tween(o, {.x = 100}, 100, [&] { tweenDone = true; });
    Timer tm = s->after(100, [&] { timerDone = true; });
    // Two frames are well short of 100 ms, so both are still pending when cancelled. The 20 frames
    // after that (333 ms) would show a callback that was merely delayed.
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
    // Removal ends the tween without running its completion callback, so nothing that must happen
    // for a removed object can rely on that callback.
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
    EXPECT_EQ(firedAt - start, 120);
}

TEST_F(EngineFixture, SceneChangeOrderWithFade) {
    probe("A");
    probe("B");
    rt->scenes().gotoScene("A");
    journal.clear();
    // Part of the change happens inside this call: B is created before A exits, and B is the
    // current name while the fade still runs. Only B.enter waits for the fade to end.
    rt->scenes().gotoScene("B", fade(500));
    EXPECT_EQ(journal, (std::vector<std::string>{"B.create", "A.exit"}));
    EXPECT_EQ(rt->scenes().currentName(), "B");
    // The fade takes 30 frames: 29 stop just short of its end and the next two cross it.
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
    rt->runFrames(1);
    rt->scenes().gotoScene("B", fade(500));
    rt->scenes().removeScene("A");
    // Read after the removal, so a single further call of the listener breaks the equality. The 40
    // frames cover both the 6 of A's timer and the 30 of the fade.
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
        // Changing scene from inside enter leads to the exit handler below, which removes relay.
        // The scene can thus be dropped while its own callback is still on the call stack, so its
        // storage has to outlive that call.
        s.onEnter = [&](ProbeScene&) { rt->scenes().gotoScene("B"); };
        s.onExit = [&](ProbeScene&) { rt->scenes().removeScene("relay"); };
    });
    probe("B");
    rt->scenes().gotoScene("relay");
    rt->runFrames(2);
    EXPECT_EQ(rt->scenes().currentName(), "B");
    EXPECT_FALSE(rt->scenes().isHeld("relay"));
}

// A second listener under the same name must not add to the first: three frames give 3, not 6.
// Both lambdas do the same, so the test leaves open which of them stays.
TEST_F(EngineFixture, FrameListenerAttachedTwiceRunsOnce) {
    probe("A");
    rt->scenes().gotoScene("A");
    int n = 0;
    scene("A")->onFrame("f", [&] { ++n; });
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
    rt->runFrames(9);
    EXPECT_GT(s.frame(), 1);
    rt->runFrames(30);
    EXPECT_EQ(s.frame(), 8);
    EXPECT_FALSE(s.isPlaying());
    // Setting the sequence that is already current still rewinds it from frame 8 to frame 1.
    s.setSequence("run");
    EXPECT_EQ(s.frame(), 1);
}

// A page fetches its sounds in packages while the game runs: music asked to play before
// its file came starts when it comes, a sound effect asked for meanwhile is only missed,
// and a file that never comes is reported once everything is in.
TEST(ArrivingSoundsTest, MusicAskedForBeforeItsFileCameStartsWhenItComes) {
    const auto dir = rk::test::makeTempDir("rk-arriving");
    std::filesystem::create_directories(dir / "Sounds");
    engine::RuntimeConfig c;
    c.headless = true;
    c.documentsDir = (dir / "docs").string();
    c.assetsDir = dir.string();
    c.screenPixels = std::make_pair(320, 480);
    c.contentRule = [](const engine::DeviceInfo&) { return engine::ContentSize{320, 480}; };
    {
        // The runtime has a block of its own so that it is destroyed before the folder it reads
        // from is deleted.
        engine::Runtime rt(c);
        rt.setAssetStage(2);
        engine::Audio& audio = rt.audio();
        const engine::SoundId music = audio.loadStream("Sounds/tune.wav");
        const engine::SoundId click = audio.loadSound("Sounds/click.wav");
        const engine::SoundId never = audio.loadSound("Sounds/never.wav");
        ASSERT_NE(music, 0) << "a file on its way is not reported missing";
        ASSERT_NE(click, 0);
        // Both calls give -1, no channel, but they differ later: the request for music is
        // remembered, the one for the effect is dropped.
        EXPECT_EQ(audio.play(music, -1), -1);
        EXPECT_EQ(audio.play(click), -1);
        rt.runFrames(10);
        EXPECT_FALSE(audio.isMusicPlaying());

        // A second of silence, 16-bit stereo at 44.1 kHz.
        auto wav = [](const std::filesystem::path& p) {
            const std::uint32_t frames = 44100, bytes = frames * 4;
            std::string h = "RIFF";
            // Appends the low byte first, as WAV requires on any machine: 44100, which is 0xAC44,
            // becomes 44 AC 00 00.
            auto u32 = [&h](std::uint32_t v) {
                for (int i = 0; i < 4; ++i) h += static_cast<char>((v >> (8 * i)) & 0xff);
            };
            auto u16 = [&h](std::uint16_t v) {
                h += static_cast<char>(v & 0xff);
                h += static_cast<char>(v >> 8);
            };
            // The RIFF size counts what follows its own field: 36 header bytes and 176400 of
            // samples, 176436 in all.
            u32(36 + bytes);
            h += "WAVEfmt ";
            u32(16);
            u16(1);
            u16(2);
            u32(44100);
            u32(44100 * 4);
            u16(4);
            u16(16);
            h += "data";
            u32(bytes);
            h.append(bytes, '\0');
            // The temporary stream closes at the end of this statement, so the file is complete
            // before the stage is raised.
            std::ofstream(p, std::ios::binary) << h;
        };
        wav(dir / "Sounds/tune.wav");
        wav(dir / "Sounds/click.wav");
        rt.setAssetStage(3);
        rt.runFrames(1);
        EXPECT_TRUE(audio.isMusicPlaying()) << "the music starts as its file comes";
        EXPECT_EQ(audio.channelsInUse(), 1) << "the sound effect asked for before is not played late";
        EXPECT_EQ(audio.plays()["Sounds/tune.wav"], 1);
        EXPECT_GE(audio.play(click), 0) << "and plays when asked now";
        int told = 0;
        for (const std::string& line : rt.logLines()) told += line.find("never.wav is missing") != std::string::npos;
        EXPECT_EQ(told, 1) << "what never came is reported once all is in";
        EXPECT_EQ(audio.play(never), -1);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

// The menu goes to Solo and removes itself in the same tap; on a page whose art is not in
// yet the change waits, and the menu's picture stays on show meanwhile (inert) rather than
// a black screen, until the new scene comes.
TEST_F(EngineFixture, ASceneRemovedWhileItsChangeWaitsForAssetsStaysOnShowUntilTheChange) {
    probe("Menu", [](ProbeScene& s) {
        s.onCreate = [](ProbeScene& sc, const Params&) {
            Obj b = sc.rt().display().newRect(sc.view(), 160, 240, 100, 40);
            b.setName("button");
        };
    });
    probe("Next");
    rt->scenes().needsAssets("Next", Runtime::kAllAssets);
    rt->scenes().gotoScene("Menu");
    rt->runFrames(1);
    rt->setAssetStage(2);
    rt->scenes().gotoScene("Next", fade(500));
    // The menu goes while the change still waits. Its objects must stay in the display tree, where
    // dump finds them, yet be out of reach of findObject.
    rt->scenes().removeScene("Menu");
    rt->runFrames(30);
    // What the screen shows: the objects in the display tree, and whether they show.
    auto shown = [&] {
        const Json d = rt->dump();
        int n = 0;
        for (const auto& o : d["objects"]) n += o.value("name", std::string()) == "button" && o.value("visible", false);
        return n;
    };
    EXPECT_TRUE(rt->scenes().isWaitingForAssets());
    EXPECT_EQ(shown(), 1) << "the menu's picture is still on show";
    EXPECT_FALSE(rt->findObject("button").valid()) << "inert: nothing of it answers any more";
    rt->setAssetStage(Runtime::kAllAssets);
    // One frame is enough for the waiting change to begin once the stage is raised. The fade then
    // needs 30 frames, so 31 more see it over and the kept picture gone.
    rt->runFrames(1);
    EXPECT_EQ(rt->scenes().currentName(), "Next");
    rt->runFrames(31);
    EXPECT_FALSE(rt->scenes().inTransition());
    EXPECT_EQ(shown(), 0) << "gone once the change is over";
}
