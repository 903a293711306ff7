#include "server.hpp"

// libuv's loop (epoll) under libwebsockets: its own poll() loop spends most of a busy core
// scanning every socket for each wakeup.
#include <uv.h>
// after uv.h, which it reads for its libuv parts
#include <arpa/inet.h>
#include <libwebsockets.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <unordered_map>
#include <vector>

#include "metrics.hpp"
#include "redis_rooms.hpp"
#include "static_files.hpp"

namespace rk::server {

namespace {

double nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

std::string header(lws* wsi, lws_token_indexes token) {
    const int n = lws_hdr_total_length(wsi, token);
    if (n <= 0 || n > 4096) return {};
    std::string s(static_cast<std::size_t>(n) + 1, '\0');
    if (lws_hdr_copy(wsi, s.data(), n + 1, token) < 0) return {};
    s.resize(std::strlen(s.c_str()));
    return s;
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// A message waiting to go out, with the room libwebsockets wants in front of it.
struct Outgoing {
    std::vector<unsigned char> bytes;  // LWS_PRE, then the payload
    bool binary = false;
};

struct Conn {
    ConnId id = 0;
    lws* wsi = nullptr;
    std::deque<Outgoing> queue;
    explicit Conn(std::size_t cap) : rx(cap) {}
    MessageAssembler rx;  // the message being received
    bool closing = false;
};

struct FileSend {
    StaticFile file;
    std::uint64_t left = 0;
};

// The periodic tick: libwebsockets hands back the list entry, which leads to its owner.
struct Tick {
    lws_sorted_usec_list_t sul;  // first: the entry's address is the Tick's
    void* owner;
};

// libwebsockets' per-connection memory (zeroed): ours hangs off it.
struct Session {
    Conn* conn;
    FileSend* send;
};

constexpr std::size_t kFileChunk = 32 * 1024;

// libwebsockets waits for an address that is not there yet (an interface still coming up)
// instead of failing: a mistyped --bind would seem to serve and listen nowhere.
bool addressIsOurs(const std::string& bind) {
    sockaddr_storage a{};
    socklen_t len = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&a);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&a);
    if (inet_pton(AF_INET, bind.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        len = sizeof *v4;
    } else if (inet_pton(AF_INET6, bind.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        len = sizeof *v6;
    } else {
        return if_nametoindex(bind.c_str()) != 0;  // an interface's name
    }
    const int fd = ::socket(a.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ours = ::bind(fd, reinterpret_cast<sockaddr*>(&a), len) == 0;  // port 0: any free one
    ::close(fd);
    return ours;
}

void logLine(int level, const char* line) {
    // libwebsockets' own warnings and errors; they name files, never their contents.
    std::fprintf(stderr, "rinkora-server: lws %s: %s", level == LLL_ERR ? "error" : "warning", line);
}

}  // namespace

struct Server::Impl final : Outbox {
    Config config;
    StaticFiles files;
    std::unique_ptr<RoomService> rooms;
    WireCounters wire;
    lws_context* context = nullptr;
    lws_vhost* vhost = nullptr;
    Tick tickTimer{};
    std::atomic<bool> stopping{false};
    uv_loop_t loop{};
    bool loopMade = false;
    std::atomic<std::uint64_t> queueDrops{0};
    std::unordered_map<ConnId, Conn*> conns;
    ConnId nextId = 1;
    std::vector<unsigned char> scratch;
    lws_retry_bo_t idlePolicy{};
    lws_protocols protocols[2]{};
    int listenPort = 0;

    explicit Impl(Config c) : config(std::move(c)), files(config.web) {}

    bool makeRooms(std::string& error) {
        if (config.redis.empty()) {
            rooms = std::make_unique<Rooms>(config.limits, config.ice, *this);
        } else {
            auto shared = std::make_unique<RedisRooms>(config.limits, config.ice, *this, config.redis,
                                                       loopMade ? &loop : nullptr);
            if (!shared->connect(error)) return false;
            rooms = std::move(shared);
        }
        rooms->setTurn(config.turn, [] { return static_cast<std::int64_t>(std::time(nullptr)); });
        return true;
    }

    // Outbox
    void sendText(ConnId to, std::string json) override { deliver(to, json.data(), json.size(), false); }
    void sendBinary(ConnId to, std::span<const std::uint8_t> bytes) override {
        deliver(to, bytes.data(), bytes.size(), true);
    }
    void close(ConnId c) override {
        auto it = conns.find(c);
        if (it == conns.end() || it->second->closing) return;
        it->second->closing = true;
        lws_set_timeout(it->second->wsi, PENDING_TIMEOUT_USER_OK, LWS_TO_KILL_ASYNC);
    }

    void deliver(ConnId to, const void* data, std::size_t n, bool binary) {
        auto it = conns.find(to);
        if (it == conns.end() || it->second->closing) return;
        Conn& c = *it->second;
        ++wire.messagesOut;
        // Straight out when nothing waits before it and the socket takes it: no copy kept and
        // no turn of the loop waited for (the relay's latency).
        if (c.queue.empty() && !lws_partial_buffered(c.wsi)) {
            if (scratch.size() < LWS_PRE + n) scratch.resize(LWS_PRE + n);
            std::memcpy(scratch.data() + LWS_PRE, data, n);
            if (lws_write(c.wsi, scratch.data() + LWS_PRE, n, binary ? LWS_WRITE_BINARY : LWS_WRITE_TEXT) <
                static_cast<int>(n))
                close(to);
            return;
        }
        // A player who reads too slowly loses the oldest messages, never the server its memory.
        while (c.queue.size() >= config.limits.queueMessages) {
            c.queue.pop_front();
            queueDrops.fetch_add(1, std::memory_order_relaxed);
            ++wire.queueDrops;
        }
        Outgoing m;
        m.binary = binary;
        m.bytes.resize(LWS_PRE + n);
        std::memcpy(m.bytes.data() + LWS_PRE, data, n);
        c.queue.push_back(std::move(m));
        lws_callback_on_writable(c.wsi);
    }

    static void onTick(lws_sorted_usec_list_t* sul) {
        Impl* self = static_cast<Impl*>(reinterpret_cast<Tick*>(sul)->owner);
        self->rooms->tick(nowMs());
        if (self->stopping.load()) {
            if (self->loopMade) uv_stop(&self->loop);
            return;  // not again: the loop is ending
        }
        lws_sul_schedule(self->context, 0, &self->tickTimer.sul, onTick, 100 * LWS_US_PER_MS);
    }

    std::string addressOf(lws* wsi) {
        if (config.trustProxy) {
            const std::string fwd = header(wsi, WSI_TOKEN_X_FORWARDED_FOR);
            if (!fwd.empty()) {
                std::string last = fwd.substr(fwd.rfind(',') == std::string::npos ? 0 : fwd.rfind(',') + 1);
                while (!last.empty() && last.front() == ' ') last.erase(last.begin());
                while (!last.empty() && last.back() == ' ') last.pop_back();
                if (!last.empty() && last.size() <= 64) return last;
            }
        }
        char buf[128] = {};
        lws_get_peer_simple(wsi, buf, sizeof buf);
        return buf;
    }

    // A page from another site must not open rooms in its visitors' names.
    bool originAllowed(lws* wsi) {
        const std::string origin = lower(header(wsi, WSI_TOKEN_ORIGIN));
        if (origin.empty()) return true;  // not a browser (the desktop game)
        if (!config.origins.empty()) {
            for (const std::string& o : config.origins)
                if (lower(o) == origin) return true;
            return false;
        }
        const auto scheme = origin.find("://");
        if (scheme == std::string::npos) return false;
        const std::string host = lower(header(wsi, WSI_TOKEN_HOST));
        return !host.empty() && origin.substr(scheme + 3) == host;
    }

    // The socket's own peer (never X-Forwarded-For): on this machine.
    static bool fromLoopback(lws* wsi) {
        char buf[128] = {};
        lws_get_peer_simple(wsi, buf, sizeof buf);
        const std::string a = buf;
        return a.rfind("127.", 0) == 0 || a == "::1" || a.rfind("::ffff:127.", 0) == 0;
    }

    // The counters as a file of their own (memfd), so they go out as a served file does.
    bool metricsFile(StaticFile& out) {
        const std::string text = metricsText(*rooms, wire);
        const int fd = ::memfd_create("rinkora-metrics", MFD_CLOEXEC);
        if (fd < 0) return false;
        if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
            ::lseek(fd, 0, SEEK_SET) != 0) {
            ::close(fd);
            return false;
        }
        out.fd = fd;
        out.size = text.size();
        out.contentType = "text/plain; version=0.0.4; charset=utf-8";
        out.cacheControl = "no-store";
        return true;
    }

    int http(lws* wsi, Session* s, const char* uri) {
        ++wire.httpRequests;
        const bool head = lws_hdr_total_length(wsi, WSI_TOKEN_HEAD_URI) > 0;
        const bool get = lws_hdr_total_length(wsi, WSI_TOKEN_GET_URI) > 0;
        if (!get && !head) {
            if (lws_return_http_status(wsi, HTTP_STATUS_METHOD_NOT_ALLOWED, nullptr)) return -1;
            return lws_http_transaction_completed(wsi) ? -1 : 0;
        }
        auto send = std::make_unique<FileSend>();
        const bool gzipOk = acceptsGzip(header(wsi, WSI_TOKEN_HTTP_ACCEPT_ENCODING));
        const std::string path = uri ? uri : "";
        // Off unless asked for, and then for this machine only (a scraper beside the server,
        // or through the machine's own tunnel): nothing of it is public.
        const bool metrics = path == "/metrics" && config.metrics && fromLoopback(wsi);
        if (metrics ? !metricsFile(send->file) : files.open(path, gzipOk, send->file) != Lookup::Found) {
            if (lws_return_http_status(wsi, HTTP_STATUS_NOT_FOUND, nullptr)) return -1;
            return lws_http_transaction_completed(wsi) ? -1 : 0;
        }
        unsigned char buf[LWS_PRE + 2048];
        unsigned char* start = buf + LWS_PRE;
        unsigned char* p = start;
        unsigned char* end = buf + sizeof buf - 1;
        auto add = [&](const char* name, const std::string& value) {
            return lws_add_http_header_by_name(wsi, reinterpret_cast<const unsigned char*>(name),
                                               reinterpret_cast<const unsigned char*>(value.data()),
                                               static_cast<int>(value.size()), &p, end) == 0;
        };
        bool ok = lws_add_http_common_headers(wsi, HTTP_STATUS_OK, send->file.contentType.c_str(),
                                              static_cast<lws_filepos_t>(send->file.size), &p, end) == 0;
        ok = ok && add("cache-control:", send->file.cacheControl) && add("x-content-type-options:", "nosniff");
        if (send->file.gzipEncoded) ok = ok && add("content-encoding:", "gzip");
        if (send->file.varies) ok = ok && add("vary:", "Accept-Encoding");
        if (!ok || lws_finalize_write_http_header(wsi, start, &p, end)) {
            ::close(send->file.fd);
            return -1;
        }
        if (head || send->file.size == 0) {
            ::close(send->file.fd);
            return lws_http_transaction_completed(wsi) ? -1 : 0;
        }
        send->left = send->file.size;
        s->send = send.release();
        lws_callback_on_writable(wsi);
        return 0;
    }

    static void dropSend(Session* s) {
        if (!s || !s->send) return;
        ::close(s->send->file.fd);
        delete s->send;
        s->send = nullptr;
    }

    int httpWritable(lws* wsi, Session* s) {
        if (!s || !s->send) return 0;
        FileSend& f = *s->send;
        std::vector<unsigned char> buf(LWS_PRE + kFileChunk);
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(f.left, kFileChunk));
        const ssize_t n = ::read(f.file.fd, buf.data() + LWS_PRE, want);
        if (n <= 0) {  // the file shrank under us: the promised length cannot be kept
            dropSend(s);
            return -1;
        }
        f.left -= static_cast<std::uint64_t>(n);
        const bool last = f.left == 0;
        if (lws_write(wsi, buf.data() + LWS_PRE, static_cast<std::size_t>(n),
                      last ? LWS_WRITE_HTTP_FINAL : LWS_WRITE_HTTP) != n) {
            dropSend(s);
            return -1;
        }
        if (!last) {
            lws_callback_on_writable(wsi);
            return 0;
        }
        dropSend(s);
        return lws_http_transaction_completed(wsi) ? -1 : 0;
    }

