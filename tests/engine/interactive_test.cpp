// The interactive path: a real window (on SDL's dummy video driver), events as SDL
// delivers them, the letterbox, and the fixed-step loop on a clock the test holds.
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/runtime.hpp"
#include "support/game_fixture.hpp"

using namespace rk::engine;

namespace {

void pushMouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
        e.motion.state = SDL_BUTTON_LMASK;
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
    }
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

struct Seen {
    TouchPhase phase;
    double x, y;
};

// A window of the given pixels around a 320 by 480 content area, on a clock the test holds.
RuntimeConfig windowConfig(const std::filesystem::path& docs, double& now, int w = 640, int h = 960) {
    RuntimeConfig c;
    c.documentsDir = docs.string();
    c.screenPixels = std::make_pair(w, h);
    c.contentRule = [](const DeviceInfo&) { return ContentSize{320, 480}; };
    c.clockMs = [&now] { return now; };
    return c;
}

// A body moving down at 60 units a second, so that every step's frame differs from the last.
Obj movingBox(Runtime& rt, double x, double y, double size) {
    Obj box = rt.display().newRect(rt.display().stage(), x, y, size, size);
    rt.physics().start();
    rt.physics().setGravity(0, 0);
    FixtureDef f;
    f.radius = size / 2;
    rt.physics().addBody(box, {BodyType::Dynamic, {f}});
    box.body().setLinearVelocity(0, 60);  // content units per second
    return box;
}

}  // namespace

void pushWindow(Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

TEST(InteractiveTest, AMinimisedWindowHoldsTheGameAndItGoesOnWhenRestored) {
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
    const auto docs = rk::test::makeTempDir("rk-interactive");
    double now = 0;
    RuntimeConfig c = windowConfig(docs, now);
    Runtime rt(c);
    std::vector<std::string> events;
    rt.setAppEventHandler([&](const AppEvent& e) {
        events.push_back(e.type);
        return true;
    });
    Obj puck = movingBox(rt, 160, 100, 20);

    now += kFrameMs;
    EXPECT_EQ(rt.runTurn(), 1);
    pushWindow(SDL_WINDOWEVENT_MINIMIZED);
    // Twenty seconds minimised: one step hands the suspension in, then none.
    int steps = 0;
    for (int i = 0; i < 1200; ++i) {
        now += kFrameMs;
        steps += rt.runTurn();
    }
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(events, (std::vector<std::string>{"applicationStart", "applicationSuspend"}));
    const double y = puck.y();
    EXPECT_LT(y, 103) << "the puck moved while the window was minimised";

    pushWindow(SDL_WINDOWEVENT_RESTORED);
    now += kFrameMs;
    EXPECT_EQ(rt.runTurn(), 1) << "one step, not a catch-up";
    EXPECT_EQ(events.back(), "applicationResume");
    for (int i = 0; i < 60; ++i) {
        now += kFrameMs;
        rt.runTurn();
    }
    EXPECT_NEAR(puck.y(), y + 61, 2) << "it goes on from where it was";
    std::error_code ec;
    std::filesystem::remove_all(docs, ec);
}

TEST(InteractiveTest, MouseEventsDragThroughTheLetterboxAndALongTurnStepsTwice) {
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);  // a window nobody sees
    const auto docs = rk::test::makeTempDir("rk-interactive");
    double now = 0;
    // 640 by 1200 pixels around a 320 by 480 content area: scale 2, bars of 120 pixels
    // above and below.
    RuntimeConfig c = windowConfig(docs, now, 640, 1200);
    Runtime rt(c);
    ASSERT_DOUBLE_EQ(rt.contentScale(), 2);

    Obj box = rt.display().newRect(rt.display().stage(), 160, 240, 40, 40);
    std::vector<Seen> seen;
    box.setTouchListener([&](const TouchEvent& e) {
        seen.push_back({e.phase, e.x, e.y});
        if (e.phase == TouchPhase::Began) rt.input().setFocus(e.target, e.id);
        if (e.phase == TouchPhase::Moved) box.setPosition(e.x, e.y);
        return true;
    });

    EXPECT_EQ(rt.runTurn(), 0) << "no time has passed";
    pushMouse(SDL_MOUSEBUTTONDOWN, 320, 600);  // the box's centre
    now += kFrameMs;
    EXPECT_EQ(rt.runTurn(), 1);

    pushMouse(SDL_MOUSEMOTION, 400, 700);
    now += 40;  // a long frame: two steps are owed, and a part of a third
    EXPECT_EQ(rt.runTurn(), 2);
    EXPECT_EQ(rt.frame(), 3);
    EXPECT_DOUBLE_EQ(box.x(), 200);
    EXPECT_DOUBLE_EQ(box.y(), 290);

    pushMouse(SDL_MOUSEBUTTONUP, 400, 700);
    now += 1000;  // a stall counts as a quarter of a second
    EXPECT_EQ(rt.runTurn(), 15);

    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].phase, TouchPhase::Began);
    EXPECT_DOUBLE_EQ(seen[0].x, 160);
    EXPECT_DOUBLE_EQ(seen[0].y, 240);
    EXPECT_EQ(seen[1].phase, TouchPhase::Moved);
    EXPECT_EQ(seen[2].phase, TouchPhase::Ended);
    EXPECT_DOUBLE_EQ(seen[2].x, 200);
    EXPECT_DOUBLE_EQ(seen[2].y, 290);
    std::error_code ec;
    std::filesystem::remove_all(docs, ec);
}

