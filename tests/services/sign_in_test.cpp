// The sign-in chain at application start, with a recording network and with ours.
#include <gtest/gtest.h>

#include "services/local_game_network.hpp"
#include "support/fake_services.hpp"
#include "support/game_fixture.hpp"

namespace rk::shell {
namespace {

class SignInTest : public test::GameFixture {
protected:
    void start(shell::StartOptions opts = {}) {
        boot("Loading", engine::Params(), {}, std::move(opts));
        frames(1);  // delivers "applicationStart"
    }
};

TEST_F(SignInTest, EachStepIsSentWhenThePreviousAnswersWhateverTheAnswer) {
    // Notes each call and answers only when told to. The shared pointer lets the test keep hold of
    // it after handing it to the game.
    auto net = std::make_shared<test::FakeGameNetwork>();
    StartOptions opts;
    opts.inject.gameNetwork = net;
    start(opts);

    const std::vector<std::string> chain = {"init google", "login true", "loadLocalPlayer"};
    for (size_t step = 0; step < chain.size(); ++step) {
        SCOPED_TRACE(chain[step]);
        frames(30);  // waiting sends nothing more
        // At step n exactly the first n + 1 calls have been made: at step 1, "init google" and
        // "login true".
        EXPECT_EQ(net->calls, std::vector<std::string>(chain.begin(), chain.begin() + step + 1));
        EXPECT_FALSE(game->flags.loggedIntoGC);
        // Each answer is an error, and the chain must go on regardless; the flag below turns true
        // after the third one.
        ASSERT_TRUE(net->answer(/*isError=*/true));
    }
    EXPECT_TRUE(game->flags.loggedIntoGC);
    frames(30);
    EXPECT_EQ(net->calls, chain);
}

TEST_F(SignInTest, AStepThatNeverAnswersLeavesTheFlagFalse) {
    auto net = std::make_shared<test::FakeGameNetwork>();
    StartOptions opts;
    opts.inject.gameNetwork = net;
    start(opts);
    // These two answer the init and the login.
    net->answer();
    net->answer();  // the local player never answers
    frames(600);
    // Guards back(), which is undefined on an empty vector.
    ASSERT_FALSE(net->calls.empty());
    EXPECT_EQ(net->calls.back(), "loadLocalPlayer");
    EXPECT_FALSE(game->flags.loggedIntoGC);
}

TEST_F(SignInTest, OurNetworkSignsInAMomentAfterStartAndSaysSo) {
    start();
    EXPECT_FALSE(game->flags.loggedIntoGC);
    using N = services::LocalGameNetwork;
    frames(static_cast<long>((N::kInitMs + N::kLoginMs + N::kLocalPlayerMs) * 60 / 1000) + 2);
    EXPECT_TRUE(game->flags.loggedIntoGC);
    auto toast = find("achievementToastText");
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast.text(), "Signed in as Player");
    // The toast's whole life plus two frames, after which the object itself must be gone, not
    // merely faded out.
    frames(static_cast<long>((N::kToastFadeInMs + N::kToastHoldMs + N::kToastFadeOutMs) * 60 / 1000) + 2);
    EXPECT_FALSE(find("achievementToast"));
}

TEST_F(SignInTest, OurNetworkUnreachableNeverSignsIn) {
    StartOptions opts;
    opts.settings.gameNetworkReachable = false;
    start(opts);
    // 1,200 frames, or 20 seconds at 60 a second.
    frames(60 * 20);
    EXPECT_FALSE(game->flags.loggedIntoGC);
    EXPECT_FALSE(find("achievementToast"));
}

}  // namespace
}  // namespace rk::shell