    int receive(lws* wsi, Conn& c, const void* in, std::size_t len) {
        using Step = MessageAssembler::Step;
        const Step step = c.rx.add(std::string_view(static_cast<const char*>(in), len), lws_is_first_fragment(wsi),
                                   lws_is_final_fragment(wsi), lws_remaining_packet_payload(wsi));
        switch (step) {
            case Step::Close:
                rooms->tooBig(c.id, nowMs());
                lws_close_reason(wsi, LWS_CLOSE_STATUS_MESSAGE_TOO_LARGE, nullptr, 0);
                return -1;
            case Step::TooBig:
                rooms->tooBig(c.id, nowMs());
                return 0;
            case Step::Message: {
                const std::string& m = c.rx.message();
                if (lws_frame_is_binary(wsi))
                    rooms->binary(c.id, std::span(reinterpret_cast<const std::uint8_t*>(m.data()), m.size()), nowMs());
                else
                    rooms->text(c.id, m, nowMs());
                return 0;
            }
            case Step::More:
                return 0;
        }
        return 0;
    }

    int writable(lws* wsi, Conn& c) {
        while (!c.queue.empty()) {
            Outgoing& m = c.queue.front();
            const std::size_t n = m.bytes.size() - LWS_PRE;
            if (lws_write(wsi, m.bytes.data() + LWS_PRE, n, m.binary ? LWS_WRITE_BINARY : LWS_WRITE_TEXT) <
                static_cast<int>(n))
                return -1;
            c.queue.pop_front();
            if (lws_send_pipe_choked(wsi)) {
                if (!c.queue.empty()) lws_callback_on_writable(wsi);
                break;
            }
        }
        return 0;
    }

