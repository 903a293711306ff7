// The desktop build's link to the online server: a libwebsockets client serviced on a
// thread of its own, so that connecting, resolving and writing never hold up a frame. The
// frame loop and the thread hand messages over under one lock. There is no data channel
// here: the server relays every binary message.
#include <libwebsockets.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "engine/platform/sdl_platform.hpp"

namespace rk::engine::platform {

namespace {

constexpr std::size_t kMaxIncoming = 64 * 1024;  // a bigger message is dropped, not gathered
constexpr std::size_t kMaxQueued = 512;          // a stalled socket drops the oldest waiting
constexpr int kCloseGraceMs = 500;               // close() lets what was sent go for this long

// The mutex covers out, in and ctx. open and closing cross between the two threads as atomics, and
// the remaining fields are touched by the service thread alone.
struct Shared {
    std::mutex m;
    std::deque<std::pair<bool, std::string>> out;  // binary?, bytes
    std::vector<LinkMessage> in;
    lws_context* ctx = nullptr;  // set and cleared by the thread, under m
    std::atomic<bool> open{false};
    std::atomic<bool> closing{false};
    std::atomic<bool> done{false};
    bool closedSaid = false;  // the thread's: one Closed per link
    lws* wsi = nullptr;       // the thread's
    std::string gathering;    // the thread's: a message arriving in fragments
    bool gatheringBinary = false;
    bool oversized = false;