// SDL's software renderer says it waits for the display's refresh and does not: the
// window's loop still draws each step once, not on every turn (hundreds a second).
TEST(InteractiveTest, ASoftwareRenderedWindowDrawsOncePerStep) {
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    const auto docs = rk::test::makeTempDir("rk-interactive");
    double now = 0;
    RuntimeConfig c = windowConfig(docs, now);
    c.maxFrames = 20;
    // Each turn sees a quarter of a frame pass: a step every fourth turn, never two at once,
    // however slowly a loaded machine runs the loop.
    c.clockMs = [&now] { return now += kFrameMs / 4; };
    {
        Runtime rt(c);
        movingBox(rt, 160, 240, 40);
        rt.run();
        EXPECT_EQ(rt.frame(), 20);
        EXPECT_EQ(rt.framesDrawn(), rt.frame()) << "each step drawn once, the turns between not at all";
    }
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, nullptr);
    std::error_code ec;
    std::filesystem::remove_all(docs, ec);
}

// A window keeps what it presented: a screen where nothing changes is not drawn again,
// until the window is uncovered, resized or shown again, or something on it changes.
TEST(InteractiveTest, AWindowDrawsAnUnchangedScreenOnlyWhenItMayHaveLostIt) {
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    const auto docs = rk::test::makeTempDir("rk-interactive");
    double now = 0;
    RuntimeConfig c = windowConfig(docs, now);
    {
        Runtime rt(c);
        Obj box = rt.display().newRect(rt.display().stage(), 160, 240, 40, 40);
        auto draws = [&](int steps) {
            const long before = rt.framesDrawn();
            for (int i = 0; i < steps; ++i) {
                now += kFrameMs;
                rt.runTurn();
            }
            return rt.framesDrawn() - before;
        };
        EXPECT_GE(draws(3), 1) << "the first frame";
        EXPECT_EQ(draws(30), 0) << "nothing changed";
        for (Uint8 event : {SDL_WINDOWEVENT_EXPOSED, SDL_WINDOWEVENT_SIZE_CHANGED, SDL_WINDOWEVENT_SHOWN}) {
            pushWindow(event);
            EXPECT_EQ(draws(30), 1) << "window event " << static_cast<int>(event) << ": drawn once again";
        }
        box.setPosition(170, 240);
        EXPECT_EQ(draws(30), 1) << "moved";
        pushWindow(SDL_WINDOWEVENT_MOVED);  // nothing lost
        EXPECT_EQ(draws(30), 0);
    }
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, nullptr);
    std::error_code ec;
    std::filesystem::remove_all(docs, ec);
}
