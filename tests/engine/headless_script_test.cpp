// The scripted mode: a small scene driven from a script file, checked through its dump.
#include <fstream>

#include "engine/engine_fixture.hpp"

using namespace rk;
using namespace rk::engine;

namespace {
// Each tap that lands on the rectangle adds one to taps and writes the new total into the label,
// so the label's text in a dump tells how many taps hit.
struct Button : Scene {
    int taps = 0;
    void create(const Params&) override {
        Obj b = rt().display().newRect(view(), 100, 100, 80, 40, Color{200, 0, 0, 255});
        b.setName("button");
        Obj label = rt().display().newText(view(), "0", 100, 200, "default", 20);
        label.setName("label");
        // The label is a local of create, so the listener keeps its own copy; a reference would
        // dangle once create returns.
        b.setTapListener([this, label](const TapEvent&) mutable {
            label.setText(std::to_string(++taps));
            return true;
        });
    }
};
}  // namespace

TEST(HeadlessScript, ScriptDrivesASceneAndDumpsItsState) {
    auto dir = test::makeTempDir("rk-script");
    {
        // The rectangle is 80 by 40 about its centre at (100, 100), so it covers x from 60 to 140
        // and y from 80 to 120: the taps on frames 3 and 6 hit, the one on frame 5 misses. The
        // stream is a temporary that closes at the end of this statement, so the script is
        // complete on disk before the Runtime reads it.
        std::ofstream(dir / "in.txt") << "# two taps, one miss\n"
                                         "3 tap 100 100\n"
                                         "5 tap 10 10\n"
                                         "6 tap 110 105   # inside\n"
                                         "7 dump "
                                      << (dir / "state.json").string()
                                      << "\n"
                                         "8 quit\n";
    }
    RuntimeConfig c;
    c.headless = true;
    c.documentsDir = dir.string();
    c.scriptPath = (dir / "in.txt").string();
    c.screenPixels = std::make_pair(320, 480);
    c.contentRule = [](const DeviceInfo&) { return ContentSize{320, 480}; };
    Runtime rt(c);
    rt.scenes().registerScene("button", [] { return std::make_unique<Button>(); });
    rt.scenes().gotoScene("button");
    std::vector<std::string> events;
    rt.setAppEventHandler([&events](const AppEvent& e) {
        events.push_back(e.type);
        return true;
    });
    rt.run();
    // The dump on frame 7 reports 7, but the quit on frame 8 leaves the counter at 9: the frame
    // that quits is still counted.
    EXPECT_EQ(rt.frame(), 9);
    // The end of a scripted run is the app's exit, as when a window closes.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "applicationExit");
    std::ifstream in(dir / "state.json");
    Json d = Json::parse(in);
    EXPECT_EQ(d["frame"], 7);
    EXPECT_EQ(d["scene"], "button");
    EXPECT_EQ(d["content"]["width"], 320);
    // Without this flag a dump that lacks the label would pass, as the check inside the loop would
    // not run.
    bool found = false;
    for (auto& o : d["objects"])
        if (o.value("name", "") == "label") {
            EXPECT_EQ(o["text"], "2");
            found = true;
        }
    EXPECT_TRUE(found);
    std::filesystem::remove_all(dir);
}

TEST(HeadlessScript, BadLinesNameTheLineAndWhatIsWrong) {
    // Each pair is a script line and a piece of the message it must raise; only that piece is
    // matched, so the wording around it may change.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"x tap 1 2", "frame number"},
        {"3 touch began 1 2", "touch needs"},
        {"3 touch press 1 2 3", "phase"},
        {"3 tap 1 y", "number"},
        {"3 fly", "unknown command"},
        {"3", "command must follow"},
        {"3 touch began 1.5 2 3", "whole number"},
        {"3 tap nan 2", "number"},
        {"3 place ball 1 inf", "number"},
        {"3 place ball 1e300 2", "place values must lie within"},
        {"3 place ball 1 2 0 -1e300", "place values must lie within"},
        {"3 place ball 1000001 2", "place values must lie within"},
        {"3 touch began 99999999999 2 3", "fits an int"},
        {"99999999999999999999 tap 1 2", "frame number"},
        {"3 fly\x1b[2J", "\\x1b[2J"},  // outside text is shown escaped
    };
    RuntimeConfig c;
    c.headless = true;
    c.documentsDir = test::makeTempDir("rk-script").string();
    Runtime rt(c);
    for (auto& [line, what] : cases) {
        try {
            // The 7 is the line number the caller claims for this text, and the message must give
            // it back. A line that is accepted records a failure, and the loop goes on to the next
            // case.
            rt.addScriptLine(line, 7);
            ADD_FAILURE() << "accepted: " << line;
        } catch (const ScriptError& e) {
            EXPECT_NE(std::string(e.what()).find("line 7"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(what), std::string::npos) << e.what();
        }
    }
}

TEST(HeadlessScript, LinesRunByFrameAndInFileOrderWithinAFrame) {
    const auto commands = parseScript("9 key c\n2 key a\n# comment\n9 key d\n\n2 key b\n0 quit\n");
    std::vector<std::string> order;
    for (const auto& c : commands) order.push_back(std::to_string(c.lineNo) + ":" + c.words.back());
    // Frame 0 comes first though it was written last. Lines of the same frame keep their file
    // order: 2 before 6 on frame 2, and 1 before 4 on frame 9.
    EXPECT_EQ(order, (std::vector<std::string>{"7:quit", "2:a", "6:b", "1:c", "4:d"}));
}

TEST(HeadlessScript, AScriptThatIsAFolderIsRefused) {
    const auto dir = test::makeTempDir("rk-script");
    RuntimeConfig c;
    c.headless = true;
    c.documentsDir = dir.string();
    c.scriptPath = dir.string();
    try {
        // The refusal comes from the constructor itself, before a frame is run.
        Runtime rt(c);
        ADD_FAILURE() << "a folder was taken as a script";
    } catch (const ScriptError& e) {
        EXPECT_NE(std::string(e.what()).find("it is a folder"), std::string::npos) << e.what();
    }
    std::filesystem::remove_all(dir);
}

TEST(HeadlessScript, ReplayOfRecordedInputIsDeterministic) {
    // Two runs of the same input reach the same physics state at the same frame.
    auto runOnce = [](const std::string& dir) {
        RuntimeConfig c;
        c.headless = true;
        c.documentsDir = dir;
        Runtime rt(c);
        rt.physics().start();
        rt.physics().setGravity(0, 0);
        Obj ball = rt.display().newRect(rt.display().stage(), 100, 100, 20, 20);
        ball.setName("ball");
        FixtureDef f;
        f.radius = 10;
        rt.physics().addBody(ball, {BodyType::Dynamic, {f}});
        Obj wall = rt.display().newRect(rt.display().stage(), 250, 100, 20, 400);
        FixtureDef w;
        // Four corners as x, y pairs about the wall's own centre: 20 wide and 400 high, the same
        // as its rectangle.
        w.shape = {-10, -200, 10, -200, 10, 200, -10, 200};
        rt.physics().addBody(wall, {BodyType::Static, {w}});
        rt.addScriptLine("2 place ball 120 90 700 130");
        rt.runFrames(200);
        return std::make_pair(ball.x(), ball.y());
    };
    auto d = test::makeTempDir("rk-replay").string();
    // The positions are compared exactly, with no tolerance. Each run builds its own Runtime, so
    // no bodies carry over from the first to the second.
    EXPECT_EQ(runOnce(d), runOnce(d));
}
