// Several rinkora-server processes sharing one room directory in Redis: a real redis-server
// and two servers on 127.0.0.1 (ports of their own), a room made on one and joined on the
// other, a match relayed across them, one killed mid-match and the match finished through
// the other; and the limits counted over both.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "free_port.hpp"
#include "server_fixture.hpp"

namespace rk::test {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

struct Child {
    pid_t pid = -1;
    int port = 0;
    void kill(int sig = SIGKILL) {
        if (pid > 0) {
            ::kill(pid, sig);
            ::waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }
};

// argv[0] .. ; the first line of its output that names 127.0.0.1:PORT gives the port.
Child spawn(const std::vector<std::string>& args, const std::string& portAfter) {
    Child ch;
    int out[2];
    if (::pipe(out) != 0) return ch;
    ch.pid = ::fork();
    if (ch.pid == 0) {
        // Read until its port is said; afterwards (or when nothing is awaited) its output goes nowhere.
        if (portAfter.empty()) ::close(out[1]), out[1] = ::open("/dev/null", O_WRONLY);
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buf[512];
    pollfd pf{out[0], POLLIN, 0};
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < until && text.find(portAfter) == std::string::npos) {
        if (::poll(&pf, 1, 200) <= 0) continue;
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    if (const auto at = text.find(portAfter); at != std::string::npos)
        ch.port = std::atoi(text.c_str() + at + portAfter.size());
    return ch;
}

class Processes : public ::testing::Test {
protected:
    Processes() {
        char tmpl[] = "/tmp/rk-processes-XXXXXX";
        dir_ = ::mkdtemp(tmpl);
        std::filesystem::create_directories(dir_ + "/web");
    }
    ~Processes() override {
        for (Child* c : {&a_, &b_}) c->kill(SIGTERM);
        redis_.kill(SIGTERM);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    void startRedis() {
        const int port = rk::server::freeLoopbackPort();
        redis_ = spawn({"redis-server", "--port", std::to_string(port), "--bind", "127.0.0.1", "--save", "",
                        "--appendonly", "no", "--loglevel", "warning"},
                       "");
        redis_.port = port;
        // Up when it answers.
        for (int i = 0; i < 100; ++i) {
            Socket s(port);
            if (s.ok() && s.send("PING\r\n") && s.fill(7, 200)) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        FAIL() << "redis-server did not start (scripts/install-deps.sh installs it)";
    }
    Child server(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {
            RK_SERVER, "--web", dir_ + "/web", "--port", "0", "--redis", "127.0.0.1:" + std::to_string(redis_.port)};
        args.insert(args.end(), extra.begin(), extra.end());
        Child c = spawn(args, "127.0.0.1:");
        EXPECT_GT(c.port, 0) << "rinkora-server did not start";
        return c;
    }
    static json expect(WsClient& c, const std::string& t, int timeoutMs = 3000) {
        json m = c.nextJson(timeoutMs);
        EXPECT_TRUE(m.is_object() && m.value("t", "") == t) << "wanted " << t << ", got " << m.dump();
        return m.is_object() ? m : json::object();
    }
    static json createMsg() { return {{"t", "create"}, {"v", 1}, {"build", "1.0"}}; }
    static json joinCode(const std::string& code) {
        return {{"t", "join"}, {"v", 1}, {"build", "1.0"}, {"code", code}};
    }
    // A frame of the match: the sender's side and number, as a per-frame message would carry.
    static std::vector<std::uint8_t> frame(std::uint8_t side, std::uint16_t n) {
        auto m = wireMessage(1, 36, side);
        m[4] = static_cast<std::uint8_t>(n & 0xff);
        m[5] = static_cast<std::uint8_t>(n >> 8);
        return m;
    }
    // Both ways, frames first..last: each arrives, in order, byte for byte.
    static void play(WsClient& host, WsClient& guest, int first, int last) {
        for (int n = first; n <= last; ++n) {
            ASSERT_TRUE(host.sendBinary(frame(1, static_cast<std::uint16_t>(n))));
            ASSERT_TRUE(guest.sendBinary(frame(2, static_cast<std::uint16_t>(n))));
            auto atGuest = guest.next(2000), atHost = host.next(2000);
            ASSERT_TRUE(atGuest && atHost) << "frame " << n;
            EXPECT_EQ(atGuest->payload, bytesText(frame(1, static_cast<std::uint16_t>(n))));
            EXPECT_EQ(atHost->payload, bytesText(frame(2, static_cast<std::uint16_t>(n))));
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
    }
    std::string dir_;
    Child redis_, a_, b_;
};

TEST_F(Processes, AMatchGoesOnThroughTheOtherProcessWhenOneDies) {
    startRedis();
    a_ = server();
    b_ = server();
    ASSERT_TRUE(a_.port > 0 && b_.port > 0 && a_.port != b_.port);

    WsClient host(a_.port), guest(b_.port);
    ASSERT_TRUE(host.open() && guest.open());
    host.sendJson(createMsg());
    const json made = expect(host, "created");
    guest.sendJson(joinCode(made.value("code", "")));
    const json joined = expect(guest, "joined");
    EXPECT_EQ(joined.value("id", ""), made.value("id", ""));
    EXPECT_EQ(expect(host, "peer").value("state", ""), "joined");
    // A third, on either process: full.
    for (int port : {a_.port, b_.port}) {
        WsClient third(port);
        ASSERT_TRUE(third.open());
        third.sendJson(joinCode(made.value("code", "")));
        EXPECT_EQ(expect(third, "error").value("reason", ""), "full");
    }
    // Signalling across, and the first half of the match relayed.
    host.sendJson({{"t", "signal"}, {"token", made["token"]}, {"data", {{"sdp", "offer"}}}});
    EXPECT_EQ(expect(guest, "signal")["data"]["sdp"], "offer");
    play(host, guest, 0, 59);

    // The guest's process dies mid-match: the host's process sees it gone (its heartbeat
    // lapses), the guest comes back through the host's process and the match goes on.
    b_.kill(SIGKILL);
    EXPECT_TRUE(guest.closedWithin(2000));
    EXPECT_EQ(expect(host, "peer", 6000).value("state", ""), "lost");
    WsClient back(a_.port);
    ASSERT_TRUE(back.open());
    back.sendJson({{"t", "resume"}, {"id", made["id"]}, {"token", joined["token"]}});
    const json resumed = expect(back, "resumed");
    EXPECT_EQ(resumed.value("role", ""), "guest");
    EXPECT_EQ(expect(back, "peer").value("state", ""), "joined");
    EXPECT_EQ(expect(host, "peer").value("state", ""), "back");
    play(host, back, 60, 119);

    // The end: the guest leaves, the host is told, and the room is gone for everyone.
    back.sendJson({{"t", "leave"}, {"token", joined["token"]}});
    EXPECT_EQ(expect(host, "peer").value("state", ""), "left");
    host.sendJson({{"t", "leave"}, {"token", made["token"]}});
    WsClient late(a_.port);
    ASSERT_TRUE(late.open());
    late.sendJson({{"t", "resume"}, {"id", made["id"]}, {"token", made["token"]}});  // a replayed token
    EXPECT_EQ(expect(late, "error").value("reason", ""), "expired");
    late.sendJson({{"t", "resume"}, {"id", made["id"]}, {"token", std::string(32, 'a')}});
    EXPECT_EQ(expect(late, "error").value("reason", ""), "not_found");
}

TEST_F(Processes, RoomCreationAndMessageRatesAreCountedOverBothProcesses) {
    startRedis();
    // Each process alone would let every request below through.
    const std::vector<std::string> limits = {
        "--address-creates-per-minute",  "1",    "--address-create-burst",  "3",
        "--address-messages-per-second", "100",  "--address-message-burst", "1000",
        "--messages-per-second",         "1000", "--message-burst",         "1000"};
    a_ = server(limits);
    b_ = server(limits);
    ASSERT_TRUE(a_.port > 0 && b_.port > 0);
    WsClient onA(a_.port), onB(b_.port);
    ASSERT_TRUE(onA.open() && onB.open());
    std::vector<std::string> answers;
    for (WsClient* c : {&onA, &onB, &onA, &onB}) {
        c->sendJson(createMsg());
        const json m = c->nextJson();
        answers.push_back(m.value("t", "") == "created" ? "created" : m.value("reason", "?"));
    }
    EXPECT_EQ(answers, (std::vector<std::string>{"created", "created", "created", "rate"}));

    // 90 messages on each within one second: 180 from the address, over its 100.
    while (static_cast<long long>(
               std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count()) %
               1000 >
           100)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (int i = 0; i < 90; ++i) {
        onA.sendJson({{"t", "ping"}, {"n", i}});
        onB.sendJson({{"t", "ping"}, {"n", i}});
    }
    for (int i = 0; i < 90; ++i) {
        EXPECT_EQ(onA.nextJson().value("t", ""), "pong");
        EXPECT_EQ(onB.nextJson().value("t", ""), "pong");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the counts reach Redis
    onA.sendJson({{"t", "ping"}, {"n", 1}});
    const json m = onA.nextJson();
    EXPECT_EQ(m.value("reason", m.value("t", "")), "rate") << m.dump();
}

// A connection on a server that is still open: it answers a ping.
bool answers(WsClient& c) {
    c.sendJson({{"t", "ping"}, {"n", 1}});
    return c.nextJson(2000).value("t", "") == "pong";
}

TEST_F(Processes, OneAddressHoldsOnlySoManyConnectionsOverBothProcesses) {
    startRedis();
    a_ = server({"--connections-per-address", "4"});
    b_ = server({"--connections-per-address", "4"});
    ASSERT_TRUE(a_.port > 0 && b_.port > 0);
    std::vector<std::unique_ptr<WsClient>> held;
    for (int port : {a_.port, a_.port, a_.port, b_.port}) {
        held.push_back(std::make_unique<WsClient>(port));
        ASSERT_TRUE(held.back()->open() && answers(*held.back()));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // each has told Redis and heard back
    for (int port : {a_.port, b_.port}) {
        WsClient over(port);
        EXPECT_TRUE(over.closedWithin(2000)) << "a fifth connection on " << (port == a_.port ? "A" : "B");
    }
    // One of A's goes: B takes one more (once it has heard; bounded).
    held.front().reset();
    bool taken = false;
    for (int attempt = 0; attempt < 15 && !taken; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        WsClient again(b_.port);
        taken = again.open() && answers(again);
        if (taken) held.push_back(std::make_unique<WsClient>(std::move(again)));
    }
    EXPECT_TRUE(taken);
}

TEST_F(Processes, EachProcessHoldsOnlySoManyRooms) {
    startRedis();
    a_ = server({"--max-rooms", "1"});
    b_ = server({"--max-rooms", "1"});
    ASSERT_TRUE(a_.port > 0 && b_.port > 0);
    WsClient host(a_.port), second(a_.port), guest(b_.port), onB(b_.port);
    ASSERT_TRUE(host.open() && second.open() && guest.open() && onB.open());
    host.sendJson(createMsg());
    const json made = expect(host, "created");
    second.sendJson(createMsg());
    EXPECT_EQ(expect(second, "error").value("reason", ""), "rate");  // A holds its one room
    guest.sendJson(joinCode(made.value("code", "")));
    expect(guest, "joined");  // B's one room: the same room, its guest on B
    onB.sendJson(createMsg());
    EXPECT_EQ(expect(onB, "error").value("reason", ""), "rate");
    // The host leaves: A has room for one again, which B, full, cannot join.
    host.sendJson({{"t", "leave"}, {"token", made["token"]}});
    EXPECT_EQ(expect(guest, "peer").value("state", ""), "left");
    second.sendJson(createMsg());
    const json again = expect(second, "created");
    onB.sendJson(joinCode(again.value("code", "")));
    EXPECT_EQ(expect(onB, "error").value("reason", ""), "rate");
}

}  // namespace
}  // namespace rk::test
