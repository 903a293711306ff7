// Our local social network: the consent dialog as its login, and posts that go out as
// an HTTP form or into the outbox file.
#include "services/local_social_network.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>

#include "engine/platform/native_net.hpp"
#include "services/http_post.hpp"
#include "services/http_test_server.hpp"
#include "support/game_fixture.hpp"

namespace rk::services {
namespace {

// Drives the local social network on a bare runtime: login opens a consent alert, and request
// sends a form to the configured endpoint or, without one, appends a JSON line to the outbox file.
// The listener given to login also hears how later requests went, so tests that check an outcome
// log in first and find the login at index 0 and the post at index 1. Posts run beside the frames,
// so tests call settle() and then run a frame before they read the result. Real sockets, a file
// size limit and forked writers supply slow, endless, failing and competing conditions.
class LocalSocialNetworkTest : public test::GameFixture {
protected:
    std::shared_ptr<LocalSocialNetwork> net;
    // Filled by the listener from record(), in order of arrival. Tests that loop over cases clear
    // it themselves.
    std::vector<SocialEvent> events;

    // Replaces runtime and network together, so a loop can call it for each case. Default settings
    // name no endpoint, which sends posts to the outbox.
    void open(const Settings& s = {}) {
        rt = std::make_unique<engine::Runtime>(config());
        net = std::make_shared<LocalSocialNetwork>(*rt, s);
    }
    SocialListener record() {
        return [this](const SocialEvent& e) { events.push_back(e); };
    }
    // Buttons count from zero in the order shown: 0 is Allow, 1 is Cancel. A failed ASSERT leaves
    // only this helper, and the calling test goes on.
    void answerConsent(int button) {
        ASSERT_TRUE(rt->alerts().isOpen());
        auto b = find("alertButton" + std::to_string(button));
        ASSERT_TRUE(b);
        tap(b.x(), b.y());
        frames(2);
    }
    // A missing file gives no lines, and a last line without its newline still counts as one.
    std::vector<std::string> outboxLines() const {
        std::vector<std::string> lines;
        std::ifstream in(docs / LocalSocialNetwork::kOutbox);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
};

// Holds characters with a meaning of their own in a form, such as &, = and ?, as well as spaces
// and non-ASCII letters, so a slip in the escaping shows when the form is decoded.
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
    // Opening the dialog is no answer yet; the listener hears nothing until a button is tapped.
    EXPECT_TRUE(events.empty());

    answerConsent(0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, SocialEvent::Kind::Login);
    EXPECT_EQ(events[0].phase, "login");

