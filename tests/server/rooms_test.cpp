// The rooms' rules on a clock of the test's own: minutes of expiry and grace in no time,
// and what must stay bounded however many rooms and addresses come and go.
#include "rooms.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace rk::test {
namespace {

using nlohmann::json;
using server::ConnId;

struct Recorder : server::Outbox {
    std::map<ConnId, std::vector<json>> texts;
    std::map<ConnId, int> binaries;
    std::set<ConnId> closed;
    void sendText(ConnId to, std::string m) override { texts[to].push_back(json::parse(m)); }
    void sendBinary(ConnId to, std::span<const std::uint8_t>) override { ++binaries[to]; }
    void close(ConnId c) override { closed.insert(c); }
    json last(ConnId c) { return texts[c].empty() ? json() : texts[c].back(); }
};

class RoomsTest : public ::testing::Test {
protected:
    explicit RoomsTest(server::Limits limits = {}) : rooms_(limits, json::array(), out_) {}
    void say(ConnId c, const json& m, double atMs) { rooms_.text(c, m.dump(), atMs); }
    json create(ConnId c, double atMs) {
        rooms_.opened(c, "10.0.0." + std::to_string(c % 200), atMs);
        say(c, {{"t", "create"}, {"v", 1}, {"build", "b"}}, atMs);
        return out_.last(c);
    }
    json join(ConnId c, const std::string& code, double atMs) {
        rooms_.opened(c, "10.1.0." + std::to_string(c % 200), atMs);
        say(c, {{"t", "join"}, {"v", 1}, {"build", "b"}, {"code", code}}, atMs);
        return out_.last(c);
    }
    Recorder out_;
    server::Rooms rooms_;
};

TEST_F(RoomsTest, AnUnjoinedRoomLastsTenMinutes) {
    const json made = create(1, 0);
    rooms_.tick(599'900);
    EXPECT_EQ(join(2, made["code"], 599'950)["t"], "joined");
    const json other = create(3, 1000);
    rooms_.tick(600'999);
    EXPECT_EQ(rooms_.rooms(), 2u);
    rooms_.tick(601'000);
    EXPECT_EQ(rooms_.rooms(), 1u);  // the joined one stays
    EXPECT_EQ(out_.last(3)["reason"], "expired");
    EXPECT_EQ(join(4, other["code"], 601'001)["reason"], "expired");
}

TEST_F(RoomsTest, ADroppedPlayersPlaceIsHeldTwentySeconds) {
    const json made = create(1, 0);
    const json joined = join(2, made["code"], 10);
    rooms_.closed(2, 1000);
    EXPECT_EQ(out_.last(1)["state"], "lost");
    rooms_.tick(20'999);
    rooms_.opened(3, "10.1.0.9", 20'999);
    say(3, {{"t", "resume"}, {"id", made["id"]}, {"token", joined["token"]}}, 20'999);
    EXPECT_EQ(out_.texts[3].at(0)["t"], "resumed");
    EXPECT_EQ(out_.last(1)["state"], "back");

    rooms_.closed(3, 30'000);
    rooms_.tick(49'999);
    EXPECT_EQ(out_.last(1)["state"], "lost");
    rooms_.tick(50'000);
    EXPECT_EQ(out_.last(1)["state"], "left");
    rooms_.opened(4, "10.1.0.9", 50'001);
    say(4, {{"t", "resume"}, {"id", made["id"]}, {"token", joined["token"]}}, 50'001);
    EXPECT_EQ(out_.last(4)["reason"], "expired");
    // The host leaves too: the room is over, and gone from memory.
    say(1, {{"t", "leave"}, {"token", made["token"]}}, 50'002);
    EXPECT_EQ(rooms_.rooms(), 0u);
}

TEST_F(RoomsTest, AHostWhoDropsBeforeAnyoneJoinsCanResume) {
    const json made = create(1, 0);
    rooms_.closed(1, 100);
    // The friend arrives meanwhile and is told the host is away.
    const json joined = join(2, made["code"], 200);
    EXPECT_EQ(joined["t"], "peer");
    EXPECT_EQ(joined["state"], "lost");
    EXPECT_EQ(out_.texts[2].at(0)["t"], "joined");
    rooms_.opened(3, "10.0.0.1", 300);
    say(3, {{"t", "resume"}, {"id", made["id"]}, {"token", made["token"]}}, 300);
    EXPECT_EQ(out_.texts[3].at(0)["role"], "host");
    EXPECT_EQ(out_.texts[3].at(1)["state"], "joined");  // the host learns of the guest
    EXPECT_EQ(out_.last(2)["state"], "back");
}

TEST_F(RoomsTest, CodesNeverRepeatAmongLiveRooms) {
    std::set<std::string> codes;
    for (ConnId c = 1; c <= 400; ++c) {
        rooms_.opened(c, "10.2." + std::to_string(c), 0);
        say(c, {{"t", "create"}, {"v", 1}, {"build", "b"}}, 0);
        const std::string code = out_.last(c).value("code", "");
        ASSERT_EQ(code.size(), 6u);
        for (char ch : code) EXPECT_NE(server::Rooms::kCodeAlphabet.find(ch), std::string_view::npos) << code;
        EXPECT_TRUE(codes.insert(code).second) << code;
    }
}

TEST(RoomsRandomTest, ASourceThatRepeatsItselfGivesNoTwoRoomsOneCode) {
    Recorder out;
    // The worst random source: the same bytes every time.
    server::Rooms rooms({}, json::array(), out, [](std::span<std::uint8_t> b) {
        for (auto& x : b) x = 3;
    });
    rooms.opened(1, "a", 0);
    rooms.text(1, R"({"t":"create","v":1,"build":"b"})", 0);
    EXPECT_EQ(out.last(1)["t"], "created");
    rooms.opened(2, "b", 0);
    rooms.text(2, R"({"t":"create","v":1,"build":"b"})", 0);
    EXPECT_EQ(out.last(2)["reason"], "rate");
    EXPECT_EQ(rooms.rooms(), 1u);
}

class SmallRoomsTest : public RoomsTest {
protected:
    static server::Limits small() {
        server::Limits l;
        l.maxRooms = 10;
        l.tombstoneSeconds = 60;
        l.addressCreateBurst = 1e6;
        l.createBurst = 1e6;
        return l;
    }
    SmallRoomsTest() : RoomsTest(small()) {}
};

TEST_F(SmallRoomsTest, RoomsAddressesAndTheMemoryOfGoneRoomsStayBounded) {
    for (ConnId c = 1; c <= 200; ++c) {
        const json made = create(c, c);
        if (made.value("t", "") == "created") say(c, {{"t", "leave"}, {"token", made["token"]}}, c);
        rooms_.closed(c, c);
    }
    EXPECT_EQ(rooms_.rooms(), 0u);
    EXPECT_LE(rooms_.tombstones(), 10u);
    EXPECT_EQ(rooms_.connections(), 0u);
    for (ConnId c = 300; c < 320; ++c) create(c, 1000);
    EXPECT_EQ(rooms_.rooms(), 10u);
    EXPECT_EQ(out_.last(319)["reason"], "rate");  // no more than maxRooms at once
    for (ConnId c = 300; c < 320; ++c) rooms_.closed(c, 2000);
    rooms_.tick(2000 + 20'000);  // out of grace: every room ends
    rooms_.tick(2000 + 20'000 + 60'000 + 600'000);
    EXPECT_EQ(rooms_.rooms(), 0u);
    EXPECT_EQ(rooms_.tombstones(), 0u);
    EXPECT_EQ(rooms_.addresses(), 0u);
}

}  // namespace
}  // namespace rk::test

namespace rk::test {
namespace {

TEST_F(RoomsTest, AConnectionFarPastItsRateIsHungUpAndABurstIsNot) {
    rooms_.opened(1, "10.9.0.1", 0);
    rooms_.opened(2, "10.9.0.2", 0);
    // A burst twice the allowance: refused past it, still connected.
    for (int i = 0; i < 800; ++i) say(2, {{"t", "ping"}, {"n", i}}, 10);
    EXPECT_FALSE(out_.closed.count(2));
    // Four bursts' worth refused within a second: a flood, hung up.
    for (int i = 0; i < 2100; ++i) say(1, {{"t", "ping"}, {"n", i}}, 10 + i * 0.1);
    EXPECT_TRUE(out_.closed.count(1));
    EXPECT_EQ(rooms_.counters().floods, 1u);
    // Each second on its own: the allowance refills, no flood.
    for (int s = 1; s < 6; ++s)
        for (int i = 0; i < 600; ++i) say(2, {{"t", "ping"}, {"n", i}}, 1000.0 * s + i);
    EXPECT_FALSE(out_.closed.count(2));
}

}  // namespace
}  // namespace rk::test
