// Start-up: the global flags, the application events and the sign-in chain.
#include "support/fake_services.hpp"
#include "support/game_fixture.hpp"

namespace rk::test {
namespace {

// Apart from the case of the game's own network, the tests boot a single-player match through
// start(), which injects a fake game network. The fake lists each request in net->calls, and a
// test lets the sign-in move on by calling net->answer(). Application events go in through
// rt->appEvent or straight to shell::onSystemEvent. Their effects are read back from game->flags
// and from the log lines.
class StartUpTest : public GameFixture {
protected:
    // Shared with the game, so a test can read the requests and answer them while the game runs.
    std::shared_ptr<FakeGameNetwork> net = std::make_shared<FakeGameNetwork>();
    void start() {
        shell::StartOptions o;
        o.inject.gameNetwork = net;
        boot("1player", {{"difficultyLevel", 0.1}}, {}, o);
    }
    // Clamping the start to the log's size keeps the range valid: with 8 lines, a start of 10
    // gives an empty list instead of an iterator past the end.
    std::vector<std::string> logSince(size_t from) const {
        const auto& l = rt->logLines();
        return {l.begin() + static_cast<long>(std::min(from, l.size())), l.end()};
    }
};

TEST_F(StartUpTest, SignInChainSendsEachStepWhenThePreviousAnswers) {
    start();
    EXPECT_FALSE(game->flags.loggedIntoGC);
    EXPECT_TRUE(net->calls.empty()) << "nothing is sent before the application starts";
    frames(1);
    EXPECT_EQ(net->calls, (std::vector<std::string>{"init google"}));
    frames(30);
    EXPECT_EQ(net->calls.size(), 1u) << "login waits for the answer to init";
    net->answer();
    // back() on an empty vector is undefined, so the test stops here if the answer brought no
    // further request.
    ASSERT_FALSE(net->calls.empty());
    EXPECT_EQ(net->calls.back(), "login true");
    net->answer();
    EXPECT_EQ(net->calls.back(), "loadLocalPlayer");
    EXPECT_FALSE(game->flags.loggedIntoGC);
    net->answer();
    EXPECT_TRUE(game->flags.loggedIntoGC) << "failures count as answers";
    // init, login and loadLocalPlayer are the whole chain; the last answer sends nothing more.
    EXPECT_EQ(net->calls.size(), 3u);
}

TEST_F(StartUpTest, LocalPlayerNeverAnsweringLeavesUsSignedOutWithoutAnAlert) {
    start();
    frames(1);
    // Two answers release login and then loadLocalPlayer; the third is held back, which leaves
    // three calls.
    net->answer();
    net->answer();
    frames(600);
    EXPECT_FALSE(game->flags.loggedIntoGC);
    EXPECT_FALSE(rt->alerts().isOpen());
    // A resumption does not start the chain again.
    rt->appEvent("applicationSuspend");
    rt->appEvent("applicationResume");
    frames(1);
    EXPECT_EQ(net->calls.size(), 3u);
}

TEST_F(StartUpTest, OwnGameNetworkSignsInByItself) {
    // No network is injected here, so nothing in the test answers: the sign-in must finish within
    // the 300 frames.
    boot("1player", {{"difficultyLevel", 0.1}});
    frames(1);
    EXPECT_FALSE(game->flags.loggedIntoGC);
    frames(300);
    EXPECT_TRUE(game->flags.loggedIntoGC);
}

TEST_F(StartUpTest, EventLinesAreThirtySevenCharactersAndFollowTheEventName) {
    start();
    frames(1);
    // Counted after the first frame, so that start-up's own lines stay out of the comparison.
    const size_t from = rt->logLines().size();
    struct Case {
        const char* event;
        const char* line;
    };
    const Case cases[] = {{"applicationSuspend", "suspending..........................."},
                          {"applicationResume", "resuming............................."},
                          {"applicationExit", "exiting.............................."}};
    for (const Case& c : cases) rt->appEvent(c.event);
    rt->appEvent("applicationOpen");  // unknown: only logged
    frames(1);
    const auto lines = logSince(from);
    // Three known events give two lines each and the unknown one a single line: 3 * 2 + 1 = 7,
    // with event i at 2i and 2i + 1.
    ASSERT_EQ(lines.size(), 7u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[2 * i], std::string("systemEvent ") + cases[i].event);
        EXPECT_EQ(lines[2 * i + 1], cases[i].line);
        EXPECT_EQ(lines[2 * i + 1].size(), 37u);
    }
    EXPECT_EQ(lines[6], "systemEvent applicationOpen");
    EXPECT_TRUE(shell::onSystemEvent(*game, {"anything"}));
}

TEST_F(StartUpTest, SuspensionSetsGameResumeOnlyWhilePauseOnSuspendIsOn) {
    start();  // the single-player match leaves shouldPauseGame off
    frames(1);
    EXPECT_FALSE(game->flags.shouldPauseGame);
    shell::onSystemEvent(*game, {"applicationSuspend"});
    EXPECT_FALSE(game->flags.gameResume);
    game->turnOnShouldPauseGame();
    shell::onSystemEvent(*game, {"applicationSuspend"});
    EXPECT_TRUE(game->flags.gameResume);
    // The flag outlasts the event and stays set until this call.
    game->changeResumeGameState();
    EXPECT_FALSE(game->flags.gameResume);
    game->turnOffShouldPauseGame();
    EXPECT_FALSE(game->flags.shouldPauseGame);
}

TEST_F(StartUpTest, StartUpResetsTheFlagsAndDumpsThem) {
    start();
    // Raised by hand, so that the false values below must come from the second start.
    game->flags = {true, true, true};
    start();
    EXPECT_FALSE(game->flags.shouldPauseGame);
    EXPECT_FALSE(game->flags.gameResume);
    EXPECT_FALSE(game->flags.loggedIntoGC);
    const auto d = rt->dump();
    ASSERT_TRUE(d.contains("flags"));
    // Compares the whole object, so a flag added to the dump or renamed there fails here too.
    EXPECT_EQ(d["flags"], (engine::Json{{"shouldPauseGame", false}, {"gameResume", false}, {"loggedIntoGC", false}}));
    EXPECT_EQ(scene(), "1player");
}

TEST_F(StartUpTest, OfflineAlertShowsTheServiceMessage) {
    start();
    game->offlineAlert();
    ASSERT_TRUE(rt->alerts().isOpen());
    ASSERT_FALSE(rt->alerts().open().empty());
    const auto a = rt->alerts().open().front();
    EXPECT_EQ(a.title, "Google Play Game Service Offline");
    EXPECT_EQ(a.message, "You are not logged in to Google.");
    EXPECT_EQ(a.buttons, (std::vector<std::string>{"OK"}));
}

}  // namespace
}  // namespace rk::test
