// Rooms through the real server: two players on 127.0.0.1 making, joining, relaying,
// dropping out and coming back.
#include <regex>

#include "server_fixture.hpp"

namespace rk::test {
namespace {

using nlohmann::json;

TEST_F(ServerTest, TwoPlayersMeetByCodeAndRelayBothWays) {
    auto c = config();
    c.ice = json::parse(R"([{"urls": ["stun:stun.example.org:3478"]}])");
    start(c);
    Pair p = pair();
    const json& made = p.created;
    EXPECT_TRUE(std::regex_match(made.value("code", ""), std::regex("[23456789ABCDEFGHJKMNPQRSTUVWXYZ]{6}")));
    EXPECT_TRUE(std::regex_match(made.value("id", ""), std::regex("[0-9a-f]{32}")));
    EXPECT_TRUE(std::regex_match(made.value("token", ""), std::regex("[0-9a-f]{32}")));
    EXPECT_EQ(made.value("role", ""), "host");
    EXPECT_EQ(made["ice"], c.ice);
    EXPECT_EQ(p.joined.value("role", ""), "guest");
    EXPECT_EQ(p.joined.value("id", ""), made.value("id", ""));
    EXPECT_EQ(p.joined.value("code", ""), made.value("code", ""));
    EXPECT_NE(p.joined.value("token", ""), made.value("token", ""));
    EXPECT_EQ(p.joined["ice"], c.ice);

    // Binary both ways, byte for byte; a message that fails the header check goes nowhere.
    const auto toGuest = wireMessage(1, 40, 0xA5), toHost = wireMessage(2, 300, 0x5A);
    auto wrongVersion = wireMessage(1, 10);
    wrongVersion[2] = 9;
    p.host->sendBinary(wrongVersion);
    p.host->sendBinary({0x52, 0x4B});
    p.host->sendBinary(toGuest);
    auto f = p.guest->next();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->opcode, 2);
    EXPECT_EQ(f->payload, bytesText(toGuest));
    p.guest->sendBinary(toHost);
    f = p.host->next();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->payload, bytesText(toHost));

    // Signals and events go to the other player as they were.
    const std::string hostToken = made.value("token", ""), guestToken = p.joined.value("token", "");
    p.host->sendJson({{"t", "signal"}, {"token", hostToken}, {"data", {{"sdp", "offer…"}, {"type", "offer"}}}});
    json s = expect(*p.guest, "signal");
    EXPECT_EQ(s["data"], json({{"sdp", "offer…"}, {"type", "offer"}}));
    EXPECT_FALSE(s.contains("token"));
    p.guest->sendJson({{"t", "event"}, {"token", guestToken}, {"data", {{"rematch", true}}}});
    EXPECT_EQ(expect(*p.host, "event")["data"], json({{"rematch", true}}));
    p.guest->sendJson({{"t", "ping"}, {"n", 42}});
    EXPECT_EQ(expect(*p.guest, "pong")["n"], 42);
    // A message in three frames is one message.
    const std::string ping = R"({"t": "ping", "n": 7})";
    p.guest->sendFrame(1, ping.substr(0, 5), false);
    p.guest->sendFrame(0, ping.substr(5, 5), false);
    p.guest->sendFrame(0, ping.substr(10), true);
    EXPECT_EQ(expect(*p.guest, "pong")["n"], 7);
    expectQuiet(*p.host);
}

TEST_F(ServerTest, WrongCodesGuessedIdsFullRoomsAndOtherVersionsAreRefused) {
    start(config());
    Pair p = pair();
    WsClient third(port_);
    third.sendJson(joinCode(p.created.value("code", "")));
    expectError(third, "full", "join");
    third.sendJson({{"t", "join"}, {"v", 1}, {"build", "1.0"}, {"id", p.created.value("id", "")}});
    expectError(third, "full", "join");
    third.sendJson({{"t", "join"}, {"v", 1}, {"build", "1.0"}, {"id", std::string(32, 'a')}});
    expectError(third, "not_found", "join");
    third.sendJson(joinCode("ZZZZZZ"));
    expectError(third, "not_found", "join");

    // The code is found in lower case too; another build or protocol version is not let in.
    WsClient host(port_), guest(port_);
    host.sendJson(createMsg("1.0"));
    const std::string code = expect(host, "created").value("code", "");
    std::string lowerCode = code;
    for (char& ch : lowerCode) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    guest.sendJson(joinCode(code, "1.1"));
    expectError(guest, "version", "join");
    guest.sendJson({{"t", "join"}, {"v", 2}, {"build", "1.0"}, {"code", code}});
    expectError(guest, "version", "join");
    guest.sendJson(joinCode(lowerCode, "1.0"));
    expect(guest, "joined");
    expect(host, "peer");
}

