// What the server refuses: floods, oversized and malformed messages, pages of other sites.
#include <cstring>

#include "server_fixture.hpp"

namespace rk::test {
namespace {

using nlohmann::json;

TEST_F(ServerTest, MessageFloodsAndRoomMakingAreRateLimited) {
    auto c = config();
    c.limits.messagesPerSecond = 2;
    c.limits.messageBurst = 10;
    c.limits.createsPerMinute = 1;
    c.limits.createBurst = 3;
    start(c);
    WsClient flood(port_);
    for (int i = 0; i < 40; ++i) flood.sendJson({{"t", "ping"}, {"n", i}});
    int pongs = 0, rateErrors = 0;
    for (int i = 0; i < 60; ++i) {
        json m = flood.nextJson(300);
        if (m.is_null()) break;
        if (m.value("t", "") == "pong") ++pongs;
        if (m.value("t", "") == "error" && m.value("reason", "") == "rate") ++rateErrors;
    }
    EXPECT_GE(pongs, 10);
    EXPECT_LE(pongs, 12);      // the burst, and what refilled meanwhile
    EXPECT_EQ(rateErrors, 1);  // told once, not once a message

    WsClient maker(port_);
    for (int i = 0; i < 3; ++i) {
        maker.sendJson(createMsg());
        expect(maker, "created");
    }
    maker.sendJson(createMsg());
    expectError(maker, "rate", "create");
}

TEST_F(ServerTest, RoomMakingIsLimitedPerAddressAcrossConnections) {
    auto c = config();
    c.limits.addressCreatesPerMinute = 1;
    c.limits.addressCreateBurst = 2;
    start(c);
    WsClient a(port_), b(port_), d(port_);
    a.sendJson(createMsg());
    expect(a, "created");
    b.sendJson(createMsg());
    expect(b, "created");
    d.sendJson(createMsg());
    expectError(d, "rate", "create");
}

TEST_F(ServerTest, OversizedMessagesAreRefusedAndTheConnectionGoesOn) {
    auto c = config();
    c.limits.maxMessageBytes = 4096;
    c.limits.maxDataBytes = 1024;
    start(c);
    Pair p = pair();
    // One frame longer than the cap, a message of many frames longer than the cap.
    p.host->sendText(std::string(5000, ' '));
    expectError(*p.host, "too_big", "");
    for (int i = 0; i < 5; ++i) p.host->sendFrame(i == 0 ? 1 : 0, std::string(1000, ' '), i == 4);
    expectError(*p.host, "too_big", "");
    // A signal within the message cap whose data is over its own.
    p.host->sendJson(
        {{"t", "signal"}, {"token", p.created.value("token", "")}, {"data", {{"x", std::string(2000, 'x')}}}});
    expectError(*p.host, "too_big", "signal");
    // Binary over the per-frame message format's 512 bytes: not relayed.
    p.host->sendBinary(wireMessage(1, 600));
    expectQuiet(*p.guest);
    p.host->sendJson({{"t", "ping"}, {"n", 1}});
    expect(*p.host, "pong");

    // A frame that says it is a gigabyte is not waited for.
    WsClient liar(port_);
    liar.sendFrame(2, std::string(100, 'x'), true, std::uint64_t{1} << 30);
    EXPECT_TRUE(liar.closedWithin(2000));
    WsClient after(port_);
    after.sendJson({{"t", "ping"}, {"n", 2}});
    expect(after, "pong");
}

TEST_F(ServerTest, APlayerWhoDoesNotReadLosesTheOldestMessagesNotTheServersMemory) {
    auto c = config();
    c.limits.messagesPerSecond = c.limits.addressMessagesPerSecond = 1e6;
    c.limits.messageBurst = c.limits.addressMessageBurst = 1e6;
    c.limits.queueMessages = 64;
    start(c);
    Pair p = pair();
    // Far more than the socket buffers between hold, while the guest reads nothing.
    const int sent = 40000;
    for (int i = 0; i < sent; ++i) {
        auto m = wireMessage(1, 500);
        std::memcpy(m.data() + 4, &i, sizeof i);
        ASSERT_TRUE(p.host->sendBinary(m));
    }
    p.host->sendJson({{"t", "ping"}, {"n", 1}});
    expect(*p.host, "pong", 10000);  // every message before it has been handled
    EXPECT_GT(server_->queueDrops(), 0u);
    int received = 0, last = -1;
    for (int i = 0; i < sent; ++i) {
        auto f = p.guest->next(1000);
        if (!f) break;
        ++received;
        std::memcpy(&last, f->payload.data() + 4, sizeof last);
    }
    EXPECT_LT(received, sent);
    EXPECT_EQ(last, sent - 1);  // the newest came through
}

TEST_F(ServerTest, MalformedMessagesGetMalformed) {
    start(config());
    WsClient c(port_);
    const std::pair<std::string, std::string> cases[] = {
        {"not json", ""},
        {"[1, 2]", ""},
        {R"({"t": 5})", ""},
        {R"({"t": "dance"})", "dance"},
        {R"({"t": "create"})", "create"},
        {R"({"t": "create", "v": "1", "build": "1.0"})", "create"},
        {R"({"t": "create", "v": -1, "build": "1.0"})", "create"},
        {R"({"t": "create", "v": 1.5, "build": "1.0"})", "create"},
        {R"({"t": "join", "v": 1, "build": "1.0"})", "join"},
        {R"({"t": "join", "v": 1, "build": "1.0", "code": 123456})", "join"},
        {R"({"t": "resume", "id": "x"})", "resume"},
        {R"({"t": "signal", "token": "x", "data": "text"})", "signal"},
        {R"({"t": "event", "token": "x", "data": [1]})", "event"},
        {R"({"t": "leave"})", "leave"},
        {R"({"t": "ping", "n": "one"})", "ping"},
        {R"({"t": "create", "v": 1, "build": ")" + std::string(100, 'b') + "\"}", "create"},
        {std::string(100, '[') + std::string(100, ']'), ""},
        {R"({"t": "ping", "n": 1)", ""},
    };
    for (const auto& [text, of] : cases) {
        c.sendText(text);
        json m = c.nextJson();
        EXPECT_EQ(m.value("t", ""), "error") << text;
        EXPECT_EQ(m.value("reason", ""), "malformed") << text;
        EXPECT_EQ(m.value("of", "?"), of) << text;
    }
    // Text that is not UTF-8 ends that connection (the WebSocket rule), not the server.
    WsClient bad(port_);
    bad.sendText("{\"t\": \"ping\", \"n\": \xff\xfe}");
    EXPECT_TRUE(bad.closedWithin(2000));
    c.sendJson({{"t", "ping"}, {"n", 3}});
    expect(c, "pong");
}

TEST_F(ServerTest, PagesOfOtherSitesAndOtherPathsCannotOpenTheSocket) {
    auto c = config();
    start(c);
    const std::string self = "http://127.0.0.1:" + std::to_string(port_);
    EXPECT_TRUE(WsClient(port_, "/ws", self).open());
    EXPECT_TRUE(WsClient(port_, "/ws").open());  // the desktop game sends no origin
    EXPECT_FALSE(WsClient(port_, "/ws", "https://evil.example").open());
    EXPECT_FALSE(WsClient(port_, "/ws", "http://127.0.0.1:1").open());
    EXPECT_FALSE(WsClient(port_, "/ws", "null").open());
    EXPECT_FALSE(WsClient(port_, "/other").open());
}

TEST_F(ServerTest, AllowedOriginsComeFromTheSettings) {
    auto c = config();
    c.origins = {"https://play.example.org"};
    start(c);
    EXPECT_TRUE(WsClient(port_, "/ws", "https://play.example.org").open());
    EXPECT_FALSE(WsClient(port_, "/ws", "http://127.0.0.1:" + std::to_string(port_)).open());
}

TEST_F(ServerTest, ConnectionsInNoRoomThatSayNothingAreClosed) {
    auto c = config();
    c.limits.idleSeconds = 0.3;
    start(c);
    WsClient idle(port_);
    Pair p = pair();
    EXPECT_TRUE(idle.closedWithin(3000));
    p.host->sendJson({{"t", "ping"}, {"n", 1}});
    expect(*p.host, "pong");  // players in a room stay
}

TEST_F(ServerTest, APlayerWhoAnswersNoPingsIsHungUp) {
    auto c = config();
    c.limits.pingSeconds = 1;
    start(c);
    Pair p = pair();
    // The guest's socket stays open but reads nothing, so never answers a ping; the host's
    // client answers them as a browser does.
    EXPECT_EQ(expect(*p.host, "peer", 6000).value("state", ""), "lost");
    p.host->sendJson({{"t", "ping"}, {"n", 1}});
    expect(*p.host, "pong");
}

TEST_F(ServerTest, OneAddressHoldsOnlySoManyConnections) {
    auto c = config();
    c.limits.connectionsPerAddress = 3;
    start(c);
    WsClient a(port_), b(port_), d(port_), e(port_);
    EXPECT_TRUE(e.closedWithin(2000));
    a.sendJson({{"t", "ping"}, {"n", 1}});
    expect(a, "pong");
}

TEST_F(ServerTest, BehindAProxyEachPlayerIsCountedByTheForwardedAddress) {
    auto c = config();
    c.limits.connectionsPerAddress = 1;
    c.trustProxy = true;
    start(c);
    WsClient a(port_, "/ws", "", "X-Forwarded-For: 203.0.113.9, 198.51.100.1");
    WsClient b(port_, "/ws", "", "X-Forwarded-For: 198.51.100.2");
    WsClient again(port_, "/ws", "", "X-Forwarded-For: 198.51.100.2");
    EXPECT_TRUE(again.closedWithin(2000));
    for (WsClient* each : {&a, &b}) {
        each->sendJson({{"t", "ping"}, {"n", 1}});
        expect(*each, "pong");
    }
}

TEST_F(ServerTest, HalfOpenAndSilentConnectionsAreClosedWhileAMatchGoesOn) {
    auto c = config();
    c.limits.handshakeSeconds = 1;
    c.limits.pingSeconds = 1;
    start(c);
    Pair p = pair();
    // Connections that never finish: TCP alone, half a request, a handshake without its end.
    std::vector<Socket> stuck;
    for (const char* said : {"", "", "", "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\n",
                             "GET /ws HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                             "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"}) {
        stuck.emplace_back(port_);
        ASSERT_TRUE(stuck.back().ok() && stuck.back().send(said));
    }
    // A player seated in a room of its own who goes silent: reads nothing, answers no ping.
    WsClient silent(port_);
    silent.sendJson(createMsg());
    expect(silent, "created");

    // The honest pair plays on meanwhile (bounded in frames and time): every frame arrives.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(3500);
    int frames = 0;
    while (std::chrono::steady_clock::now() < until && frames < 300) {
        const auto hostFrame = wireMessage(1, 36, 1), guestFrame = wireMessage(1, 36, 2);
        ASSERT_TRUE(p.host->sendBinary(hostFrame) && p.guest->sendBinary(guestFrame));
        auto atGuest = p.guest->next(1000), atHost = p.host->next(1000);
        ASSERT_TRUE(atGuest && atHost) << "frame " << frames;
        ASSERT_EQ(atGuest->payload, bytesText(hostFrame)) << "frame " << frames;
        ASSERT_EQ(atHost->payload, bytesText(guestFrame)) << "frame " << frames;
        ++frames;
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    for (std::size_t i = 0; i < stuck.size(); ++i) {
        EXPECT_FALSE(stuck[i].fill(std::size_t{1} << 20, 1000)) << "connection " << i;
        EXPECT_TRUE(stuck[i].eof()) << "connection " << i << " still open";
    }
    EXPECT_TRUE(silent.closedWithin(1000));
}

}  // namespace
}  // namespace rk::test
