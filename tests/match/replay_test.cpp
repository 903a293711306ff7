// A recorded game replays to the same state at the same frame.
#include <fstream>

#include "support/game_fixture.hpp"

namespace rk::test {
namespace {

// Plays one two-player game headless for 400 frames and returns its final state. The documents
// directory is emptied first, so tables saved by an earlier run cannot change this one.
engine::Json runGame(const std::filesystem::path& docs, const std::string& script, const std::string& record) {
    std::filesystem::remove_all(docs);
    std::filesystem::create_directories(docs);
    engine::RuntimeConfig c;
    c.headless = true;
    c.documentsDir = docs.string();
    c.deviceModel = "iPhone";
    c.screenPixels = std::make_pair(640, 960);
    c.contentRule = shell::chooseContentArea;
    c.scriptPath = script;
    c.recordPath = record;
    // Declared before the runtime, so it is destroyed after it.
    std::unique_ptr<game::GameContext> game;
    engine::Runtime rt(c);
    shell::StartOptions o;
    o.firstScene = "2player";
    o.change = engine::noEffect();
    game = shell::startUp(rt, o);
    rt.runFrames(400);
    engine::Json d = rt.dump();
    d.erase("flags");  // the sign-in answers on its own clock either way; keep the comparison to play
    return d;
}

TEST(Replay, RecordedInputReplaysToTheSameState) {
    auto dir = makeTempDir("rk-replay");
    {
        std::ofstream s(dir / "play.txt");
        // Seventeen significant digits are enough to write a double and read back the same value,
        // so the thirds, sevenths and ninths below lose nothing in the script.
        s.precision(17);
        s << "10 touch began 1 160 380\n10 touch began 2 160 150\n";
        // Fingers land between pixels: a window's points divided by its scale.
        for (int f = 11; f < 120; ++f)
            s << f << " touch moved 1 " << 160 - (f % 30) + 1.0 / 3 << " " << 380 - f - 2.0 / 7 << "\n"
              << f << " touch moved 2 " << 160 + (f % 20) + 1.0 / 9 << " " << 150 + f / 2 << "\n";
        s << "120 touch ended 1 100 260\n125 touch ended 2 180 210\n150 key AC Back\n200 suspend\n201 resume\n";
    }
    // The first run plays the script and records it; the second plays that recording. Both use the
    // same directory, which runGame clears each time.
    const auto recorded = runGame(dir / "docs", (dir / "play.txt").string(), (dir / "rec.txt").string());
    const auto replayed = runGame(dir / "docs", (dir / "rec.txt").string(), "");
    // Objects are compared exactly, with no tolerance.
    EXPECT_EQ(recorded["objects"], replayed["objects"]);
    EXPECT_EQ(recorded["frame"], replayed["frame"]);
    std::ifstream rec(dir / "rec.txt");
    // The extra parentheses keep this from being read as a function declaration.
    const std::string text((std::istreambuf_iterator<char>(rec)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("150 key AC Back\n"), std::string::npos) << "a key name with a space, whole";
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace rk::test
