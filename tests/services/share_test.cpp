// Sharing a win: the internet check, the "Connection Failed!" alert, the consent login
// and the post's exact fields, against servers on 127.0.0.1 that the tests start.
#include "records/share.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "engine/platform/native_net.hpp"
#include "services/http_test_server.hpp"
#include "services/local_social_network.hpp"
#include "support/game_fixture.hpp"

namespace rk::records {
namespace {

// The platform's internet check, waited for, with the settings' host, port and time-out.
bool connects(const services::Settings& s) {
    return engine::platform::connectsWithin(s.connectivityHost, s.connectivityPort, s.connectivityTimeoutMs);
}

// A port on 127.0.0.1 that nothing listens on.
int closedPort() {
    // The listener takes a free port and writes its number here. Once it is closed, a connection
    // to that number is refused at once instead of running into the time-out.
    int port = 0;
    ::close(test::openLoopbackListener(port));
    return port;
}

class ShareTest : public test::GameFixture {
protected:
    // One server per test, running before start() is called, so requests() holds only what that
    // test sent.
    test::HttpTestServer server;

    // Any scene will do, as the tests call shareWin directly; the game over screen is not needed.
    void start(services::Settings s) {
        shell::StartOptions opts;
        opts.settings = std::move(s);
        boot("Loading", engine::Params(), {}, opts);
        frames(1);
    }
    // Points the internet check and the posts at the same local server. Without the endpoint,
    // posts go to the outbox file instead. The store link contains '?', '=' and '&' so that a post
    // which fails to encode it is noticed.
    services::Settings online(bool withEndpoint = true) const {
        services::Settings s;
        s.connectivityHost = "127.0.0.1";
        s.connectivityPort = server.port();
        s.connectivityTimeoutMs = 1000;
        if (withEndpoint) s.shareEndpoint = server.url();
        s.storePageUrl = "https://store.example/rinkora?id=1&x=2";
        s.iconImageUrl = "https://rinkora.example/icon-512.png";
        return s;
    }
    std::vector<engine::AlertInfo> alerts() const { return rt->alerts().open(); }
    void answer(int button) {
        auto b = find("alertButton" + std::to_string(button));
        ASSERT_TRUE(b);
        tap(b.x(), b.y());
        frames(2);
    }
    bool outboxExists() const { return std::filesystem::exists(docs / services::LocalSocialNetwork::kOutbox); }
};

TEST_F(ShareTest, InternetCheckConnectsToTheConfiguredHostAndPort) {
    auto s = online();
    start(s);
    EXPECT_TRUE(connects(game->services.settings));
    // Changed after the boot: connects() reads the settings anew at each call.
    game->services.settings.connectivityPort = closedPort();
    EXPECT_FALSE(connects(game->services.settings));
    // The .invalid ending is reserved and never resolves, so this covers a failed name lookup, not
    // a refused connection.
    game->services.settings.connectivityHost = "no-such-host.invalid";
    EXPECT_FALSE(connects(game->services.settings));
}

TEST_F(ShareTest, InternetCheckGivesUpAtItsTimeOut) {
    // A listener whose queue is full: the kernel drops further handshakes, so a connect
    // hangs as it does towards a host that never answers.
    int port = 0;
    // The second argument asks for the shortest queue, so that a few connections fill it.
    const int fd = test::openLoopbackListener(port, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    std::vector<int> fillers;
    // Nothing accepts on the listener, so these connections stay in its queue and take up the
    // room.
    for (int i = 0; i < 4; ++i) {
        const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        // Non-blocking: the connection is left pending in the backlog, which is the point.
        (void)::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
        // Kept open until the check is over, since closing one earlier could make room for the
        // check's own connection.
        fillers.push_back(c);
    }
    ::usleep(100000);

    auto s = online();
    s.connectivityPort = ntohs(a.sin_port);
    s.connectivityTimeoutMs = 300;
    start(s);
    // A steady clock, so that a change of the system time cannot spoil the measurement.
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(connects(game->services.settings));
    // Generous: only a check that waits for the system's own time-out (minutes) fails.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    for (int c : fillers) ::close(c);
    ::close(fd);
}

TEST_F(ShareTest, TheCheckRunsOffTheFrameLoopWithANoteThenGoesOnAsBefore) {
    // Lives as long as the test, so its port stays silent throughout.
    const test::BlackHolePort hole;
    struct Case {
        const char* name;
        int port;
        const char* then;  // the alert the answer opens
    };
    // Both cases take the same path and differ only in the port checked, which decides the alert
    // that follows.
    const Case cases[] = {{"no answer", hole.port(), "Connection Failed!"},
                          {"online", server.port(), services::LocalSocialNetwork::kConsentTitle}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = online();
        s.connectivityPort = c.port;
        start(s);
        // The returned flag is true while the check is running and turns false with its answer.
        const auto checking = shareWin(*rt, game->services, "7", "0");
        // Looked for before any frame: a quick answer may take the note away in the first one.
        const engine::Obj note = find("checkingConnection");
        ASSERT_TRUE(note) << "the note shows at once";
        EXPECT_EQ(note.text(), "Checking connection\u2026");
        // Only a port that never answers gives a waiting state to look at; the live server may
        // answer within any of these frames.
        if (std::string(c.name) == "no answer") {
            // 21 frames are stepped far faster than the 1,000 ms time-out runs out, so the check
            // is still waiting afterwards.
            frames(21);
            // One frame from start() and the 21 above.
            EXPECT_EQ(rt->frame(), 22) << "the frames go on";
            EXPECT_TRUE(find("checkingConnection")) << "the note stays while the check waits";
            EXPECT_TRUE(*checking);
            EXPECT_TRUE(alerts().empty());
        }
        settle();
        EXPECT_FALSE(*checking);
        EXPECT_FALSE(find("checkingConnection")) << "the note goes with the answer";
        ASSERT_EQ(alerts().size(), 1u);
        EXPECT_EQ(alerts()[0].title, c.then);
    }
}

TEST_F(ShareTest, OfflineShowsConnectionFailedAndStartsNoLogin) {
    auto s = online();
    // Only the check's port is closed. The endpoint still leads to the running server, so the
    // empty request list at the end means that no post was tried.
    s.connectivityPort = closedPort();
    start(s);
    shareWin(*rt, game->services, "7", "0");
    settle();
    const auto shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Connection Failed!");
    EXPECT_EQ(shown[0].message, "Please check your internet connection.");
    EXPECT_EQ(shown[0].buttons, (std::vector<std::string>{"OK"}));
    answer(0);
    EXPECT_TRUE(alerts().empty());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ShareTest, AllowedLoginPostsTheWinWithItsLinkAndPictureOnMeFeed) {
    const auto s = online();
    start(s);
    // The scores are passed as text, player first, and come out as "7-3" in the description.
    shareWin(*rt, game->services, "7", "3");
    settle();
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0].title, services::LocalSocialNetwork::kConsentTitle);
    EXPECT_TRUE(server.requests().empty()) << "nothing goes out before the login completes";
    answer(0);
    settle();

