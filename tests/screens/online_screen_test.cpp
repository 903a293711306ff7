// The Online screen against a stand-in server: inviting (code, QR code, share), joining by
// the keypad, the keyboard or an invite link, what each refusal says, and the way to the
// online match once both are in the room.
#include "screens/online_screen.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "game/constants.hpp"
#include "records/online_results.hpp"
#include "screens_fixture.hpp"
#include "support/fake_room_server.hpp"
#include "support/layout_check.hpp"

namespace rk::test {
namespace {

class OnlineScreenTest : public ScreensTest {
protected:
    FakeRoomServer server;
    std::vector<std::string> urls;  // every address the game connected to
    std::unique_ptr<net::RoomClient> friendRoom;

    void open(const Device& d = {}, const std::string& page = "", const std::string& scene = "Online") {
        start("noScene", engine::Params(), d);
        if (!rt->scenes().isRegistered("online")) fakeMatch("online");
        rt->setLinkFactory([this](const std::string& url, bool) {
            urls.push_back(url);
            return server.connector()();
        });
        if (!page.empty()) rt->setPageAddress(page);
        // The invite is set before the scene is entered, for the scene acts on it at once. A page
        // without an invite leaves it empty.
        game->pendingInvite = screens::inviteIdOf(page);
        go(scene);
    }
    // Frames, with the server and the friend's own game answering in each.
    void step(int n) {
        for (int i = 0; i < n; ++i) {
            frames(1);
            // There is no friend until friendJoins has run.
            if (friendRoom) friendRoom->update(rt->nowMs());
            server.pump(rt->nowMs());
        }
    }
    void friendJoins() {
        friendRoom = std::make_unique<net::RoomClient>(server.connector(), game::kGameVersion);
        friendRoom->joinByCode(server.code);
        step(4);
    }
    std::string text(const std::string& name) { return find(name).text(); }
    // An object that does not exist counts as not shown, so a test can ask for the controls of
    // another view whether they are hidden or gone.
    bool shown(const std::string& name) {
        engine::Obj o = find(name);
        return o.valid() && o.isVisible();
    }
};

// The six characters of the code are shown in two groups of three. One step after the tap the
// server's answer is not in yet, and three more bring the code, the QR code and the share button.
// The copied link carries the room's long id, not the short code.
TEST_F(OnlineScreenTest, InviteShowsTheCodeAndTheLinksQrCodeThenTheFriendsJoinStartsTheMatch) {
    open();
    EXPECT_TRUE(shown("btnInvite") && shown("btnJoin") && shown("btnBack"));
    tapOn("btnInvite");
    step(1);
    EXPECT_EQ(text("waitingText"), "Making a match\u2026");
    step(3);
    ASSERT_EQ(urls, std::vector<std::string>{"ws://127.0.0.1:8080/ws"});
    EXPECT_EQ(text("inviteCode"), "K7M 2QX");
    EXPECT_EQ(text("waitingText"), "Waiting for your friend\u2026");
    EXPECT_TRUE(shown("btnShareInvite") && shown("btnCancel") && shown("inviteQr"));
    EXPECT_FALSE(shown("btnInvite"));
    EXPECT_GT(find("inviteQr").numChildren(), 50);  // a light square and the dark runs

    tapOn("btnShareInvite");
    step(2);
    EXPECT_EQ(rt->clipboardText(), "http://127.0.0.1:8080/#join=" + server.id);
    EXPECT_EQ(text("onlineMessage"), "Invite link copied");

    // Nobody taps here: the friend's arrival alone starts the match.
    friendJoins();
    step(kFadeFrames + 2);
    EXPECT_EQ(scene(), "online");
    ASSERT_TRUE(game->online);
    EXPECT_EQ(game->online->role(), net::Role::Host);
    EXPECT_EQ(game->online->peer(), net::PeerState::Present);
    EXPECT_FALSE(rt->scenes().isHeld("Online"));
}

// The scheme decides the socket's, so https gives wss. The page's own path and query appear
// neither in the server address nor in the link.
TEST_F(OnlineScreenTest, APageConnectsToItsOwnOriginAndInvitesWithIt) {
    open({}, "https://play.example/index.html?x=1");
    tapOn("btnInvite");
    step(4);
    ASSERT_FALSE(urls.empty());
    EXPECT_EQ(urls[0], "wss://play.example/ws");
    tapOn("btnShareInvite");
    step(2);
    EXPECT_EQ(rt->clipboardText(), "https://play.example/#join=" + server.id);
}

// The keypad types K, 7 and M, and Delete takes the M back. From the keyboard M, 2 and Q follow, O
// is ignored, X fills the sixth place and Z finds none left, which gives K7M 2QX. Both ways of
// typing edit the same code.
TEST_F(OnlineScreenTest, TheKeypadAndTheKeyboardTypeTheCodeAndJoinIt) {
    open();
    tapOn("btnJoin");
    step(1);
    EXPECT_TRUE(shown("keypad") && shown("btnJoinCode"));
    EXPECT_EQ(text("typedCode"), "___ ___");
    for (const char* k : {"keyK", "key7", "keyM"}) {
        tapOn(k);
        step(1);
    }
    EXPECT_EQ(text("typedCode"), "K7M ___");
    tapOn("keyDelete");
    step(1);
    for (const char* k : {"M", "2", "Q", "O", "X", "Z"}) rt->input().key(k);  // O is no code letter; Z one too many
    step(1);
    EXPECT_EQ(text("typedCode"), "K7M 2QX");
    server.create();
    rt->input().key("Return");
    step(4);
    step(kFadeFrames + 2);
    EXPECT_EQ(scene(), "online");
    ASSERT_TRUE(game->online);
    EXPECT_EQ(game->online->role(), net::Role::Guest);
}

// After a refusal the player stays on the keypad with the code still typed, ready to correct or
// resend it, and the game holds no client.
TEST_F(OnlineScreenTest, EachRefusalIsSaidPlainlyAndKeepsWhatWasTyped) {
    struct Case {
        const char* reason;  // "" : the server is out of reach
        const char* said;
    } cases[] = {
        {"not_found", "No match has this code: check it"},
        {"expired", "This code has expired"},
        {"full", "This match is full"},
        {"version", "Your friend has a different version of Rinkora"},
        {"", "Can't reach the Rinkora server"},
    };
    for (const Case& c : cases) {
        open();
        server.refuse = c.reason;
        // The empty reason is the one case where the connection itself fails; in the others the
        // server answers with the reason.
        server.reachable = *c.reason != 0;
        tapOn("btnJoin");
        step(1);
        for (const char* k : {"K", "7", "M", "2", "Q", "X"}) rt->input().key(k);
        rt->input().key("Return");
        step(4);
        EXPECT_EQ(text("onlineMessage"), c.said) << c.reason;
        EXPECT_TRUE(shown("keypad")) << c.reason;
        EXPECT_EQ(text("typedCode"), "K7M 2QX") << c.reason;
        EXPECT_EQ(scene(), "Online") << c.reason;
        EXPECT_FALSE(game->online) << c.reason;
        // A fresh server clears the refusal and is reachable again for the next case.
        server = FakeRoomServer();
    }
}

// The menu hands over to the Online screen and that to the match without a tap, so the wait covers
// two fades. The invite is emptied once used, or each later visit to the menu would join again.
TEST_F(OnlineScreenTest, AnInviteLinkJoinsAtOnceFromTheMenu) {
    server.create();
    open({}, "https://play.example/#join=" + server.id, "MainMenu");
    step(2 * kFadeFrames + 10);
    EXPECT_EQ(scene(), "online");
    EXPECT_TRUE(game->pendingInvite.empty());
    ASSERT_TRUE(game->online);
    EXPECT_EQ(game->online->role(), net::Role::Guest);

    // A link to a room that is gone says so, in the link's words.
    server = FakeRoomServer();
    // The id has the right form, so it gets as far as the server, which has no such room. The
    // player ends on the first view, not on the keypad, as no code was typed.
    open({}, "https://play.example/#join=" + std::string(32, 'a'), "MainMenu");
    step(kFadeFrames * 2 + 10);
    EXPECT_EQ(scene(), "Online");
    EXPECT_EQ(text("onlineMessage"), "This invite link is wrong or has ended");
    EXPECT_TRUE(shown("btnInvite"));
}

TEST_F(OnlineScreenTest, CancelLeavesTheRoomAndBackReturnsToTheMenu) {
    open();
    tapOn("btnInvite");
    step(4);
    tapOn("btnCancel");
    step(2);
    EXPECT_TRUE(shown("btnInvite"));
    ASSERT_FALSE(server.received.empty());
    EXPECT_EQ(server.received.back()["t"], "leave");
    // Escape works as the Back button does, with its press animation before the fade.
    rt->input().key("Escape");
    step(kPressFrames + kFadeFrames + 2);
    EXPECT_EQ(scene(), "MainMenu");
}

TEST_F(OnlineScreenTest, TheResultsTableIsShownAndABadOneReadsAsNone) {
    open();
    EXPECT_EQ(text("onlineResults"), "Online: 0 won, 0 lost, 0 by forfeit");
    // The two flags are won and by forfeit: two wins, one of them by forfeit, and a loss make 2, 1
    // and 1.
    records::OnlineResults::record(game->tables, true, false);
    records::OnlineResults::record(game->tables, true, true);
    records::OnlineResults::record(game->tables, false, false);
    // The counts are read when the screen is built, so it is left and entered again to show the
    // new ones.
    go("MainMenu");
    go("Online");
    EXPECT_EQ(text("onlineResults"), "Online: 2 won, 1 lost, 1 by forfeit");
    EXPECT_EQ(table("onlineResults.json"), (records::Table{{"wins", 2}, {"losses", 1}, {"forfeits", 1}}));
    writeFile("onlineResults.json", "{not json");
    go("MainMenu");
    go("Online");
    EXPECT_EQ(text("onlineResults"), "Online: 0 won, 0 lost, 0 by forfeit");
}

TEST_F(OnlineScreenTest, EveryViewFitsEveryContentArea) {
    for (const Area& a : allAreas()) {
        open(a.device);
        // Each named object has to be visible and wholly on screen, and apart from those named
        // before it. One box is added for each name, so boxes[k] belongs to names[k] in the
        // message.
        auto check = [&](const char* view, std::vector<const char*> names) {
            std::vector<Box> boxes;
            for (const char* n : names) {
                engine::Obj o = find(n);
                ASSERT_TRUE(o.valid() && o.isVisible()) << a.name << " " << view << " " << n;
                const Box b = worldBox(o);
                EXPECT_TRUE(b.l >= 0 && b.r <= W() && b.t >= 0 && b.b <= H()) << a.name << " " << view << " " << n;
                for (std::size_t k = 0; k < boxes.size(); ++k)
                    EXPECT_FALSE(overlap(b, boxes[k])) << a.name << " " << view << " " << n << " on " << names[k];
                boxes.push_back(b);
            }
        };
        check("menu", {"btnInvite", "btnJoin", "onlineResults", "btnBack"});
        tapOn("btnJoin");
        step(1);
        check("keypad", {"keypadLabel", "typedCode", "keyA", "keyZ", "key2", "keyDelete", "btnJoinCode", "btnCancel"});
        // Invite is offered on the first view only, so the keypad has to be left first.
        tapOn("btnCancel");
        step(1);
        tapOn("btnInvite");
        step(4);
        check("waiting", {"codeLabel", "inviteCode", "inviteQr", "waitingText", "btnShareInvite", "btnCancel"});
        tapOn("btnShareInvite");
        step(2);
        // Checked again because the message that the link was copied appears only now and needs
        // room among the others.
        check("waiting", {"inviteQr", "waitingText", "onlineMessage", "btnShareInvite", "btnCancel"});
    }
}

// The layout rules in each view, with its longest texts: what can be tapped stands wholly
// on screen and apart from the rest, each text inside its panel.
TEST_F(OnlineScreenTest, EveryViewsButtonsAndKeysStandApartAndItsTextsInTheirPanels) {
    for (const Area& a : allAreas()) {
        auto expectLayout = [&](const char* view) {
            EXPECT_FALSE(rt->input().targets().empty()) << view << " at " << a.name;
            EXPECT_THAT(layoutFaults(*rt), testing::IsEmpty()) << view << " at " << a.name;
        };
        // Written before the screen opens, as the counts are read while it is built. Six digits
        // make the line wide.
        writeFile("onlineResults.json", R"({"wins":123456,"losses":654321,"forfeits":99999})");
        open(a.device);
        expectLayout("the menu with large results");
        tapOn("btnJoin");
        step(1);
        expectLayout("the keypad");
        // Of the refusals this one has the longest text.
        server.refuse = "version";
        for (const char* k : {"K", "7", "M", "2", "Q", "X"}) rt->input().key(k);
        rt->input().key("Return");
        step(4);
        ASSERT_EQ(text("onlineMessage"), "Your friend has a different version of Rinkora");
        expectLayout("the keypad with a code typed and refused");
        tapOn("btnCancel");
        step(1);
        // The new server drops the refusal, which would otherwise meet the invitation too.
        server = FakeRoomServer();
        tapOn("btnInvite");
        // A single step catches the view before the server has answered; the three that follow
        // bring the code.
        step(1);
        expectLayout("making a match");
        step(3);
        expectLayout("waiting for the friend");
        tapOn("btnShareInvite");
        step(2);
        expectLayout("waiting, the link copied");
    }
}

// A server named in the settings wins over the page, and the page over the local default. From a
// page the host and port are kept, the scheme is turned into the socket's, and the path becomes
// /ws. For the link it is the other way round: the page's origin comes first, and without a page
// the server's address is turned back, wss into https with port 8443 kept.
TEST(OnlineAddresses, ServerAndInviteLinkFollowTheSettingAndThePage) {
    services::Settings s;
    EXPECT_EQ(screens::onlineServerUrl(s, ""), "ws://127.0.0.1:8080/ws");
    EXPECT_EQ(screens::onlineServerUrl(s, "http://10.0.0.2:8080/#join=x"), "ws://10.0.0.2:8080/ws");
    EXPECT_EQ(screens::onlineServerUrl(s, "https://play.example/a/b"), "wss://play.example/ws");
    s.onlineServer = "wss://rooms.example/ws";
    EXPECT_EQ(screens::onlineServerUrl(s, "https://play.example/"), "wss://rooms.example/ws");
    EXPECT_EQ(screens::inviteLink("", "wss://rooms.example:8443/ws", "ab"), "https://rooms.example:8443/#join=ab");
    EXPECT_EQ(screens::inviteLink("https://play.example/x?y#z", "wss://rooms.example/ws", "ab"),
              "https://play.example/#join=ab");
    const std::string id(32, 'f');
    EXPECT_EQ(screens::inviteIdOf("https://p.example/#join=" + id), id);
    // An id with one character too many gives an empty result; it is not cut down to the 32 that
    // would fit.
    EXPECT_EQ(screens::inviteIdOf("https://p.example/#join=" + id + "x"), "");
    EXPECT_EQ(screens::inviteIdOf("https://p.example/#join=../../etc/passwd00000000000000"), "");
    EXPECT_EQ(screens::inviteIdOf("https://p.example/"), "");
}

}  // namespace
}  // namespace rk::test