    net->login("100000000000001", {"publish_stream"}, record());
    frames(1);
    answerConsent(1);
    ASSERT_EQ(events.size(), 2u);
    // Cancelling is reported to the listener as well, under a phase of its own, rather than
    // passing in silence.
    EXPECT_EQ(events[1].phase, "loginCancelled");
    EXPECT_FALSE(rt->alerts().isOpen());
}

TEST_F(LocalSocialNetworkTest, PostGoesOutAsAFormToTheEndpoint) {
    test::HttpTestServer server;
    Settings s;
    // Joined with me/feed this has to give /me/feed, not a double slash, which the target check
    // below would catch.
    s.shareEndpoint = server.url() + "/";  // a trailing slash is fine
    open(s);
    net->login("100000000000001", {"publish_stream"}, record());
    frames(1);
    answerConsent(0);
    net->request("me/feed", "POST", kFields);
    settle();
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
    // No login comes first here: the outbox takes posts without a listener.
    net->request("me/feed", "POST", kFields);
    net->request("me/feed", "POST", {{"name", "second"}});
    // One settle() for each of the two posts.
    settle();
    settle();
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
    // A frame is enough without settle(), as the refusal needs no network or file work to finish.
    frames(1);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[1].isError);
    // The endpoint and the path joined would name this file. The outbox must stay absent too, so a
    // refused endpoint is not treated like a missing one.
    EXPECT_FALSE(std::filesystem::exists("/tmp/me/feed"));
    EXPECT_FALSE(std::filesystem::exists(docs / LocalSocialNetwork::kOutbox));
}

TEST_F(LocalSocialNetworkTest, AFailedPostIsReportedToTheListenerOnly) {
    int port;
    {
        // The inner block ends the server before the post goes out, so only its port number is
        // left and nothing listens there.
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
    settle();
    frames(1);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[1].isError);
    // A failed post must not interrupt the player with a dialog.
    EXPECT_FALSE(rt->alerts().isOpen());
}

TEST_F(LocalSocialNetworkTest, APostToASilentServerLeavesTheFramesRunningAndAnswersAtItsTimeOut) {
    // Takes the connection (the kernel's backlog does) and never says a word.
    test::ListeningPort silent;
    Settings s;
    s.shareEndpoint = "http://127.0.0.1:" + std::to_string(silent.port());
    s.shareTimeoutMs = 1000;
    open(s);
    net->login("100000000000001", {"publish_stream"}, record());
    frames(1);
    answerConsent(0);
    net->request("me/feed", "POST", kFields);
    frames(30);
    // One frame after the login, two in answerConsent and thirty here make 33 on the new runtime.
    EXPECT_EQ(rt->frame(), 33) << "the frames went on";
    ASSERT_EQ(events.size(), 1u) << "the post is still out: only the login is in";
    // Waits out the rest of the 1000 ms time-out, after which one frame hands the failure to the
    // listener.
    settle();
    frames(1);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[1].isError) << "a post that timed out is a failure";
}

// Sends the head, then the piece again and again until the client stops taking it or
// the server goes.
void sendUntilRefused(int fd, const std::atomic<bool>& stopping, const std::string& head, const std::string& piece,
                      int pauseMs = 0) {
    // MSG_NOSIGNAL turns a closed connection into an error return. Without it SIGPIPE would end
    // the whole test process.
    if (::send(fd, head.data(), head.size(), MSG_NOSIGNAL) < 0) return;
    // Ends when the server stops or the client hangs up; the flag is looked at between sends.
    while (!stopping && ::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL) > 0)
        if (pauseMs) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
}

TEST_F(LocalSocialNetworkTest, AHugeOrEndlessAnswerIsCutShortAndThePostKeepsItsTimeOut) {
    const std::string twoGigabytes = "HTTP/1.1 200 OK\r\nContent-Length: 2000000000\r\n\r\n";
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // 65536 bytes, which is 10000 in hexadecimal, so the size line in front of each chunk below
    // matches it.
    const std::string block(1 << 16, 'x');
    struct Case {
        const char* name;
        test::HttpTestServer::Answer answer;
        bool ok;  // the status arrived before the cut
    };
    const std::vector<Case> cases = {
        {"2 GB as fast as it goes",
         [&](int fd, const std::atomic<bool>& stop) { sendUntilRefused(fd, stop, twoGigabytes, block); }, true},
        {"chunks without end",
         [&](int fd, const std::atomic<bool>& stop) {
             sendUntilRefused(fd, stop, chunked, "10000\r\n" + block + "\r\n");
         },
         true},
        {"a trickle without end",
         [&](int fd, const std::atomic<bool>& stop) { sendUntilRefused(fd, stop, twoGigabytes, "x", 20); }, false},
    };
    // At one byte every 20 ms this lets through about 50 bytes of the trickle, so that case ends
    // by time and counts as a failure, while the fast ones are cut by size and count as sent.
    const int timeoutMs = 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop, so each case gets a new server that answers in its own way.
        test::HttpTestServer server(c.answer);
        Settings s;
        s.shareEndpoint = server.url();
        s.shareTimeoutMs = timeoutMs;
        events.clear();
        open(s);
        net->login("100000000000001", {"publish_stream"}, record());
        frames(1);
        answerConsent(0);
        // Started after the consent, so that only the post is timed.
        const auto t0 = std::chrono::steady_clock::now();
        net->request("me/feed", "POST", kFields);
        settle();
        const auto took = std::chrono::steady_clock::now() - t0;
        frames(1);
        // Generous: a post that reads on past its time-out takes many seconds here.
        EXPECT_LT(took, std::chrono::milliseconds(timeoutMs + 1500));
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[1].isError, !c.ok);
        EXPECT_LE(events[1].response.size(), kMaxReplyBytes);
        // The same post without the social network around it, to see the truncated flag: set when
        // the size limit cut the body, not when time ran out.
        const auto direct = engine::platform::postFormNow(server.url() + "/me/feed", formEncode(kFields), timeoutMs);
        EXPECT_LE(direct.body.size(), kMaxReplyBytes);
        EXPECT_EQ(direct.truncated, c.ok);
    }
}