    int callback(lws* wsi, lws_callback_reasons reason, void* user, void* in, std::size_t len) {
        Session* s = static_cast<Session*>(user);
        switch (reason) {
            case LWS_CALLBACK_HTTP:
                return http(wsi, s, static_cast<const char*>(in));
            case LWS_CALLBACK_HTTP_WRITEABLE:
                return httpWritable(wsi, s);
            case LWS_CALLBACK_CLOSED_HTTP:
            case LWS_CALLBACK_HTTP_DROP_PROTOCOL:
                dropSend(s);
                break;
            case LWS_CALLBACK_FILTER_PROTOCOL_CONNECTION:
                if (header(wsi, WSI_TOKEN_GET_URI) != "/ws" || !originAllowed(wsi)) return 1;
                return 0;
            case LWS_CALLBACK_ESTABLISHED: {
                if (!s) return -1;
                auto c = std::make_unique<Conn>(config.limits.maxMessageBytes);
                c->id = nextId++;
                c->wsi = wsi;
                if (!rooms->opened(c->id, addressOf(wsi), nowMs())) {
                    lws_close_reason(wsi, LWS_CLOSE_STATUS_POLICY_VIOLATION, nullptr, 0);
                    return -1;
                }
                conns[c->id] = c.get();
                s->conn = c.release();
                return 0;
            }
            case LWS_CALLBACK_RECEIVE:
                if (!s || !s->conn) return -1;
                return receive(wsi, *s->conn, in, len);
            case LWS_CALLBACK_SERVER_WRITEABLE:
                if (!s || !s->conn) return 0;
                return writable(wsi, *s->conn);
            case LWS_CALLBACK_CLOSED:
                if (s && s->conn) {
                    rooms->closed(s->conn->id, nowMs());
                    conns.erase(s->conn->id);
                    delete s->conn;
                    s->conn = nullptr;
                }
                break;
            default:
                break;
        }
        return lws_callback_http_dummy(wsi, reason, user, in, len);
    }