    const auto got = server.requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].method, "POST");
    EXPECT_EQ(got[0].target, "/me/feed");
    EXPECT_EQ(got[0].headers.at("content-type"), "application/x-www-form-urlencoded");
    // Compared as a whole map, so a missing or additional field fails the test just as a wrong
    // value does, whatever the order in the body.
    const std::map<std::string, std::string> expected = {
        {"name", "Just won a Solo Game... I love playing Rinkora..."},
        {"link", s.storePageUrl},
        {"caption", "Rinkora for iPhone and iPod"},
        {"description", "I just beat my opponent and won by 7-3."},
        {"picture", s.iconImageUrl},
    };
    // The '&' in the store link must have been escaped: sent raw, it would split the link and
    // leave a stray field x.
    EXPECT_EQ(test::decodeForm(got[0].body), expected);
    EXPECT_TRUE(alerts().empty()) << "the answer to the post shows nothing";
}

TEST_F(ShareTest, CancelledLoginPostsNothing) {
    start(online());
    shareWin(*rt, game->services, "7", "0");
    settle();
    // Button 1 cancels. The check has passed and the endpoint works, so only the cancel holds the
    // post back.
    answer(1);
    frames(5);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(alerts().empty());
}

TEST_F(ShareTest, EachShareIsALoginOfItsOwnAndEachCompletedOnePosts) {
    start(online(/*withEndpoint=*/false));
    // Started before the first share's check has been answered: neither call replaces or absorbs
    // the other, so two dialogs open.
    shareWin(*rt, game->services, "7", "0");
    shareWin(*rt, game->services, "7", "0");
    settle();
    ASSERT_EQ(alerts().size(), 2u);
    answer(0);
    answer(0);
    settle();
    settle();
    std::ifstream in(docs / services::LocalSocialNetwork::kOutbox);
    std::vector<nlohmann::json> posts;
    // The outbox holds one JSON object per line, so each line is parsed alone.
    for (std::string l; std::getline(in, l);) posts.push_back(nlohmann::json::parse(l));
    ASSERT_EQ(posts.size(), 2u);
    for (const auto& p : posts) {
        EXPECT_EQ(p["path"], "me/feed");
        EXPECT_EQ(p["method"], "POST");
        EXPECT_EQ(p["params"]["description"], "I just beat my opponent and won by 7-0.");
        // Name, link, caption, description and picture, the same five fields that go to a server.
        EXPECT_EQ(p["params"].size(), 5u);
    }
}

}  // namespace
}  // namespace rk::records
