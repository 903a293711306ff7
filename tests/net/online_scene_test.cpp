// The online scene on the headless game, against the other player's game run here
// without a screen (a session, the match step and a bot) over an in-memory channel.
#include "match/online_scene.hpp"

#include <gmock/gmock.h>

#include <deque>
#include <set>

#include "match/online_bot.hpp"
#include "support/game_fixture.hpp"
#include "support/layout_check.hpp"

namespace rk::test {
namespace {

using net::protocol::ControlType;

// The room as both ends see it: messages each way, a few frames late.
struct Wire {
    net::Role sceneRole = net::Role::Guest;
    bool connected = true, direct = false;
    net::PeerState peer = net::PeerState::Present;
    std::deque<std::pair<long, std::string>> toScene, toRemote;
    long frame = 0;
    long delay = 3;
    bool remoteAway = false;  // the other's app suspended: it neither sends nor reads
};

class FakeChannel : public net::Channel {
public:
    explicit FakeChannel(std::shared_ptr<Wire> w) : w_(std::move(w)) {}
    void update(double) override {}
    void sendBinary(std::span<const std::uint8_t> b) override {
        if (w_->connected) w_->toRemote.emplace_back(w_->frame + w_->delay, std::string(b.begin(), b.end()));
    }
    std::vector<std::string> takeBinary() override {
        std::vector<std::string> out;
        while (w_->connected && !w_->toScene.empty() && w_->toScene.front().first <= w_->frame) {
            out.push_back(std::move(w_->toScene.front().second));
            w_->toScene.pop_front();
        }
        return out;
    }
    bool connected() const override { return w_->connected; }
    bool direct() const override { return w_->direct; }
    net::Role role() const override { return w_->sceneRole; }
    net::PeerState peer() const override { return w_->peer; }

private:
    std::shared_ptr<Wire> w_;
};

// Stands in for the game over screen: keeps what it was given.
struct Result : engine::Scene {
    engine::Params* out;
    explicit Result(engine::Params* o) : out(o) {}
    void create(const engine::Params& p) override { *out = p; }
};

class OnlineSceneTest : public GameFixture {
protected:
    std::shared_ptr<Wire> wire = std::make_shared<Wire>();
    match::OnlineMatch remoteSim;
    std::unique_ptr<net::Session> remote;
    std::unique_ptr<match::OnlineBot> bot;
    match::OnlineMatch remoteConfirmed;
    std::vector<ControlType> remoteGot;
    engine::Params result;
    bool remoteIdle = false;  // the other's finger off the table

