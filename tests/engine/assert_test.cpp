// The engine's preconditions (RK_ASSERT): a broken one is reported, naming the condition,
// where they are checked (Debug and sanitizer builds, RK_ASSERTS); in every build the
// call does what it always did (ignored, or clamped) and the frames go on.
#include "engine/assert.hpp"

#include <cmath>
#include <thread>

#include "engine/engine_fixture.hpp"
#include "engine/sim_world.hpp"

namespace rk::test {
namespace {

// Shared at namespace scope because record gets no pointer to the fixture. It holds the condition
// texts in the order their checks failed.
std::vector<std::string> reported;

bool record(const char* condition, const char*, int) {
    reported.emplace_back(condition);
    return false;  // go on, as a build without the checks would
}

class AssertTest : public EngineFixture {
protected:
    // The handler in place before the test. TearDown puts it back, which also undoes the nullptr
    // set by the death test.
    engine::AssertHandler before = nullptr;
    void SetUp() override {
        EngineFixture::SetUp();
        reported.clear();
        // Installed after the base SetUp, so the list holds only what the test body breaks, not
        // anything reported while the fixture is built.
        before = engine::setAssertHandler(record);
    }
    void TearDown() override { engine::setAssertHandler(before); }
};

// The cases run in order on one runtime, stage and sprite, so what one case leaves behind is there
// for the next.
TEST_F(AssertTest, EachBrokenPreconditionIsReportedWhereCheckedAndIgnoredElsewhere) {
    engine::Display& d = rt->display();
    const engine::Obj stage = d.stage();
    const engine::Obj rect = d.newRect(stage, 10, 10, 4, 4);
    // A valid sprite: "spin" starts at frame 1 and runs 2 frames, ending on frame 2 of 2.
    engine::Obj sprite = d.newSprite(stage, "Images/ball.png", 10, 10, 2, {{"spin", 1, 2, 100, 0}});
    struct Case {
        const char* what;
        std::function<void()> breakIt;
        const char* condition;  // a part of the condition reported
    } cases[] = {
        {"a child index past the last", [&] { EXPECT_FALSE(stage.child(stage.numChildren()).valid()); }, "i <"},
        {"a child index below 0", [&] { EXPECT_FALSE(stage.child(-1).valid()); }, "i >= 0"},
        {"a rectangle of negative width", [&] { d.newRect(stage, 0, 0, -5, 5); }, "w >= 0"},
        {"an image given a width and no height", [&] { d.newImage(stage, "Images/ball.png", 20.0, {}); },
         "w.has_value() == h.has_value()"},
        {"an image of negative height", [&] { d.newImage(stage, "Images/ball.png", 20.0, -1.0); }, "*h >= 0"},
        {"a sprite of no frames", [&] { d.newSprite(stage, "Images/ball.png", 10, 10, 0, {}); }, "frameCount >= 1"},
        {"a sequence past the sheet's frames",
         [&] {
             // Starting at frame 2 and running 3 frames would end on frame 4 of a sheet that has
             // 2.
             d.newSprite(stage, "Images/ball.png", 10, 10, 2, {{"long", 2, 3, 100, 0}});
         },
         "s.start + s.count"},
        {"a sequence the sprite lacks", [&] { sprite.setSequence("none"); }, "a sequence of this sprite"},
        {"a rectangle put in a rectangle", [&] { EXPECT_EQ(d.newRect(rect, 0, 0, 1, 1).parent(), stage); },
         "NodeType::Group"},
        {"a timer due in the past",
         [&] {
             // The negative fade case below goes to this scene again, so it has to stay after this
             // one.
             probe("timed");
             rt->scenes().gotoScene("timed");
             scene("timed")->after(-100, [] {});
         },
         "delayMs >= 0"},
        {"a fade of negative time", [&] { rt->scenes().gotoScene("timed", engine::fade(-500)); }, "timeMs >= 0"},
        {"a scene without a factory", [&] { rt->scenes().registerScene("nothing", {}); }, "factory"},
        {"a tap at no number", [&] { rt->input().tap(std::nan(""), 10); }, "isfinite"},
        {"a polygon of five numbers",
         [&] {
             rt->physics().start();
             engine::Obj o = d.newRect(stage, 50, 50, 10, 10);
             // Five numbers make two points and one left over; addBody still has to return true.
             EXPECT_TRUE(rt->physics().addBody(o, {.fixtures = {{.shape = {0, 0, 10, 0, 10}}}}));
         },
         "f.shape.size() % 2 == 0"},
        {"an object made off the frame loop's thread", [&] { std::thread([&] { d.newGroup(stage); }).join(); },
         "onLoopThread"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so reported[0] below is this case's own first failure.
        reported.clear();
        c.breakIt();
        // Run before the list is looked at: it shows that frames go on after the broken call, and
        // a condition that fails during the frame is caught too.
        rt->runFrames(1);
        if (RK_ASSERT_ENABLED) {
            // ASSERT rather than EXPECT, since the next line reads reported[0].
            ASSERT_FALSE(reported.empty()) << c.what;
            EXPECT_NE(reported[0].find(c.condition), std::string::npos) << c.what << ": " << reported[0];
        } else {
            EXPECT_TRUE(reported.empty()) << c.what;
        }
    }
}

// Where continuing would read past the end of memory, a broken precondition stops the
// program, saying which one.
TEST_F(AssertTest, ByDefaultABrokenPreconditionStopsTheProgramNamingIt) {
    if (!RK_ASSERT_ENABLED) GTEST_SKIP() << "this build does not check the engine's preconditions";
    // SetUp installed record, which lets the call go on; without it the default applies and the
    // program stops.
    engine::setAssertHandler(nullptr);
    // In this style the child process runs the test again from its start, SetUp included, instead
    // of only forking a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Nothing was added to this world, so index 3 fails the upper bound. The pattern leaves the
    // bound's own wording open.
    EXPECT_DEATH(
        {
            engine::SimWorld w;
            w.x(3);
        },
        "RK_ASSERT\\(i >= 0 && i < .*\\) failed");
    // The listener is called from within a frame and asks for another, so the inner runFrames
    // finds a step already under way.
    EXPECT_DEATH(
        {
            probe("nested");
            rt->scenes().gotoScene("nested");
            rt->addFrameListener(this, "again", [this] { rt->runFrames(1); });
            rt->runFrames(1);
        },
        "RK_ASSERT\\(!inStep_\\) failed");
    // Unlike the empty factory in the table above, this one can be called; it is the null scene it
    // returns that fails the check.
    EXPECT_DEATH(
        {
            rt->scenes().registerScene("empty", [] { return std::unique_ptr<engine::Scene>(); });
            rt->scenes().gotoScene("empty");
        },
        "RK_ASSERT\\(s != nullptr\\) failed");
}

}  // namespace
}  // namespace rk::test