    static int entry(lws* wsi, lws_callback_reasons reason, void* user, void* in, std::size_t len) {
        auto* self = static_cast<Impl*>(lws_context_user(lws_get_context(wsi)));
        if (!self) return lws_callback_http_dummy(wsi, reason, user, in, len);
        return self->callback(wsi, reason, user, in, len);
    }
};

Server::Server(Config config) : impl_(std::make_unique<Impl>(std::move(config))) {}

Server::~Server() {
    // The tick stops the loop once stopping: due again while the context closes its handles,
    // it cut that short, and the second destroy below unloaded libuv's plugin under close
    // callbacks still queued (a crash now and then, when teardown ran slow).
    if (impl_->context) lws_sul_cancel(&impl_->tickTimer.sul);
    if (impl_->context) lws_context_destroy(impl_->context);
    // Redis's handles keep a loop running: they go first (the rooms stay for the closings).
    if (auto* shared = dynamic_cast<RedisRooms*>(impl_->rooms.get())) shared->stopAsync();
    if (impl_->loopMade) {
        // libwebsockets closes its handles on the loop: every one, till none is left.
        while (uv_run(&impl_->loop, UV_RUN_DEFAULT) != 0) {
        }
        // Ended on the loop already where a version does so (then cleared through pcontext).
        if (impl_->context) lws_context_destroy(impl_->context);
        while (uv_run(&impl_->loop, UV_RUN_DEFAULT) != 0) {
        }
        uv_loop_close(&impl_->loop);
    }
    for (auto& [id, c] : impl_->conns) delete c;
}

bool Server::start(std::string& error) {
    Impl& m = *impl_;

    if (!m.files.usable()) {
        error = "the web folder " + m.config.web + " cannot be opened";
        return false;
    }
    if (!addressIsOurs(m.config.bind)) {
        error = "cannot serve on " + m.config.bind + ": not an address or interface of this machine";
        return false;
    }
    lws_set_log_level(LLL_ERR | LLL_WARN, logLine);

    m.protocols[0] = {};
    m.protocols[0].name = "rinkora";
    m.protocols[0].callback = &Impl::entry;
    m.protocols[0].per_session_data_size = sizeof(Session);
    m.protocols[0].rx_buffer_size = m.config.limits.maxMessageBytes;
    // Idle connections are pinged, and hung up when even that goes unanswered.
    const auto ping = static_cast<std::uint16_t>(std::min(30000.0, m.config.limits.pingSeconds));
    m.idlePolicy.secs_since_valid_ping = ping;
    m.idlePolicy.secs_since_valid_hangup = static_cast<std::uint16_t>(2 * ping);

    lws_context_creation_info info{};
    info.port = m.config.port;
    info.iface = m.config.bind.c_str();
    info.protocols = m.protocols;
    info.user = &m;
    info.gid = -1;
    info.uid = -1;
    // Half-open and slow-loris connections: libwebsockets closes what has not finished its
    // request (or handshake) by then.
    info.timeout_secs = static_cast<unsigned int>(m.config.limits.handshakeSeconds);
    info.timeout_secs_ah_idle = info.timeout_secs;
    info.max_http_header_data = 4096;
    info.retry_and_idle_policy = &m.idlePolicy;
    info.alpn = "http/1.1";
    info.pcontext = &m.context;  // cleared once the context has ended
    info.options = LWS_SERVER_OPTION_VALIDATE_UTF8 | LWS_SERVER_OPTION_DISABLE_IPV6;
    if (m.config.bind.find(':') != std::string::npos) info.options &= ~LWS_SERVER_OPTION_DISABLE_IPV6;
    if (!m.config.tlsCert.empty()) {
        info.options |= LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT;
        info.ssl_cert_filepath = m.config.tlsCert.c_str();
        info.ssl_private_key_filepath = m.config.tlsKey.c_str();
    }
    // First on libwebsockets' own loop, which also says whether the address and the certificate
    // serve (a context can come without its listening vhost); then, where libuv's plugin is
    // there (libwebsockets-evlib-uv), again on libuv's loop. A failed context on libuv's loop
    // cannot be torn down cleanly, hence the trial on the plain one.
    const auto failed = [&] {
        error = "cannot serve on " + m.config.bind + ":" + std::to_string(m.config.port) + ": the port is taken" +
                (m.config.tlsCert.empty() ? "" : ", or the TLS certificate and key are not a usable pair");
        return false;
    };
    m.context = lws_create_context(&info);
    m.vhost = m.context ? lws_get_vhost_by_name(m.context, "default") : nullptr;
    if (!m.vhost) {
        if (m.context) lws_context_destroy(m.context);
        m.context = nullptr;
        return failed();
    }
    void* loops[] = {&m.loop};
    if (uv_loop_init(&m.loop) == 0) {
        lws_context_destroy(m.context);
        lws_context_creation_info uv = info;
        uv.options |= LWS_SERVER_OPTION_LIBUV;
        uv.foreign_loops = loops;
        m.context = lws_create_context(&uv);
        m.vhost = m.context ? lws_get_vhost_by_name(m.context, "default") : nullptr;
        m.loopMade = m.vhost != nullptr;
        if (!m.context) {
            uv_loop_close(&m.loop);
            m.context = lws_create_context(&info);
            m.vhost = m.context ? lws_get_vhost_by_name(m.context, "default") : nullptr;
        }
        if (!m.vhost) return failed();  // the port taken in between
    }
    if (!m.makeRooms(error)) return false;
    m.listenPort = lws_get_vhost_listen_port(m.vhost);
    m.tickTimer.owner = &m;
    lws_sul_schedule(m.context, 0, &m.tickTimer.sul, &Impl::onTick, 100 * LWS_US_PER_MS);
    return true;
}

int Server::port() const { return impl_->listenPort; }

std::string Server::url() const {
    const std::string host = impl_->config.bind == "0.0.0.0" ? "127.0.0.1" : impl_->config.bind;
    return (impl_->config.tlsCert.empty() ? "http://" : "https://") +
           (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port()) + "/";
}

void Server::run() {
    if (impl_->loopMade) {
        while (!impl_->stopping.load()) uv_run(&impl_->loop, UV_RUN_DEFAULT);  // until the tick stops it
        return;
    }
    while (!impl_->stopping.load() && lws_service(impl_->context, 0) >= 0) {
    }
}

void Server::stop() {
    impl_->stopping.store(true);
    if (impl_->context) lws_cancel_service(impl_->context);
}

std::uint64_t Server::queueDrops() const { return impl_->queueDrops.load(std::memory_order_relaxed); }

}  // namespace rk::server