TEST_F(ServerTest, TokensWorkOnlyInTheirOwnRoomAndConnection) {
    start(config());
    Pair a = pair();
    Pair b = pair();
    const std::string tokenA = a.created.value("token", "");
    // Another room's token, on another room's connection: the same answer as a bad token.
    b.host->sendJson({{"t", "signal"}, {"token", tokenA}, {"data", json::object()}});
    expectError(*b.host, "not_found", "signal");
    b.host->sendJson({{"t", "leave"}, {"token", "00"}});
    expectError(*b.host, "not_found", "leave");
    // A room's real token from a connection that is not in it.
    WsClient stranger(port_);
    stranger.sendJson({{"t", "event"}, {"token", tokenA}, {"data", json::object()}});
    expectError(stranger, "not_found", "event");
    stranger.sendJson({{"t", "resume"}, {"id", a.created.value("id", "")}, {"token", b.created.value("token", "")}});
    expectError(stranger, "not_found", "resume");
    stranger.sendJson({{"t", "resume"}, {"id", std::string(32, '0')}, {"token", tokenA}});
    expectError(stranger, "not_found", "resume");
    // Binary from outside any room reaches nobody.
    stranger.sendBinary(wireMessage(1, 8));
    expectQuiet(*a.host);
    expectQuiet(*a.guest);
}

TEST_F(ServerTest, ADroppedPlayerComesBackWithinTheGraceAndNotAfter) {
    auto c = config();
    c.limits.graceSeconds = 0.6;
    start(c);
    Pair p = pair();
    const std::string id = p.created.value("id", ""), guestToken = p.joined.value("token", "");

    p.guest->drop();
    EXPECT_EQ(expect(*p.host, "peer").value("state", ""), "lost");
    WsClient back(port_);
    back.sendJson({{"t", "resume"}, {"id", id}, {"token", guestToken}});
    json r = expect(back, "resumed");
    EXPECT_EQ(r.value("role", ""), "guest");
    EXPECT_TRUE(r.contains("ice"));
    EXPECT_EQ(expect(back, "peer").value("state", ""), "joined");  // the other is there
    EXPECT_EQ(expect(*p.host, "peer").value("state", ""), "back");
    const auto m = wireMessage(1, 20);
    p.host->sendBinary(m);
    auto f = back.next();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->payload, bytesText(m));

    // Gone longer than the grace: the other is told, and the place is not held any more.
    back.drop();
    EXPECT_EQ(expect(*p.host, "peer").value("state", ""), "lost");
    EXPECT_EQ(expect(*p.host, "peer", 3000).value("state", ""), "left");
    WsClient late(port_);
    late.sendJson({{"t", "resume"}, {"id", id}, {"token", guestToken}});
    expectError(late, "expired", "resume");
}

TEST_F(ServerTest, ANewConnectionTakesOverItsPlaceFromAStaleOne) {
    start(config());
    Pair p = pair();
    WsClient again(port_);
    again.sendJson({{"t", "resume"}, {"id", p.created.value("id", "")}, {"token", p.created.value("token", "")}});
    expect(again, "resumed");
    EXPECT_EQ(expect(again, "peer").value("state", ""), "joined");
    EXPECT_TRUE(p.host->closedWithin(2000));
    p.guest->sendBinary(wireMessage(3, 4));
    auto f = again.next();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->opcode, 2);
    expectQuiet(*p.guest);  // the stale connection's close is no "lost"
}

// The loop's tick falls due while a stopped server closes its players' connections: the
// shutdown still ends cleanly, the players told.
TEST_F(ServerTest, AServerShutDownWhileItsTickIsDueEndsCleanly) {
    start(config());
    Pair p = pair();
    server_->stop();
    thread_.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));  // past the next tick
    server_.reset();
    EXPECT_TRUE(p.host->closedWithin(2000));
    EXPECT_TRUE(p.guest->closedWithin(2000));
}

TEST_F(ServerTest, UnjoinedRoomsExpireAndFinishedOnesEnd) {
    auto c = config();
    c.limits.roomExpirySeconds = 0.4;
    start(c);
    WsClient host(port_);
    host.sendJson(createMsg());
    const json made = expect(host, "created");
    expectError(host, "expired", "create");
    WsClient guest(port_);
    guest.sendJson(joinCode(made.value("code", "")));
    expectError(guest, "expired", "join");
    guest.sendJson({{"t", "join"}, {"v", 1}, {"build", "1.0"}, {"id", made.value("id", "")}});
    expectError(guest, "expired", "join");

    // Both leave: the room ends; its code is no longer found.
    Pair p = pair();
    p.guest->sendJson({{"t", "leave"}, {"token", p.joined.value("token", "")}});
    EXPECT_EQ(expect(*p.host, "peer").value("state", ""), "left");
    p.host->sendJson({{"t", "leave"}, {"token", p.created.value("token", "")}});
    WsClient third(port_);
    third.sendJson(joinCode(p.created.value("code", "")));
    expectError(third, "expired", "join");
    // A token of a left player does nothing any more.
    p.guest->sendJson({{"t", "signal"}, {"token", p.joined.value("token", "")}, {"data", json::object()}});
    expectError(*p.guest, "not_found", "signal");
}

}  // namespace
}  // namespace rk::test