// A missing file reads as empty, which suits the cases below that expect nothing set aside.
std::string fileText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(LocalSocialNetworkTest, BytesAfterTheLastWholeLineAreKeptAsideBeforeTheNextPost) {
    const std::string whole = R"({"path":"me/feed","method":"POST","params":{"name":"earlier"}})";
    const std::string foreign(2 << 20, 'f');  // 2 MiB of someone else's text, no newline
    struct Case {
        const char* name;
        std::string before;
        std::vector<std::string> kept;  // lines before the new one
        std::string aside;              // in shareOutbox.jsonl.unreadable
    };
    // Only what follows the last newline moves aside, so in the first case the whole line stays
    // and the torn piece goes. Where the tail is longer than any post, the entire file moves, its
    // whole lines included.
    const std::vector<Case> cases = {
        {"a torn last line", whole + "\n" + R"({"path":"me/fe)", {whole}, R"({"path":"me/fe)"},
        {"nothing but a torn line", R"({"pa)", {}, R"({"pa)"},
        {"a torn line longer than a read", whole + "\n" + std::string(10000, 'x'), {whole}, std::string(10000, 'x')},
        {"text longer than any post", whole + "\n" + foreign, {}, whole + "\n" + foreign},
        {"whole lines", whole + "\n" + whole + "\n", {whole, whole}, ""},
        {"an empty file", "", {}, ""},
    };
    const auto aside = docs / (std::string(LocalSocialNetwork::kOutbox) + ".unreadable");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An aside file from the case before would spoil both checks on it below.
        std::filesystem::remove(aside);
        writeFile(LocalSocialNetwork::kOutbox, c.before);
        open();
        net->request("me/feed", "POST", kFields);
        settle();
        auto lines = outboxLines();
        // Stops here on a wrong count, since the lines below need at least one line to exist.
        ASSERT_EQ(lines.size(), c.kept.size() + 1);
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end() - 1), c.kept);
        EXPECT_EQ(nlohmann::json::parse(lines.back())["params"].get<decltype(kFields)>(), kFields);
        EXPECT_EQ(std::filesystem::exists(aside), !c.aside.empty());
        // Compared inside EXPECT_TRUE, so a mismatch does not print two texts of 2 MiB.
        EXPECT_TRUE(fileText(aside) == c.aside) << "kept byte for byte";
    }
}

TEST_F(LocalSocialNetworkTest, AHugeSparseOutboxIsMovedAsideWhole) {
    const auto file = docs / LocalSocialNetwork::kOutbox;
    // 4 GiB. The shift is done in off_t, because 4 shifted by 30 does not fit a 32-bit int.
    const off_t huge = off_t{4} << 30;
    { std::ofstream(file) << ""; }
    // Grows the empty file without writing data: it reads as zero bytes with no newline, so all of
    // it is a torn line.
    ASSERT_EQ(::truncate(file.c_str(), huge), 0);
    open();
    net->request("me/feed", "POST", kFields);
    settle();
    // The new outbox starts over with nothing but this post.
    ASSERT_EQ(outboxLines().size(), 1u);
    const auto aside = docs / (std::string(LocalSocialNetwork::kOutbox) + ".unreadable");
    EXPECT_EQ(std::filesystem::file_size(aside), static_cast<std::uintmax_t>(huge)) << "renamed, not copied";
}