    void start(net::Role sceneRole, const Device& d = {}) {
        wire->sceneRole = sceneRole;
        const net::Role other = sceneRole == net::Role::Host ? net::Role::Guest : net::Role::Host;
        remote = std::make_unique<net::Session>(other, remoteSim);
        bot = std::make_unique<match::OnlineBot>(other == net::Role::Host ? 1 : 2, 3);
        boot("MainMenu", engine::Params(), d);
        auto w = wire;
        rt->scenes().registerScene("online", [this, w] {
            return std::make_unique<match::OnlineScene>(
                *game, [w](game::GameContext&) { return std::make_unique<FakeChannel>(w); });
        });
        rt->scenes().registerScene("GameOverScene", [this] { return std::make_unique<Result>(&result); });
        rt->scenes().gotoScene("online", engine::noEffect(), engine::Params());
        frame();
    }
    // One frame of both games.
    void frame() {
        ++wire->frame;
        rt->runFrames(1);
        if (wire->remoteAway) return;
        const double now = wire->frame * 1000.0 / 60;
        while (!wire->toRemote.empty() && wire->toRemote.front().first <= wire->frame) {
            const std::string& m = wire->toRemote.front().second;
            remote->receive(std::span(reinterpret_cast<const std::uint8_t*>(m.data()), m.size()), now);
            wire->toRemote.pop_front();
        }
        for (ControlType c : remote->takeControls()) remoteGot.push_back(c);
        remote->advance(remoteIdle ? net::Input{} : bot->next(remoteSim), now);
        if (wire->connected)
            for (auto& b : remote->outgoing(now))
                wire->toScene.emplace_back(wire->frame + wire->delay, std::string(b.begin(), b.end()));
        remoteConfirmed.load(remote->confirmedState());
    }
    void frames(int n) {
        for (int i = 0; i < n && scene() == "online"; ++i) frame();
    }
    engine::Json dump() const { return rt->dump()["match"]; }
    // Pictures to look at, when RK_ONLINE_SHOTS names a folder.
    void shot(const std::string& name) {
        if (const char* dir = std::getenv("RK_ONLINE_SHOTS")) rt->screenshot(std::string(dir) + "/" + name + ".png");
    }
};

TEST_F(OnlineSceneTest, TheGuestSeesItsMalletAtTheBottomAndItAnswersInTheFrame) {
    start(net::Role::Guest);
    frames(30);
    const engine::Json d = dump();
    ASSERT_EQ(d["role"], "guest");
    const double ownX = d["ownMallet"][0], ownY = d["ownMallet"][1];
    EXPECT_GT(ownY, H() / 2);  // own mallet in the bottom half
    EXPECT_LT(d["otherMallet"][1].get<double>(), H() / 2);
    // Turned: the guest's mallet is player 2, at the top of the host's table.
    EXPECT_LT(remoteSim.malletY(2), 240);
    touch(engine::TouchPhase::Began, 1, ownX, ownY);
    frame();
    touch(engine::TouchPhase::Moved, 1, ownX - 80, ownY);
    frame();
    EXPECT_LT(dump()["ownMallet"][0].get<double>(), ownX - 5) << "the mallet moves in the frame of the finger";
    frames(40);
    shot("guest");
    touch(engine::TouchPhase::Ended, 1, ownX - 80, ownY);
    frame();
}

// A finger that lands on the mallet and moves on before the frame is drawn (touches come
// faster than frames) holds it where it landed: the mallet stays under it, not a rim away.
TEST_F(OnlineSceneTest, AFingerMovingOnInTheFrameItLandsHoldsTheMalletWhereItLanded) {
    start(net::Role::Host);
    frames(30);
    const double x = dump()["ownMallet"][0], y = dump()["ownMallet"][1];
    touch(engine::TouchPhase::Began, 1, x, y);
    touch(engine::TouchPhase::Moved, 1, x, y - 50);
    frame();
    frames(30);
    EXPECT_NEAR(dump()["ownMallet"][1].get<double>(), y - 50, 2);
    touch(engine::TouchPhase::Moved, 1, x + 40, y - 20);
    frames(30);
    EXPECT_NEAR(dump()["ownMallet"][0].get<double>(), x + 40, 2);
    EXPECT_NEAR(dump()["ownMallet"][1].get<double>(), y - 20, 2);
}

// The step keeps the puck unturned; the screen turns it as a local puck turns: a hit's
// friction spins it and it keeps the spin until the next, and it comes back still after
// a goal.
TEST_F(OnlineSceneTest, ThePuckSpinsFromItsHitsAndComesBackStill) {
    start(net::Role::Guest);
    frames(10);
    touch(engine::TouchPhase::Began, 1, dump()["ownMallet"][0], dump()["ownMallet"][1]);
    int turning = 0, goals = 0, stillBack = 0;
    double last = find("ball").rotation();
    bool returning = false;
    for (int i = 0; i < 60 * 40 && scene() == "online"; ++i) {
        const engine::Json d = dump();
        const double px = d["puck"][0], py = d["puck"][1];
        touch(engine::TouchPhase::Moved, 1, px + (i / 90 % 2 ? 8 : -8), py > H() / 2 ? py + 30 : H() - 60);
        frame();
        const engine::Obj ball = find("ball");
        const double turn = std::fabs(std::remainder(ball.rotation() - last, 360));
        last = ball.rotation();
        if (!ball.isVisible() || ball.xScale() != 1) {
            returning = true;
            continue;
        }
        if (returning) {
            ++goals;
            // The first frame back in play, before any hit.
            if (turn == 0) ++stillBack;
            returning = false;
        }
        if (turn > 0.5) ++turning;
    }
    EXPECT_GT(turning, 60) << "frames the puck turned in";
    ASSERT_GT(goals, 0);
    EXPECT_EQ(stillBack, goals);
}

// A fast puck draws the local match's trail of light along the way it came, and none
// while it is slow or put back after a goal.
TEST_F(OnlineSceneTest, AFastPuckTrailsLightAndASlowOneNone) {
    start(net::Role::Host);
    frames(10);
    touch(engine::TouchPhase::Began, 1, dump()["ownMallet"][0], dump()["ownMallet"][1]);
    int trailed = 0, slowTrailed = 0, hiddenTrailed = 0;
    double lastX = find("ball").x(), lastY = find("ball").y();
    for (int i = 0; i < 60 * 30 && scene() == "online"; ++i) {
        const engine::Json d = dump();
        const double px = d["puck"][0], py = d["puck"][1];
        touch(engine::TouchPhase::Moved, 1, px + (i / 90 % 2 ? 8 : -8), py > H() / 2 ? py + 30 : H() - 60);
        frame();
        const engine::Obj ball = find("ball"), trail = find("puckTrail");
        ASSERT_TRUE(trail.valid());
        bool on = false;
        for (int b = 0; b < trail.numChildren(); ++b)
            on = on || (trail.child(b).isVisible() && trail.child(b).alpha() > 0);
        const double moved = std::hypot(ball.x() - lastX, ball.y() - lastY) / (W() / 320.0);
        lastX = ball.x();
        lastY = ball.y();
        if (!on) continue;
        ++trailed;
        if (!ball.isVisible() || ball.xScale() != 1) ++hiddenTrailed;
        if (moved < 10) ++slowTrailed;  // well under the puck's width a frame
    }
    EXPECT_GT(trailed, 10) << "frames a fast puck drew its trail in";
    EXPECT_EQ(hiddenTrailed, 0) << "a trail while the puck was gone or coming back";
    EXPECT_EQ(slowTrailed, 0) << "a trail behind a slow puck";
}

// Either side of the table: the end reaches the other game too (the host leaves the
// match on the very frame it is settled, so it must not leave it unsaid).
class OnlineSceneEitherSide : public OnlineSceneTest, public ::testing::WithParamInterface<net::Role> {};

TEST_P(OnlineSceneEitherSide, PlayedToSevenBothAgreeAndTheGameOverScreenIsTold) {
    const net::Role role = GetParam();
    const int me = role == net::Role::Host ? 1 : 2;
    start(role);
    // Our finger chases the puck from below (behind it, as this screen shows the table)
    // across our half, through the scene's own touch input, and now and then strikes
    // through it (a puck at rest just beyond the mallet's reach would wait for ever).
    frames(10);
    touch(engine::TouchPhase::Began, 1, dump()["ownMallet"][0], dump()["ownMallet"][1]);
    for (int i = 0; i < 60 * 300 && scene() == "online"; ++i) {
        const engine::Json d = dump();
        const double px = d["puck"][0], py = d["puck"][1];
        const double behind = i / 90 % 3 == 2 ? -20 : 30;
        touch(engine::TouchPhase::Moved, 1, px + (i / 90 % 2 ? 8 : -8), py > H() / 2 ? py + behind : H() - 60);
        frame();
        if (i == 400 && role == net::Role::Guest) shot("guest-playing");
    }
    ASSERT_EQ(scene(), "GameOverScene") << remoteConfirmed.score(1) << "-" << remoteConfirmed.score(2) << " at "
                                        << remoteConfirmed.frame();
    // What was on its way reaches the other game, which has the same end.
    for (int i = 0; i < 10; ++i) frame();
    ASSERT_EQ(remoteConfirmed.phase(), match::OnlinePhase::Over)
        << remoteConfirmed.score(1) << "-" << remoteConfirmed.score(2) << " at " << remoteConfirmed.frame();
    // The result is told from our side.
    EXPECT_EQ(result.text("whoWin"), remoteConfirmed.winner() == me ? "1player" : "2player");
    EXPECT_EQ(result.number("score"), remoteConfirmed.score(me));
    EXPECT_EQ(result.number("score2"), remoteConfirmed.score(3 - me));
    EXPECT_EQ(std::max(*result.number("score"), *result.number("score2")), 7);
    EXPECT_EQ(result.number("online"), 1);
    EXPECT_EQ(result.number("forfeit"), 0);
}

// The other's game comes into the match 1.5 s after ours (a slower phone): ours waits for
// it, saying so, with no "Reconnecting…"; then both start from the first frame.
TEST_P(OnlineSceneEitherSide, TheFirstInWaitsForTheOtherWithoutReconnecting) {
    wire->remoteAway = true;
    start(GetParam());
    std::set<std::string> said;
    for (int i = 0; i < 90; ++i) {
        frame();
        said.insert(dump()["status"].get<std::string>());
    }
    EXPECT_EQ(said, (std::set<std::string>{"", "Waiting for your friend…"}));
    EXPECT_EQ(dump()["status"], "Waiting for your friend…");
    shot("waiting-in-match");
    EXPECT_EQ(dump()["frame"], 0) << "the match waits for both";
    wire->remoteAway = false;
    for (int i = 0; i < 60; ++i) {
        frame();
        said.insert(dump()["status"].get<std::string>());
    }
    EXPECT_EQ(said, (std::set<std::string>{"", "Waiting for your friend…"}));
    EXPECT_EQ(dump()["status"], "");
    EXPECT_GT(dump()["frame"].get<int>(), 40);
    EXPECT_GT(remote->frame(), 40u);
}

// A friend who never comes is a friend gone: after the grace, ours wins by forfeit.
TEST_P(OnlineSceneEitherSide, AFriendWhoNeverComesLosesByForfeitAfterTheGrace) {
    wire->remoteAway = true;
    start(GetParam());
    frames(60 * 10);
    EXPECT_EQ(dump()["status"], "Waiting for your friend…");
    frames(60 * 11);
    ASSERT_EQ(scene(), "GameOverScene");
    EXPECT_EQ(result.text("whoWin"), "1player");
    EXPECT_EQ(result.number("forfeit"), 1);
}

INSTANTIATE_TEST_SUITE_P(Roles, OnlineSceneEitherSide, ::testing::Values(net::Role::Host, net::Role::Guest),
                         [](const auto& info) { return info.param == net::Role::Host ? "Host" : "Guest"; });

TEST_F(OnlineSceneTest, EitherPausePausesBothAndSaysWho) {
    start(net::Role::Guest);
    frames(60);
    remote->sendControl(ControlType::Pause);
    frames(20);
    EXPECT_EQ(dump()["status"], "Your friend paused");
    const int frozen = dump()["frame"];
    frames(30);
    EXPECT_EQ(dump()["frame"], frozen);
    remote->sendControl(ControlType::Resume);
    frames(20);
    EXPECT_EQ(dump()["status"], "");
    EXPECT_GT(dump()["frame"].get<int>(), frozen);
    // Our own pause reaches the other.
    const engine::Obj pauseButton = find("pauseButton");
    tap(pauseButton.x(), pauseButton.y());
    frames(20);
    EXPECT_EQ(dump()["status"], "Paused by you");
    shot("paused");
    EXPECT_EQ(remoteGot, (std::vector<ControlType>{ControlType::Pause}));
    // Leave: the other is told, and we lose by forfeit.
    const engine::Obj leave = find("leaveButton");
    tap(leave.x(), leave.y());
    for (int i = 0; i < 10; ++i) frame();
    ASSERT_EQ(scene(), "GameOverScene");
    EXPECT_EQ(result.text("whoWin"), "2player");
    EXPECT_EQ(result.number("forfeit"), 1);
    EXPECT_EQ(remoteGot.back(), ControlType::Leave);
}

// The layout rules for either side, in play, paused by either player and while the
// connection is away: what can be tapped stands wholly on screen and apart, each text
// inside its panel.
TEST_F(OnlineSceneTest, OwnMalletAndEveryPauseStateStandApartOnScreen) {
    const std::pair<const char*, Device> areas[] = {
        {"320x480", {"iPhone", 640, 960}},  {"320x568", {"iPhone", 640, 1136}}, {"320x570", {"Android", 720, 1280}},
        {"320x512", {"Android", 480, 800}}, {"360x480", {"iPad", 768, 1024}},
    };
    for (const auto& [area, device] : areas) {
        for (const net::Role role : {net::Role::Host, net::Role::Guest}) {
            wire = std::make_shared<Wire>();
            remoteSim = match::OnlineMatch();
            start(role, device);
            const std::string who = std::string(role == net::Role::Host ? "the host" : "the guest") + " at " + area;
            auto expectLayout = [&](const char* state) {
                EXPECT_FALSE(rt->input().targets().empty()) << state << ", " << who;
                // The top score as in the two-player match: its box starts 10/3 of 480ths
                // of the height above the table's top edge. The puck and the glows pass
                // under the status line (the trail held while paused too): they are not its panel.
                const std::vector<Allowance> score = {{"otherScoreText", "", (60 - 68.0 * 400 / 480) / 480 * H()}};
                EXPECT_THAT(layoutFaults(*rt, score, {"ball", "puckTrailBead", "ownMalletGlow", "otherMalletGlow"}),
                            testing::IsEmpty())
                    << state << ", " << who;
            };
            frames(60);
            expectLayout("in play");
            remote->sendControl(ControlType::Pause);
            frames(20);
            ASSERT_EQ(dump()["status"], "Your friend paused") << who;
            expectLayout("paused by the friend");
            remote->sendControl(ControlType::Resume);
            frames(20);
            const engine::Obj pauseButton = find("pauseButton");
            tap(pauseButton.x(), pauseButton.y());
            frames(20);
            ASSERT_EQ(dump()["status"], "Paused by you") << who;
            expectLayout("paused by us");
            const engine::Obj resume = find("resumeButton");
            tap(resume.x(), resume.y());
            frames(20);
            wire->connected = false;
            frames(2);
            ASSERT_EQ(dump()["status"], "Reconnecting… 20") << who;
            expectLayout("reconnecting");
        }
    }
}

TEST_F(OnlineSceneTest, ALostConnectionCountsDownAndResumesWhereItWas) {
    start(net::Role::Host);
    frames(120);
    wire->connected = false;
    frames(2);
    EXPECT_EQ(dump()["status"], "Reconnecting… 20");
    const int frozen = dump()["frame"];
    frames(60 * 5);
    EXPECT_EQ(dump()["status"], "Reconnecting… 15");
    shot("reconnecting");
    EXPECT_EQ(dump()["frame"], frozen);
    wire->connected = true;
    frames(30);
    EXPECT_EQ(dump()["status"], "");
    EXPECT_GT(dump()["frame"].get<int>(), frozen);
    EXPECT_EQ(scene(), "online");
}

TEST_F(OnlineSceneTest, OurConnectionGoneFor20SecondsLosesByForfeit) {
    start(net::Role::Host);
    frames(60);
    wire->connected = false;
    frames(60 * 21);
    ASSERT_EQ(scene(), "GameOverScene");
    EXPECT_EQ(result.text("whoWin"), "2player");
    EXPECT_EQ(result.number("forfeit"), 1);
}

TEST_F(OnlineSceneTest, TheOtherAwayFor20SecondsWinsUsTheMatchAndTheyAreTold) {
    start(net::Role::Guest);
    frames(60);
    wire->remoteAway = true;
    frames(90);
    EXPECT_EQ(dump()["status"].get<std::string>().rfind("Reconnecting… ", 0), 0u);
    frames(60 * 20);
    ASSERT_EQ(scene(), "GameOverScene");
    EXPECT_EQ(result.text("whoWin"), "1player");
    EXPECT_EQ(result.number("forfeit"), 1);
    // Back, the other reads that it lost.
    wire->remoteAway = false;
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_EQ(remoteGot.back(), ControlType::Forfeit);
}

TEST_F(OnlineSceneTest, TheConnectionFigureSaysRelayedAndWarnsWhenSlow) {
    start(net::Role::Guest);
    frames(60);
    EXPECT_NE(dump()["connection"].get<std::string>().find(" ms Relayed"), std::string::npos);
    wire->delay = 12;  // 200 ms each way
    frames(240);
    shot("slow");
    const std::string slow = dump()["connection"];
    EXPECT_GT(std::stoi(slow), 250) << slow;
    EXPECT_EQ(find("connectionText").color().r, 255);
}

}  // namespace
}  // namespace rk::test
