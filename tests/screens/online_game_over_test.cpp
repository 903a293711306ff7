// The game over screen after an online match: the result counted in its own table,
// Rematch only when both tap it, Home leaving the room, a friend who left.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "game/constants.hpp"
#include "screens_fixture.hpp"
#include "support/fake_room_server.hpp"
#include "support/layout_check.hpp"

namespace rk::test {
namespace {

class OnlineGameOverTest : public ScreensTest {
protected:
    FakeRoomServer server;
    std::unique_ptr<net::RoomClient> friendRoom;
    bool fakeOnline = false;

    // The server is pumped last, after both clients had their turn, so an exchange that goes there
    // and back takes more than one step. That is why the tests wait a few steps before reading a
    // status line.
    void step(int n) {
        for (int i = 0; i < n; ++i) {
            frames(1);
            friendRoom->update(rt->nowMs());
            server.pump(rt->nowMs());
        }
    }
    // Both in the room, then the end of a match.
    void over(bool won, bool forfeit, const Device& d = {}) {
        // A test may call this several times. The friend of the previous round is dropped before
        // the server it was connected to is replaced.
        friendRoom.reset();
        start("noScene", engine::Params(), d);
        server = FakeRoomServer();
        fakeOnline = !rt->scenes().isRegistered("online");
        if (fakeOnline) fakeMatch("online");
        game->online = std::make_shared<net::RoomClient>(server.connector(), game::kGameVersion);
        game->online->create();
        friendRoom = std::make_unique<net::RoomClient>(server.connector(), game::kGameVersion);
        // No scene runs the room yet: the match would.
        auto meet = [&] {
            for (int i = 0; i < 3; ++i) {
                game->online->update(rt->nowMs());
                step(1);
            }
        };
        meet();
        // Only after the first meeting does the room exist and server.code hold a code to join by.
        friendRoom->joinByCode(server.code);
        meet();
        ASSERT_EQ(game->online->peer(), net::PeerState::Present);
        // The score pair is given from this player's side, 7 to 3 when won and 3 to 7 when lost,
        // and "1player" as the winner means this player.
        go("GameOverScene", {{"online", 1},
                             {"score", won ? 7 : 3},
                             {"score2", won ? 3 : 7},
                             {"AISpeed", 5},
                             {"forfeit", forfeit ? 1 : 0},
                             {"whoWin", won ? "1player" : "2player"}});
    }
    std::string text(const std::string& name) { return find(name).text(); }
    // The presence of the key decides, whatever its value. The search stops at the first match, so
    // later events of the same batch go unread.
    bool friendAskedForRematch() {
        for (const auto& e : friendRoom->takeEvents())
            if (e.has("rematch")) return true;
        return false;
    }
};

// A forfeit is counted on top of the win or loss, not instead of it: after a win and then a loss
// by forfeit the table holds one of each plus one forfeit. The detail line then names who left in
// place of the score, and the loser is the one who left.
TEST_F(OnlineGameOverTest, TheResultIsCountedInTheOnlineTableOnlyAndShownPlainly) {
    over(true, false);
    EXPECT_EQ(text("onlineTitle"), "You win!");
    EXPECT_EQ(text("onlineDetail"), "7-3");
    EXPECT_TRUE(find("btnRematch").valid() && find("btnHome").valid());
    EXPECT_FALSE(find("btnRestart").valid());
    EXPECT_FALSE(find("btnShare").valid());
    EXPECT_EQ(table("onlineResults.json"), (records::Table{{"wins", 1}}));
    EXPECT_FALSE(table("numberOfWins.json").has_value());
    EXPECT_FALSE(table("achievedAchievements.json").has_value());

    over(false, true);
    EXPECT_EQ(text("onlineTitle"), "Your friend wins");
    EXPECT_EQ(text("onlineDetail"), "You left the match");
    EXPECT_EQ(table("onlineResults.json"), (records::Table{{"wins", 1}, {"losses", 1}, {"forfeits", 1}}));
    over(true, true);
    EXPECT_EQ(text("onlineDetail"), "Your friend left the match");
}

// When the friend asked first, the tap completes the pair and the match follows at once. When the
// tap comes first, the screen waits until the friend's event arrives.
TEST_F(OnlineGameOverTest, ARematchNeedsBothTapsInEitherOrder) {
    for (const bool friendFirst : {true, false}) {
        over(true, false);
        if (friendFirst) {
            friendRoom->sendEvent({{"rematch", 1}});
            step(3);
            EXPECT_EQ(text("onlineStatus"), "Your friend wants a rematch");
        }
        tapOn("btnRematch");
        step(kPressFrames + 2);
        // The request is sent in either order, since the friend's game has to learn of it as well.
        EXPECT_TRUE(friendAskedForRematch());
        if (!friendFirst) {
            EXPECT_EQ(scene(), "GameOverScene");
            EXPECT_EQ(text("onlineStatus"), "Waiting for your friend\u2026");
            step(30);
            EXPECT_EQ(scene(), "GameOverScene") << "one tap is no rematch";
            friendRoom->sendEvent({{"rematch", 1}});
            step(3);
        }
        step(kFadeFrames + 2);
        EXPECT_EQ(scene(), "online") << friendFirst;
        if (fakeOnline) {
            ASSERT_FALSE(matchBuilds.empty());
            EXPECT_EQ(matchBuilds.back().params.number("rematch", 0), 1);
        }
        // The room has to survive the change of scene, because the rematch is played over the same
        // connection.
        EXPECT_TRUE(game->online && game->online->inRoom());
        EXPECT_FALSE(rt->scenes().isHeld("GameOverScene"));
    }
}

TEST_F(OnlineGameOverTest, AFriendWhoLeftGetsNoRematchAndHomeLeavesTheRoom) {
    over(true, false);
    friendRoom->leave();
    step(3);
    EXPECT_EQ(text("onlineStatus"), "Your friend has left");
    tapOn("btnRematch");
    // As long as a press and a fade would take, so a rematch started by mistake would show.
    step(kPressFrames + kFadeFrames + 2);
    EXPECT_EQ(scene(), "GameOverScene");

    over(false, false);
    tapOn("btnHome");
    step(kPressFrames + kFadeFrames + 2);
    EXPECT_EQ(scene(), "MainMenu");
    // Home gives up the client as well as the room, and the friend's side sees the departure.
    EXPECT_FALSE(game->online);
    EXPECT_EQ(friendRoom->peer(), net::PeerState::Left);
}

// The layout rules after each result and with each status line: what can be tapped
// stands wholly on screen and apart, each text inside its panel.
TEST_F(OnlineGameOverTest, ButtonsStandApartAndTextsInTheirPanelsForEveryResult) {
    struct Case {
        bool won, forfeit;
        const char* what;
    } cases[] = {{true, false, "a win"},
                 {false, false, "a loss"},
                 {true, true, "a win by forfeit"},
                 {false, true, "a loss by forfeit"}};
    for (const Area& a : allAreas()) {
        for (const Case& c : cases) {
            over(c.won, c.forfeit, a.device);
            step(90);  // the title and the buttons in
            auto expectLayout = [&](const std::string& state) {
                // With nothing to tap there would be no overlap to find, so an unfinished screen
                // would pass the next check without this one.
                EXPECT_FALSE(rt->input().targets().empty()) << c.what << ", " << state << " at " << a.name;
                EXPECT_THAT(layoutFaults(*rt), testing::IsEmpty()) << c.what << ", " << state << " at " << a.name;
            };
            expectLayout("at once");
            // The asking comes before the leaving, because a friend who has left can no longer
            // send. Each status text is asserted before its layout is judged, so that the right
            // state is measured.
            friendRoom->sendEvent({{"rematch", 1}});
            step(3);
            ASSERT_EQ(text("onlineStatus"), "Your friend wants a rematch");
            expectLayout("the friend asking for a rematch");
            friendRoom->leave();
            step(3);
            ASSERT_EQ(text("onlineStatus"), "Your friend has left");
            expectLayout("the friend gone");
        }
    }
}

}  // namespace
}  // namespace rk::test
