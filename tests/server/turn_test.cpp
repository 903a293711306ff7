// TURN credentials in coturn's use-auth-secret scheme: the HMAC against vectors worked out
// apart from this code, and the credentials a seated player gets taken by a real coturn
// (Debian's turnserver on 127.0.0.1, asked by its own turnutils_uclient).
#include "turn.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "free_port.hpp"
#include "rooms.hpp"

namespace rk::test {
namespace {

using nlohmann::json;

TEST(Turn, PasswordIsTheBase64OfHmacSha1OfTheUserName) {
    // RFC 2202's second HMAC-SHA1 case, and one of ours, both from Python's hmac module.
    EXPECT_EQ(server::turnPassword("Jefe", "what do ya want for nothing?"), "7/ogkrQdA2RRlHpI4FJavBTpdNk=");
    // The user name has the shape the rooms give out: expiry in unix seconds, a colon, then a part
    // of its own.
    EXPECT_EQ(server::turnPassword("rinkora-test-secret", "1700000000:ab12cd34"), "h1Px1MKOTyPWFH0+7KjMeweoXFN=");
    // The lengths run from 0 to 5 to meet each remainder by three: one byte left over ends in two
    // padding signs ("f"), two bytes in one ("fo"), none in no padding ("foo").
    const std::pair<const char*, const char*> b64[] = {{"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
                                                       {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}};
    for (auto [in, out] : b64) EXPECT_EQ(server::base64(in), out) << in;
}

// Keeps the texts for all connections in one list in the order sent, without the recipient, so the
// tests pick a message by its position.
struct Sink : server::Outbox {
    std::vector<json> texts;
    void sendText(server::ConnId, std::string m) override { texts.push_back(json::parse(m)); }
    void sendBinary(server::ConnId, std::span<const std::uint8_t>) override {}
    void close(server::ConnId) override {}
};

// The seated answer's TURN entry, made by the rooms at unix time `now`.
json turnEntry(std::int64_t now, const std::string& secret, json stun = json::array()) {
    // The sink is declared before the rooms that send into it, so it is destroyed after them.
    Sink sink;
    server::Rooms rooms({}, std::move(stun), sink);
    server::Turn turn;
    turn.urls = {"turn:127.0.0.1:3478?transport=udp"};
    turn.secret = secret;
    turn.ttlSeconds = 600;
    // The clock is passed in, which lets the caller get a credential as it would have been made at
    // another time. It is separate from the 0 given to opened and text below.
    rooms.setTurn(turn, [now] { return now; });
    rooms.opened(1, "a", 0);
    rooms.text(1, R"({"t":"create","v":1,"build":"b"})", 0);
    // The TURN entry comes after the STUN ones, so back() finds it with or without them. It is
    // returned as a copy, since the sink ends with this function.
    const json& ice = sink.texts.at(0).at("ice");
    return ice.back();
}

TEST(Turn, EachSeatedPlayerGetsACredentialThatExpiresAndNeverTheSecret) {
    const json stun = json::array({{{"urls", json::array({"stun:127.0.0.1:3478"})}}});
    Sink sink;
    server::Rooms rooms({}, stun, sink);
    server::Turn turn{{"turn:127.0.0.1:3478?transport=udp"}, "s3cret-not-to-be-seen", 600};
    // A fixed time makes the expiry exact: 1800000000 plus a ttl of 600 gives the 1800000600
    // looked for below.
    rooms.setTurn(turn, [] { return std::int64_t{1'800'000'000}; });
    rooms.opened(1, "a", 0);
    rooms.opened(2, "b", 0);
    rooms.text(1, R"({"t":"create","v":1,"build":"b"})", 0);
    rooms.text(2, json{{"t", "join"}, {"v", 1}, {"build", "b"}, {"code", sink.texts[0]["code"]}}.dump(), 0);
    ASSERT_EQ(sink.texts.size(), 3u);  // created, joined, peer
    std::set<std::string> users;
    // Only the first two messages, created and joined, seat a player and carry "ice"; the third is
    // the host's peer notice.
    for (int i : {0, 1}) {
        const json& ice = sink.texts[i]["ice"];
        ASSERT_EQ(ice.size(), 2u) << ice.dump();
        EXPECT_EQ(ice[0], stun[0]);
        const std::string user = ice[1]["username"];
        EXPECT_EQ(user.substr(0, user.find(':')), "1800000600");  // now + ttl
        // The password is worked out again from the user name that was sent, so the two must
        // belong together.
        EXPECT_EQ(ice[1]["credential"], server::turnPassword(turn.secret, user));
        users.insert(user);
    }
    EXPECT_EQ(users.size(), 2u);  // told apart in coturn's logs
    // The search covers the whole text of every message, so the secret would be found under any
    // key.
    for (const json& m : sink.texts) EXPECT_EQ(m.dump().find(turn.secret), std::string::npos);
}

int run(const std::string& cmd) {
    const int st = std::system(cmd.c_str());
    // A shell that did not exit normally gives -1, which no real exit status (0 to 255) can equal.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

TEST(Turn, ARealCoturnAllocatesWithTheCredentialAndRefusesATamperedOne) {
    ASSERT_EQ(run("command -v turnserver >/dev/null && command -v turnutils_uclient >/dev/null"), 0)
        << "coturn is missing (scripts/install-deps.sh installs it)";
    char tmpl[] = "/tmp/rk-turn-test-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    const std::string secret = "rinkora-test-secret-" + std::to_string(::getpid());
    int port = 0;
    // Takes the first free UDP port below 65000, in at most 20 tries; port stays 0 if none was
    // found, and the next check ends the test.
    for (int i = 0; i < 20 && port == 0; ++i) {
        const int p = rk::server::freeLoopbackPort(SOCK_DGRAM);
        if (p > 0 && p < 65000) port = p;
    }
    ASSERT_GT(port, 0);
    std::mt19937 rng(static_cast<unsigned>(::getpid()));
    // The low end falls in 40000 to 59999. With 45000 the relay ports are 45000 to 45040, and the
    // peer port used further down is 45041, just outside them.
    const int relayLow = 40000 + static_cast<int>(rng() % 20000);
    // The temporary stream is closed at the end of this statement, so the whole configuration is
    // on disk before the child starts.
    std::ofstream(dir + "/turn.conf") << "listening-ip=127.0.0.1\nrelay-ip=127.0.0.1\nlistening-port=" << port
                                      << "\nmin-port=" << relayLow << "\nmax-port=" << relayLow + 40
                                      << "\nuse-auth-secret\nstatic-auth-secret=" << secret
                                      << "\nrealm=rinkora.test\nfingerprint\nno-tls\nno-dtls\nno-cli\n"
                                         "allow-loopback-peers\nno-multicast-peers\nlog-file=stdout\nsimple-log\n"
                                         "pidfile="
                                      << dir << "/turn.pid\n";
    const pid_t server = ::fork();
    // The child does nothing but redirect its output and become turnserver. If that fails, _exit
    // ends it at once, without running the rest of the test or the parent's exit handlers a second
    // time.
    if (server == 0) {
        ::freopen((dir + "/turn.log").c_str(), "w", stdout);
        ::freopen((dir + "/turn.err").c_str(), "w", stderr);
        ::execlp("turnserver", "turnserver", "-c", (dir + "/turn.conf").c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Up when its port answers: turnutils_stunclient's binding request. A loaded machine can
    // take many seconds to start it, so the wait is bounded by time, and ends early if it died.
    bool up = false;
    bool exited = false;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!up && !exited && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        up = run("timeout 2 turnutils_stunclient -p " + std::to_string(port) + " 127.0.0.1 >/dev/null 2>&1") == 0;
        int status = 0;
        // With WNOHANG, waitpid returns the pid only once the child has ended, and 0 while it
        // runs. That call also reaps the child, so its pid must not be used afterwards; exited
        // remembers this for the cleanup.
        exited = !up && ::waitpid(server, &status, WNOHANG) == server;
    }
    // EXPECT and not ASSERT: the test has to go on to the end, where the child is stopped and the
    // folder removed.
    EXPECT_TRUE(up) << "coturn did not start" << (exited ? " (it exited; see " + dir + "/turn.err)" : " within 30 s");
    if (up) {
        // The real time is needed here, as coturn judges the expiry by its own clock.
        const json entry = turnEntry(static_cast<std::int64_t>(std::time(nullptr)), secret);
        const std::string user = entry["username"], pass = entry["credential"];
        const auto uclient = [&](const std::string& password) {
            // One allocation, one message relayed through it to a peer port on 127.0.0.1.
            return run("timeout 15 turnutils_uclient -p " + std::to_string(port) + " -u '" + user + "' -w '" +
                       password + "' -n 1 -m 1 -l 100 -e 127.0.0.1 -r " + std::to_string(relayLow + 41) +
                       " -y 127.0.0.1 > " + dir + "/uclient.log 2>&1");
        };
        EXPECT_EQ(uclient(pass), 0) << "coturn refused the server's credential";
        std::string tampered = pass;
        // Changing one letter for another of the base64 alphabet keeps the length and form, so
        // only the value is wrong. An 'A' becomes 'B' and anything else 'A', so the password
        // differs in either case.
        tampered[0] = tampered[0] == 'A' ? 'B' : 'A';
        EXPECT_NE(uclient(tampered), 0) << "coturn took a tampered credential";
        // An expired one (made an hour ago, for 10 minutes).
        const json old = turnEntry(static_cast<std::int64_t>(std::time(nullptr)) - 3600, secret);
        // Made 3600 seconds ago for 600, it ran out 3000 seconds ago. Its password still matches
        // its user name, so the expiry is what is being tested.
        EXPECT_NE(run("timeout 15 turnutils_uclient -p " + std::to_string(port) + " -u '" +
                      old["username"].get<std::string>() + "' -w '" + old["credential"].get<std::string>() +
                      "' -n 1 -m 1 -l 100 -e 127.0.0.1 -y 127.0.0.1 >/dev/null 2>&1"),
                  0)
            << "coturn took an expired credential";
    }
    // A child already reaped in the loop is left alone. Otherwise the wait after SIGTERM makes
    // sure it has ended before its folder goes.
    if (!exited) {
        ::kill(server, SIGTERM);
        ::waitpid(server, nullptr, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace rk::test