    // Takes m itself, so a caller must not already hold it: the mutex is not recursive.
    void push(LinkMessage::Kind k, std::string data = {}) {
        std::lock_guard lock(m);
        in.push_back({k, std::move(data)});
    }
    // Several paths can end one link, such as a connection error followed by the last lines of
    // service(). The first reason given is the one the game sees; later calls change no message.
    // Setting done is what stops the service loop.
    void closed(std::string why) {
        open = false;
        done = true;
        wsi = nullptr;
        if (closedSaid) return;
        closedSaid = true;
        push(LinkMessage::Closed, std::move(why));
    }
};

int callback(lws* wsi, lws_callback_reasons reason, void*, void* in, size_t len) {
    lws_context* ctx = lws_get_context(wsi);
    auto* s = ctx ? static_cast<Shared*>(lws_context_user(ctx)) : nullptr;
    if (!s) return 0;
    switch (reason) {
        case LWS_CALLBACK_CLIENT_ESTABLISHED:
            s->open = true;
            s->push(LinkMessage::Opened);
            // Messages queued while the connection was still being made are waiting in out; this
            // request starts sending them.
            lws_callback_on_writable(wsi);
            break;
        case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
            s->closed(in && len ? std::string(static_cast<const char*>(in), len)
                                : std::string(in ? static_cast<const char*>(in) : "could not connect"));
            break;
        case LWS_CALLBACK_CLIENT_CLOSED:
            s->closed("closed");
            break;
        case LWS_CALLBACK_CLIENT_RECEIVE: {
            // One message may take several callbacks, so its type is noted and the size verdict
            // reset only at its first piece.
            if (lws_is_first_fragment(wsi)) {
                s->gathering.clear();
                s->gatheringBinary = lws_frame_is_binary(wsi) != 0;
                s->oversized = false;
            }
            // With 60000 bytes gathered, a piece of 6000 makes 66000, over 65536, and the message
            // is marked. Its later pieces are then skipped too, until the next message begins;
            // exactly 65536 bytes still passes.
            if (s->gathering.size() + len > kMaxIncoming) s->oversized = true;
            if (!s->oversized) s->gathering.append(static_cast<const char*>(in), len);
            // The last frame of a message can itself arrive in pieces, so its remaining payload
            // must also be zero before the message is handed over.
            if (lws_is_final_fragment(wsi) && lws_remaining_packet_payload(wsi) == 0 && !s->oversized)
                s->push(s->gatheringBinary ? LinkMessage::Binary : LinkMessage::Text, std::move(s->gathering));
            break;
        }
        // Raised on the service thread after wake() cancels the wait. The write request is made
        // here because lws_cancel_service is the call libwebsockets allows from other threads.
        case LWS_CALLBACK_EVENT_WAIT_CANCELLED:
            if (s->wsi && s->open) lws_callback_on_writable(s->wsi);
            break;
        case LWS_CALLBACK_CLIENT_WRITEABLE: {
            std::pair<bool, std::string> msg;
            bool more = false;
            {
                std::lock_guard lock(s->m);
                if (s->out.empty()) {
                    // The close waits for an empty queue, so messages sent before close() go
                    // first. Returning -1 makes libwebsockets end the connection.
                    if (s->closing) {
                        lws_close_reason(wsi, LWS_CLOSE_STATUS_NORMAL, nullptr, 0);
                        return -1;
                    }
                    break;
                }
                msg = std::move(s->out.front());
                s->out.pop_front();
                // One message goes per callback. While closing, another callback is requested even
                // after the last message: with two waiting, the first two callbacks send them and
                // the third finds the queue empty and closes.
                more = !s->out.empty() || s->closing;
            }
            // libwebsockets writes its frame header into the LWS_PRE bytes before the payload, so
            // that room must exist in front of the pointer given to lws_write.
            std::vector<unsigned char> buf(LWS_PRE + msg.second.size());
            std::memcpy(buf.data() + LWS_PRE, msg.second.data(), msg.second.size());
            if (lws_write(wsi, buf.data() + LWS_PRE, msg.second.size(), msg.first ? LWS_WRITE_BINARY : LWS_WRITE_TEXT) <
                static_cast<int>(msg.second.size()))
                return -1;
            if (more) lws_callback_on_writable(wsi);
            break;
        }
        default:
            break;
    }
    return 0;
}

const lws_protocols kProtocols[] = {
    {"rinkora", callback, 0, 16 * 1024, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};

// Runs the connection from start to end: the context is made, serviced and destroyed here.
void service(std::shared_ptr<Shared> s, std::string url) {
    // lws_parse_uri cuts up this buffer in place, and scheme, address and path may point into it,
    // so it has to outlive the connection setup below.
    std::vector<char> parse(url.begin(), url.end());
    parse.push_back('\0');
    const char *scheme = nullptr, *address = nullptr, *path = nullptr;
    int port = 0;
    if (lws_parse_uri(parse.data(), &scheme, &address, &port, &path) != 0 ||
        (std::strcmp(scheme, "ws") != 0 && std::strcmp(scheme, "wss") != 0) || !*address) {
        s->closed("not a ws:// or wss:// address: " + url);
        return;
    }
    const bool tls = std::strcmp(scheme, "wss") == 0;
    // The parser returns the path without its leading slash: "play" becomes "/play", and an empty
    // path becomes "/".
    const std::string fullPath = std::string("/") + path;
    const std::string host = std::string(address) + ":" + std::to_string(port);

    lws_context_creation_info info{};
    info.port = CONTEXT_PORT_NO_LISTEN;
    info.protocols = kProtocols;
    info.gid = -1;
    info.uid = -1;
    info.user = s.get();
    info.options = tls ? LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT : 0;
    lws_context* ctx = lws_create_context(&info);
    if (!ctx) {
        s->closed("could not start the network");
        return;
    }
    {
        std::lock_guard lock(s->m);
        s->ctx = ctx;
    }
    lws_client_connect_info ci{};
    ci.context = ctx;
    ci.address = address;
    ci.port = port;
    ci.path = fullPath.c_str();
    ci.host = address;
    ci.origin = nullptr;  // no page: the server's origin check is for browsers
    ci.ssl_connection = tls ? LCCSCF_USE_SSL : 0;
    ci.protocol = nullptr;
    ci.ietf_version_or_minus_one = -1;
    // The handle is stored through this pointer while connecting, and closed() clears it. The loop
    // below reads null as no connection left.
    ci.pwsi = &s->wsi;
    // A failure may already have reached the callback during this call, with a more exact reason;
    // done shows that, and the general text is used only otherwise.
    if (!lws_client_connect_via_info(&ci) && !s->done) s->closed("could not connect to " + host);

    using clock = std::chrono::steady_clock;
    std::optional<clock::time_point> closeBy;
    while (!s->done) {
        // The grace period starts at the first turn that sees closing, and is never extended. It
        // also bounds a close() made while still connecting.
        if (s->closing && !closeBy) closeBy = clock::now() + std::chrono::milliseconds(kCloseGraceMs);
        if (closeBy && clock::now() > *closeBy) break;
        if (s->closing && !s->wsi) break;
        lws_service(ctx, 50);
    }
    {
        // Cleared under the lock before the context is destroyed, so wake() can never cancel
        // service on a context that is gone.
        std::lock_guard lock(s->m);
        s->ctx = nullptr;
    }
    lws_context_destroy(ctx);
    // Covers a loop that ended without a callback reporting the end; if one did, closedSaid keeps
    // this from adding a second message.
    s->closed("closed");
}

class WebSocketLink final : public Link {
public:
    explicit WebSocketLink(const std::string& url) : s_(std::make_shared<Shared>()) {
        // The thread receives its own copies of the shared pointer and the address.
        thread_ = std::thread(service, s_, url);
    }
    ~WebSocketLink() override {
        // close() has to come before the join, since the loop otherwise runs for as long as the
        // connection lasts.
        close();
        if (thread_.joinable()) thread_.join();
    }
    void sendText(const std::string& text) override { queue(false, text); }
    void sendBinary(const std::uint8_t* bytes, std::size_t size) override {
        queue(true, std::string(reinterpret_cast<const char*>(bytes), size));
    }
    // Appends to out without clearing it, in order of arrival, and leaves the shared list empty.
    void poll(std::vector<LinkMessage>& out) override {
        std::lock_guard lock(s_->m);
        for (auto& m : s_->in) out.push_back(std::move(m));
        s_->in.clear();
    }
    // False as soon as close() is called, even while queued messages are still going out.
    bool isOpen() const override { return s_->open && !s_->closing; }
    bool isDirect() const override { return false; }
    void close() override {
        s_->closing = true;
        wake();
    }

private:
    void queue(bool binary, std::string bytes) {
        // Nothing joins the queue after close(), so it can only shrink and the close can be
        // reached.
        if (s_->closing) return;
        {
            std::lock_guard lock(s_->m);
            if (s_->out.size() >= kMaxQueued) s_->out.pop_front();
            s_->out.emplace_back(binary, std::move(bytes));
        }
        wake();
    }
    void wake() {
        std::lock_guard lock(s_->m);
        // Without a context there is nothing to wake: anything queued before it exists is picked
        // up once the connection opens. Holding m during the call keeps the context alive.
        if (s_->ctx) lws_cancel_service(s_->ctx);
    }
    std::shared_ptr<Shared> s_;
    std::thread thread_;
};

}  // namespace

std::unique_ptr<Link> openWebSocketLink(const std::string& url, const std::function<void(const std::string&)>& log) {
    // The libwebsockets log level is set for the whole process, so once is enough however many
    // links are opened.
    static std::once_flag quiet;
    std::call_once(quiet, [] { lws_set_log_level(LLL_ERR, nullptr); });
    if (log) log("online: connecting to " + url);
    return std::make_unique<WebSocketLink>(url);
}

}  // namespace rk::engine::platform
