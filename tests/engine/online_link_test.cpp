// The desktop build's link to the online server, against a small echo server of the
// test's own on 127.0.0.1, and the in-memory pair the other tests use.
#include <libwebsockets.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/memory_link.hpp"
#include "engine_fixture.hpp"

namespace rk::test {
namespace {

// Echoes every message back as it came (text as text, binary as binary); "bye" closes.
class EchoServer {
public:
    EchoServer() {
        // The library keeps a pointer to this table, so it must outlive the context; the entry of
        // nulls marks its end.
        static const lws_protocols protocols[] = {{"echo", callback, 0, 70 * 1024, 0, nullptr, 0},
                                                  {nullptr, nullptr, 0, 0, 0, nullptr, 0}};
        lws_set_log_level(LLL_ERR, nullptr);
        lws_context_creation_info info{};
        info.port = 0;  // any free port
        info.iface = "127.0.0.1";
        info.protocols = protocols;
        info.gid = info.uid = -1;
        // The callback is static, so it finds its server again through this pointer.
        info.user = this;
        ctx_ = lws_create_context(&info);
        // The system picked the port, so it is read back from the default vhost. This happens
        // before the thread starts, which lets port be a plain int.
        if (ctx_) port = lws_get_vhost_listen_port(lws_get_vhost_by_name(ctx_, "default"));
        thread_ = std::thread([this] {
            while (!stop_) lws_service(ctx_, 20);
        });
    }
    // The order matters: the flag ends the loop, the cancel wakes a service call that is waiting,
    // and the join makes sure the thread has left the context before it is destroyed.
    ~EchoServer() {
        stop_ = true;
        lws_cancel_service(ctx_);
        thread_.join();
        lws_context_destroy(ctx_);
    }
    int port = 0;
    // Counts connections that sent an Origin header. It is written on the service thread and read
    // by the test, hence atomic.
    std::atomic<int> origins{0};

private:
    struct Pending {
        bool binary;
        std::string data;
    };
    // Runs on the service thread. Returning 0 keeps the connection, and -1 makes the library close
    // it.
    static int callback(lws* wsi, lws_callback_reasons reason, void*, void* in, size_t len) {
        auto* self = static_cast<EchoServer*>(lws_context_user(lws_get_context(wsi)));
        switch (reason) {
            case LWS_CALLBACK_ESTABLISHED:
                if (lws_hdr_total_length(wsi, WSI_TOKEN_ORIGIN) > 0) ++self->origins;
                break;
            case LWS_CALLBACK_RECEIVE: {
                self->gather_.append(static_cast<const char*>(in), len);
                // One message may arrive in several calls; it is whole only when this is the last
                // fragment and none of its payload is still to come.
                if (!lws_is_final_fragment(wsi) || lws_remaining_packet_payload(wsi)) break;
                if (self->gather_ == "bye") return -1;
                self->queue_.push_back({lws_frame_is_binary(wsi) != 0, std::move(self->gather_)});
                // A moved-from string has no promised content, so it is cleared before the next
                // message is gathered.
                self->gather_.clear();
                // Writing belongs in the writeable callback, so the echo is queued here and a turn
                // to write is asked for.
                lws_callback_on_writable(wsi);
                break;
            }
            case LWS_CALLBACK_SERVER_WRITEABLE: {
                if (self->queue_.empty()) break;
                Pending p = std::move(self->queue_.front());
                self->queue_.erase(self->queue_.begin());
                // lws_write puts the frame header in the LWS_PRE bytes before the payload, so the
                // buffer must leave that room in front.
                std::vector<unsigned char> buf(LWS_PRE + p.data.size());
                std::copy(p.data.begin(), p.data.end(), buf.begin() + LWS_PRE);
                lws_write(wsi, buf.data() + LWS_PRE, p.data.size(), p.binary ? LWS_WRITE_BINARY : LWS_WRITE_TEXT);
                // One message goes out in each callback; the rest need another request or they
                // would stay queued.
                if (!self->queue_.empty()) lws_callback_on_writable(wsi);
                break;
            }
            default:
                break;
        }
        return 0;
    }
    lws_context* ctx_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    // The gathered text and the queue are used only in the callback, on the service thread, so
    // they need no lock. They belong to the server and not to a connection, which suits one client
    // at a time.
    std::string gather_;
    std::vector<Pending> queue_;
};

using engine::LinkEvent;

// Polls (as frames would) until pred holds or two seconds have passed.
bool pollUntil(engine::OnlineLink& l, std::vector<LinkEvent>& got, const std::function<bool()>& pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // The condition is tested before the first poll, so one that already holds returns at once.
    // Events are added to got, which callers clear between stages.
    while (!pred() && std::chrono::steady_clock::now() < end) {
        l.poll(got);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return pred();
}

class OnlineLinkTest : public EngineFixture {};

TEST_F(OnlineLinkTest, TheDesktopLinkCarriesTextAndBinaryAndSaysWhenItCloses) {
    EchoServer echo;
    ASSERT_GT(echo.port, 0);
    auto link = rt->openOnlineLink("ws://127.0.0.1:" + std::to_string(echo.port) + "/ws", true);
    ASSERT_TRUE(link);
    std::vector<LinkEvent> got;
    // Sent before the socket is up: waits for it.
    link->sendText(R"({"t":"ping","n":1})");
    ASSERT_TRUE(pollUntil(*link, got, [&] { return got.size() >= 2; }));
    EXPECT_EQ(got[0].kind, LinkEvent::Kind::Opened);
    EXPECT_EQ(got[1].kind, LinkEvent::Kind::Text);
    EXPECT_EQ(got[1].data, R"({"t":"ping","n":1})");
    EXPECT_TRUE(link->isOpen());
    EXPECT_FALSE(link->isDirect());
    EXPECT_EQ(echo.origins, 0);  // no page, no origin: the server's list of pages never refuses it

    got.clear();
    const std::string big(40000, 'x');  // arrives in fragments, handed over whole
    for (std::uint8_t n = 0; n < 50; ++n) {
        // The fifth byte carries the running number, which the loop below uses to check that the
        // echoes come back in the order sent.
        const std::uint8_t b[] = {0x52, 0x4B, 1, 1, n, 0};
        link->sendBinary(b);
    }
    link->sendText(big);
    // Fifty binary messages and the long text make 51 events, the text last at index 50.
    ASSERT_TRUE(pollUntil(*link, got, [&] { return got.size() >= 51; }));
    for (int n = 0; n < 50; ++n) {
        ASSERT_EQ(got[n].kind, LinkEvent::Kind::Binary);
        ASSERT_EQ(got[n].data.size(), 6u);
        EXPECT_EQ(static_cast<std::uint8_t>(got[n].data[4]), n);
    }
    EXPECT_EQ(got[50].data, big);

    got.clear();
    // The server does not echo this word but drops the connection, so the first event to arrive is
    // the close.
    link->sendText("bye");
    ASSERT_TRUE(pollUntil(*link, got, [&] { return !got.empty(); }));
    EXPECT_EQ(got[0].kind, LinkEvent::Kind::Closed);
    EXPECT_FALSE(link->isOpen());
    link->poll(got);
    EXPECT_EQ(got.size(), 1u);  // closed once
}

TEST_F(OnlineLinkTest, NoServerOrABadAddressClosesWithAReasonAndNeverBlocks) {
    // A port where no server is expected, a scheme that is not a web socket's, and text that is no
    // address: each still gives a link, which reports the failure as a Closed event with a reason.
    for (const std::string url : {"ws://127.0.0.1:1/ws", "http://127.0.0.1:8080/ws", "nonsense"}) {
        const auto t0 = std::chrono::steady_clock::now();
        auto link = rt->openOnlineLink(url, false);
        ASSERT_TRUE(link);
        std::vector<LinkEvent> got;
        link->poll(got);
        // Connecting is the link's own thread's: the caller only starts it. The bound is far
        // below a resolver's or a connect's time-out, and far above a loaded machine's pauses.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2)) << url;
        ASSERT_TRUE(pollUntil(*link, got, [&] { return !got.empty(); })) << url;
        EXPECT_EQ(got.back().kind, LinkEvent::Kind::Closed) << url;
        EXPECT_FALSE(got.back().data.empty()) << url;
        EXPECT_FALSE(link->isOpen());
    }
}

TEST_F(OnlineLinkTest, TheMemoryPairOpensCarriesAndClosesBothEnds) {
    auto [a, b] = engine::makeMemoryLinkPair();
    std::vector<LinkEvent> ga, gb;
    // Both ends send before either has polled; the messages wait, and each end sees Opened first.
    a->sendText("hi");
    const std::uint8_t bytes[] = {1, 2, 3};
    b->sendBinary(bytes);
    a->poll(ga);
    b->poll(gb);
    ASSERT_EQ(ga.size(), 2u);
    EXPECT_EQ(ga[0].kind, LinkEvent::Kind::Opened);
    EXPECT_EQ(ga[1].kind, LinkEvent::Kind::Binary);
    EXPECT_EQ(ga[1].data, std::string("\x01\x02\x03"));
    ASSERT_EQ(gb.size(), 2u);
    EXPECT_EQ(gb[1].data, "hi");
    a->close();
    // Emptied so that the close is the only event counted at the other end.
    gb.clear();
    b->poll(gb);
    ASSERT_EQ(gb.size(), 1u);
    EXPECT_EQ(gb[0].kind, LinkEvent::Kind::Closed);
    EXPECT_FALSE(b->isOpen());
}

TEST_F(OnlineLinkTest, ATestsOwnLinksStandInForTheNetwork) {
    std::string asked;
    rt->setLinkFactory([&](const std::string& url, bool) {
        asked = url;
        return engine::makeMemoryLinkPair().a;
    });
    // The .invalid domain is reserved and never resolves, so the address serves only to show that
    // the factory was given it unchanged.
    EXPECT_TRUE(rt->openOnlineLink("ws://example.invalid/ws", true));
    EXPECT_EQ(asked, "ws://example.invalid/ws");
    rt->setClipboardText("https://rinkora.example/#join=abc");
    EXPECT_EQ(rt->clipboardText(), "https://rinkora.example/#join=abc");
}

}  // namespace
}  // namespace rk::test