// Two games on one folder, each posting at once: every line whole, none lost.
TEST(OutboxTwoProcesses, EveryPostOfBothIsOneWholeLine) {
    const auto dir = test::makeTempDir("rk-outbox");
    const auto file = dir / LocalSocialNetwork::kOutbox;
    // The stream is a temporary and closes at the end of the statement, so the torn text is on
    // disk before the processes split.
    std::ofstream(file) << R"({"torn":)";
    constexpr int kPosts = 200;
    std::vector<pid_t> children;
    for (const char* who : {"a", "b"}) {
        const pid_t pid = ::fork();
        // The child only appends, and leaves through _exit, which skips the exit handlers and
        // stream buffers it inherited from the test process. A failed append becomes exit status
        // 1, which the parent checks.
        if (pid == 0) {
            for (int i = 0; i < kPosts; ++i) {
                // The padding takes each line past 700 bytes, so that mixed or partial writes
                // would break the JSON.
                const std::string line = nlohmann::json{{"who", who}, {"n", i}, {"pad", std::string(700, 'p')}}.dump();
                if (!appendOutboxLine(file, line + "\n")) ::_exit(1);
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    // Both writers have to be finished before the file is read.
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // The next number expected from each writer, starting at 0. The two may interleave freely, but
    // a gap, a repeat or a swap within one writer fails the comparison.
    std::map<std::string, int> next;
    std::ifstream in(file);
    for (std::string l; std::getline(in, l);) {
        // Parses without exceptions: a broken line comes back as discarded and is reported with
        // its first 80 characters.
        const auto j = nlohmann::json::parse(l, nullptr, false);
        ASSERT_FALSE(j.is_discarded()) << l.substr(0, 80);
        EXPECT_EQ(j["n"], next[j["who"]]++) << "in order, none lost";
    }
    EXPECT_EQ(next["a"], kPosts);
    EXPECT_EQ(next["b"], kPosts);
    // Both writers may meet the torn start, yet it has to be set aside exactly once, with none of
    // their own lines.
    EXPECT_EQ(fileText(dir / (std::string(LocalSocialNetwork::kOutbox) + ".unreadable")), R"({"torn":)");
    std::filesystem::remove_all(dir);
}

TEST_F(LocalSocialNetworkTest, AnAppendThatFailsPartWayLeavesTheOutboxAsItWas) {
    const std::string before = R"({"path":"me/feed","method":"POST","params":{"name":"earlier"}})"
                               "\n";
    writeFile(LocalSocialNetwork::kOutbox, before);
    open();
    // Logged in before the limit is set, so that the failure has a listener to reach.
    net->login("100000000000001", {"publish_stream"}, record());
    frames(1);
    answerConsent(0);
    // A disk that fills up ten bytes into the line: the file size limit stops the write
    // there, for root too.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit return an
    // error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Leaves room for the earlier line and ten bytes of the new one. Only the soft limit is
    // lowered, so it can be raised again afterwards.
    small.rlim_cur = before.size() + 10;
    setrlimit(RLIMIT_FSIZE, &small);
    net->request("me/feed", "POST", kFields);
    // The limit holds for the whole process and has to last until the append is over, so settle()
    // comes before it is lifted.
    settle();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    frames(1);

    std::ifstream in(docs / LocalSocialNetwork::kOutbox, std::ios::binary);
    // The ten bytes that did fit must be gone again, or the outbox would end in a torn line.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[1].isError);
}

}  // namespace
}  // namespace rk::services
