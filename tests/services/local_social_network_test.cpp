// Our local social network: the consent dialog as its login, and posts that go out as
// an HTTP form or into the outbox file.
#include "services/local_social_network.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "services/http_test_server.hpp"
#include "support/game_fixture.hpp"

namespace rk::services {
namespace {

class LocalSocialNetworkTest : public test::GameFixture {
protected:
    std::shared_ptr<LocalSocialNetwork> net;
    std::vector<SocialEvent> events;

    void open(Settings s = {}) {
        rt = std::make_unique<engine::Runtime>(config());
        net = std::make_shared<LocalSocialNetwork>(*rt, s);
    }
    SocialListener record() {
        return [this](const SocialEvent& e) { events.push_back(e); };
    }
    void answerConsent(int button) {
        ASSERT_TRUE(rt->alerts().isOpen());
        auto b = find("alertButton" + std::to_string(button));
        ASSERT_TRUE(b);
        tap(b.x(), b.y());
        frames(2);
    }
    std::vector<std::string> outboxLines() const {
        std::vector<std::string> lines;
        std::ifstream in(docs / LocalSocialNetwork::kOutbox);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
};

const std::map<std::string, std::string> kFields = {
    {"name", "A & B = win?"}, {"link", "https://x.example/a?b=c"}, {"description", "7-0. ünïcode"}};

TEST_F(LocalSocialNetworkTest, LoginIsAConsentDialog) {
    open();
    net->login("100000000000001", {"publish_stream"}, record());
    frames(1);
    const auto shown = rt->alerts().open();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, LocalSocialNetwork::kConsentTitle);
    EXPECT_EQ(shown[0].buttons, (std::vector<std::string>{"Allow", "Cancel"}));
    EXPECT_TRUE(events.empty());

    answerConsent(0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, SocialEvent::Kind::Login);
    EXPECT_EQ(events[0].phase, "login");

    net->login("100000000000001", {"publish_stream"}, record());
    frames(1);
    answerConsent(1);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].phase, "loginCancelled");
    EXPECT_FALSE(rt->alerts().isOpen());
}

TEST_F(LocalSocialNetworkTest, PostGoesOutAsAFormToTheEndpoint) {
    test::HttpTestServer server;
    Settings s;
    s.shareEndpoint = server.url() + "/";  // a trailing slash is fine
    open(s);
    net->login("100000000000001", {"publish_stream"}, record());
    frames(1);
    answerConsent(0);
    net->request("me/feed", "POST", kFields);
    frames(1);

    const auto got = server.requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].method, "POST");
    EXPECT_EQ(got[0].target, "/me/feed");
    EXPECT_EQ(got[0].headers.at("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(test::decodeForm(got[0].body), kFields);
    // The answer reaches the listener of the login.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].kind, SocialEvent::Kind::Request);
    EXPECT_FALSE(events[1].isError);
    EXPECT_FALSE(std::filesystem::exists(docs / LocalSocialNetwork::kOutbox));
}

TEST_F(LocalSocialNetworkTest, WithoutAnEndpointEachPostIsAppendedToTheOutbox) {
    open();
    net->request("me/feed", "POST", kFields);
    net->request("me/feed", "POST", {{"name", "second"}});
    const auto lines = outboxLines();
    ASSERT_EQ(lines.size(), 2u);
    const auto first = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(first["path"], "me/feed");
    EXPECT_EQ(first["method"], "POST");
    EXPECT_EQ(first["params"].get<decltype(kFields)>(), kFields);
    EXPECT_EQ(nlohmann::json::parse(lines[1])["params"]["name"], "second");
}

TEST_F(LocalSocialNetworkTest, AnEndpointThatIsNotHttpIsRefused) {
    Settings s;
    s.shareEndpoint = "file:///tmp";  // settings files can't give this, code can
    open(s);
    net->login("100000000000001", {"publish_stream"}, record());
    frames(1);
    answerConsent(0);
    net->request("me/feed", "POST", kFields);
    frames(1);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[1].isError);
    EXPECT_FALSE(std::filesystem::exists("/tmp/me/feed"));
    EXPECT_FALSE(std::filesystem::exists(docs / LocalSocialNetwork::kOutbox));
}

TEST_F(LocalSocialNetworkTest, AFailedPostIsReportedToTheListenerOnly) {
    int port;
    {
        test::HttpTestServer gone;  // a port that was just free
        port = gone.port();
    }
    Settings s;
    s.shareEndpoint = "http://127.0.0.1:" + std::to_string(port);
    open(s);
    net->login("100000000000001", {"publish_stream"}, record());
    frames(1);
    answerConsent(0);
    net->request("me/feed", "POST", kFields);
    frames(1);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[1].isError);
    EXPECT_FALSE(rt->alerts().isOpen());
}

}  // namespace
}  // namespace rk::services
