// The room client against a stand-in server over in-memory links: requests and their
// answers, the other player's comings and goings, a dropped connection and its return.
#include <gtest/gtest.h>

#include <algorithm>

#include "net/wire.hpp"
#include "support/fake_room_server.hpp"

namespace rk::net {
namespace {

constexpr double kFrameMs = 1000.0 / 60;

// Holds both clients, the server and a simulated clock that moves only in run() or where a test
// steps now itself. server must stay declared above host and guest: members are initialised in
// that order, and counted() uses the server while the clients are being built.
struct Rooms : ::testing::Test {
    test::FakeRoomServer server;
    int connects = 0;
    // Counts before calling the real connector, so failed tries count too, and those of host and
    // guest add up in the one number.
    RoomClient::Connect counted() {
        return [this, inner = server.connector()] {
            ++connects;
            return inner();
        };
    }
    RoomClient host{counted(), "1.0"};
    RoomClient guest{counted(), "1.0"};
    double now = 0;

    // The server is pumped after both clients, so its answer to something sent in one frame can be
    // read in the next frame at the earliest. That is why the tests run a few frames after each
    // request.
    void run(int frames) {
        for (int i = 0; i < frames; ++i) {
            host.update(now);
            guest.update(now);
            server.pump(now);
            now += kFrameMs;
        }
    }
    // The cast rounds down and the extra frame makes up for it: 1500 ms is 90 frames, run as 91.
    void runFor(double ms) { run(static_cast<int>(ms / kFrameMs) + 1); }
    // The guest can join only once the host is in its room and has a code. The host connects
    // first, so the server's drop() and tell() know it as 0 and the guest as 1.
    void meet() {
        host.create();
        run(3);
        ASSERT_TRUE(host.inRoom());
        guest.joinByCode(host.code());
        run(3);
        ASSERT_TRUE(guest.inRoom());
    }
    static std::vector<std::uint8_t> bytes(std::initializer_list<std::uint8_t> b) { return b; }
};

TEST_F(Rooms, HostAndGuestMeetByTheTypedCodeAndCarryMessagesBothWays) {
    host.create();
    run(3);
    ASSERT_TRUE(host.inRoom());
    EXPECT_EQ(host.role(), Role::Host);
    EXPECT_EQ(host.code(), "K7M2QX");
    EXPECT_EQ(host.id(), server.id);
    EXPECT_EQ(host.peer(), PeerState::Absent);
    EXPECT_EQ(server.received.at(0)["t"], "create");
    EXPECT_EQ(server.received.at(0)["v"], wire::kVersion);
    EXPECT_EQ(server.received.at(0)["build"], "1.0");

    guest.joinByCode("k7m 2qx");  // as typed: small letters and a space
    run(3);
    ASSERT_TRUE(guest.inRoom());
    const auto join = std::find_if(server.received.begin(), server.received.end(),
                                   [](const nlohmann::json& j) { return j["t"] == "join"; });
    ASSERT_NE(join, server.received.end());
    // The server's record shows that the client tidied the typed code before sending it.
    EXPECT_EQ((*join)["code"], "K7M2QX");
    EXPECT_EQ(guest.role(), Role::Guest);
    EXPECT_EQ(guest.peer(), PeerState::Present);
    EXPECT_EQ(host.peer(), PeerState::Present);
    EXPECT_EQ(host.error(), RoomError::None);

    // The messages differ only in their last byte, 1 to 3, so the check on back() below proves the
    // order as well as the number.
    for (std::uint8_t n = 1; n <= 3; ++n) host.sendBinary(bytes({0x52, 0x4B, 1, 1, n}));
    guest.sendBinary(bytes({0x52, 0x4B, 1, 2, 9}));
    guest.sendEvent({{"rematch", true}, {"after", 2.5}, {"who", "guest"}});
    guest.sendEvent({});  // says nothing: not sent
    run(2);
    const auto toGuest = guest.takeBinary();
    ASSERT_EQ(toGuest.size(), 3u);
    for (int n = 0; n < 3; ++n) EXPECT_EQ(static_cast<int>(toGuest[n].back()), n + 1);
    ASSERT_EQ(host.takeBinary().size(), 1u);
    EXPECT_TRUE(host.takeBinary().empty());  // taken once
    const auto events = host.takeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (engine::Params{{"rematch", true}, {"after", 2.5}, {"who", "guest"}}));
    const auto event = std::find_if(server.received.begin(), server.received.end(),
                                    [](const nlohmann::json& j) { return j["t"] == "event"; });
    ASSERT_NE(event, server.received.end());
    EXPECT_EQ((*event)["token"], "guest-token");
    EXPECT_EQ((*event)["data"], (nlohmann::json{{"rematch", true}, {"after", 2.5}, {"who", "guest"}}));
    EXPECT_EQ(std::count_if(server.received.begin(), server.received.end(),
                            [](const nlohmann::json& j) { return j["t"] == "event"; }),
              1);
}

TEST_F(Rooms, AJoinByTheInviteLinksIdFindsTheRoom) {
    host.create();
    run(3);
    guest.joinById(server.id);
    run(3);
    EXPECT_TRUE(guest.inRoom());
    // The guest was given only the id, so it must have learnt the code from the server.
    EXPECT_EQ(guest.code(), "K7M2QX");
}

TEST_F(Rooms, EachRefusalIsToldAsItsOwnError) {
    struct Case {
        const char* reason;
        RoomError error;
    };
    // The last reason is one the client does not know; it must still end the join, as Malformed.
    // Neighbouring cases expect different errors, so one left over from the case before would be
    // noticed.
    const Case cases[] = {{"not_found", RoomError::NotFound}, {"expired", RoomError::Expired},
                          {"full", RoomError::Full},          {"version", RoomError::Version},
                          {"rate", RoomError::Rate},          {"something new", RoomError::Malformed}};
    for (const Case& c : cases) {
        server.refuse = c.reason;
        guest.joinByCode("K7M2QX");
        run(3);
        EXPECT_FALSE(guest.inRoom()) << c.reason;
        EXPECT_EQ(guest.error(), c.error) << c.reason;
        EXPECT_FALSE(guest.connected()) << c.reason;
    }
}

TEST_F(Rooms, AWaitingHostsRoomThatExpiresUnjoinedEndsAsExpired) {
    host.create();
    run(3);
    ASSERT_TRUE(host.inRoom());
    // This error comes after the create has already succeeded, so the client must heed it while in
    // the room and not only while it waits for an answer.
    server.tell(0, {{"t", "error"}, {"reason", "expired"}, {"of", "create"}});
    run(2);
    EXPECT_FALSE(host.inRoom());
    EXPECT_EQ(host.error(), RoomError::Expired);
}

TEST_F(Rooms, AWrongCodeAThirdPlayerAndAnotherBuildAreRefused) {
    host.create();
    run(3);
    guest.joinByCode("ZZZZZZ");
    run(3);
    EXPECT_EQ(guest.error(), RoomError::NotFound);
    server.build = "1.0";
    RoomClient other(server.connector(), "0.9");
    other.joinByCode("K7M2QX");
    // run() drives only host and guest, so this extra client is stepped by hand on the same clock.
    for (int i = 0; i < 3; ++i, now += kFrameMs) other.update(now), server.pump(now);
    EXPECT_EQ(other.error(), RoomError::Version);
    // Neither refusal above may use up the guest's place. Only after this join is the room full
    // for the third player.
    guest.joinByCode("K7M2QX");
    run(3);
    ASSERT_TRUE(guest.inRoom());
    RoomClient third(server.connector(), "1.0");
    third.joinByCode("K7M2QX");
    for (int i = 0; i < 3; ++i, now += kFrameMs) third.update(now), server.pump(now);
    EXPECT_EQ(third.error(), RoomError::Full);
    EXPECT_FALSE(third.inRoom());
}

TEST_F(Rooms, AServerOutOfReachOrSilentIsUnreachableInBoundedTime) {
    server.reachable = false;
    host.create();
    run(1);
    EXPECT_EQ(host.error(), RoomError::Unreachable);
    server.reachable = true;
    server.answer = false;
    // A new create after a failure starts afresh: the Unreachable from the first try must be gone
    // while this one waits.
    host.create();
    // Together with the next wait this brackets the client's patience: it must last 7 s and be
    // over by about 8.5 s.
    runFor(7000);
    EXPECT_EQ(host.error(), RoomError::None);  // still waiting
    runFor(1500);
    EXPECT_EQ(host.error(), RoomError::Unreachable);
    EXPECT_FALSE(host.inRoom());
}

TEST_F(Rooms, ADroppedConnectionComesBackWithinTheGraceAndCarriesOn) {
    meet();
    // Long enough for a ping to be answered, as there may be no round trip to read before that.
    runFor(1500);
    ASSERT_TRUE(host.rttMs().has_value());
    EXPECT_LE(*host.rttMs(), 2 * kFrameMs);
    const int before = connects;
    // Set before the drop, so that a quick first retry cannot succeed and hide the lost state.
    server.reachable = false;
    server.drop(0);
    run(2);
    EXPECT_TRUE(host.inRoom());  // still, during the grace
    EXPECT_FALSE(host.connected());
    EXPECT_GT(host.lostSinceMs(), 0);
    EXPECT_EQ(guest.peer(), PeerState::Lost);
    EXPECT_GT(guest.lostSinceMs(), 0);
    runFor(5000);
    server.reachable = true;
    // The server was away for about 5 s; by now the tries may be spaced out, but one must fall
    // within these 3.5 s.
    runFor(3500);  // the next try
    EXPECT_TRUE(host.connected());
    EXPECT_EQ(host.role(), Role::Host);
    EXPECT_EQ(host.lostSinceMs(), 0);
    EXPECT_EQ(guest.peer(), PeerState::Present);
    EXPECT_EQ(guest.lostSinceMs(), 0);
    EXPECT_EQ(server.received.back()["t"], "ping");
    bool resumed = false;
    // The client must come back with the token and id it was given, not by a new create. With
    // several resumes on record, the last one decides.
    for (const auto& j : server.received)
        if (j["t"] == "resume") resumed = j["token"] == "host-token" && j["id"] == server.id;
    EXPECT_TRUE(resumed);
    EXPECT_GT(connects, before);
    host.sendBinary(bytes({0x52, 0x4B, 1, 1, 7}));
    run(2);
    EXPECT_EQ(guest.takeBinary().size(), 1u);
}

TEST_F(Rooms, NoReturnWithinTheGraceEndsTheRoomAfterBoundedTries) {
    meet();
    server.reachable = false;
    const int before = connects;
    server.drop(1);
    runFor(19000);
    EXPECT_TRUE(guest.inRoom());
    // The guest was still in the room after 19 s and must be out by about 20.5 s, so the grace
    // ends between the two.
    runFor(1500);
    EXPECT_FALSE(guest.inRoom());
    EXPECT_EQ(guest.error(), RoomError::Unreachable);
    EXPECT_EQ(host.peer(), PeerState::Left);
    // These waits are over 1200 frames, so a client that tried again on each update would go far
    // past 12.
    EXPECT_LE(connects - before, 12);
    const int after = connects;
    runFor(5000);
    EXPECT_EQ(connects, after);  // no more tries once out
}

TEST_F(Rooms, LeavingTellsTheOtherAndNeverReconnects) {
    meet();
    const int before = connects;
    guest.leave();
    run(3);
    EXPECT_FALSE(guest.inRoom());
    EXPECT_EQ(host.peer(), PeerState::Left);
    runFor(3000);
    // Three seconds without a new connection show that a wanted leave is not treated as a drop.
    EXPECT_EQ(connects, before);
    EXPECT_EQ(guest.error(), RoomError::None);
}

TEST_F(Rooms, WhateverTheServerSaysNothingBreaks) {
    meet();
    const char* junk[] = {"",
                          "{",
                          "[]",
                          "42",
                          R"({"t":5})",
                          R"({"t":"pong","n":"x"})",
                          R"({"t":"pong","n":99})",
                          R"({"t":"peer","state":7})",
                          R"({"t":"event","data":"x"})",
                          R"({"t":"created","code":1})",
                          R"({"t":"error"})",
                          R"({"t":"resumed","role":"host"})"};
    // The first two texts are not valid JSON. Parsing with exceptions off returns a discarded
    // value for them, and they are then wrapped as JSON strings, so that the client still gets
    // them.
    for (const char* j : junk)
        server.tell(1, nlohmann::json::parse(j, nullptr, false).is_discarded()
                           ? nlohmann::json(j)  // sent as a bare string
                           : nlohmann::json::parse(j));
    run(3);
    EXPECT_TRUE(guest.inRoom());
    // The stray resumed message named the host's role and the created one carried a number as its
    // code; neither may change what the guest already holds.
    EXPECT_EQ(guest.role(), Role::Guest);
    EXPECT_EQ(guest.code(), "K7M2QX");
    EXPECT_TRUE(guest.takeEvents().empty());
}

}  // namespace
}  // namespace rk::net
