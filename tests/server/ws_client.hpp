/*
 * Talks to the server over plain blocking sockets, as a one-shot HTTP request or as a WebSocket.
 * Socket collects received bytes in a buffer; the parsers above it call fill until enough has
 * come, look at the bytes in place, and take what they have understood. http reads one whole
 * response and gives it back, while WsClient does the handshake in its constructor and then sends
 * and reads frames on the same Socket. Failures show as false, an empty optional or a status of 0,
 * and the tests judge those.
 */
#pragma once
// A small blocking WebSocket and HTTP client for the server's tests: it speaks to 127.0.0.1
// only, waits on poll() with a deadline on every read, and can send what no browser would
// (frames that lie about their length, text that is not UTF-8).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rk::test {

// Owns one descriptor, with -1 meaning closed, and the bytes received but not yet taken.
class Socket {
public:
    Socket() = default;
    explicit Socket(int port) {
        // SOCK_CLOEXEC keeps programs started by a test from inheriting the connection and holding
        // it open after close.
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        // A refused connection leaves no descriptor, so ok() is the one check a caller needs.
        if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) close();
        // Small frames go out at once and are not held back to be joined with later ones.
        int one = 1;
        if (fd_ >= 0) ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~Socket() { close(); }
    // The source gives up its descriptor, otherwise both destructors would close the same number.
    Socket(Socket&& o) noexcept : fd_(o.fd_), in_(std::move(o.in_)), eof_(o.eof_) { o.fd_ = -1; }
    Socket& operator=(Socket&& o) noexcept {
        close();
        fd_ = o.fd_;
        in_ = std::move(o.in_);
        o.fd_ = -1;
        return *this;
    }
    bool ok() const { return fd_ >= 0; }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    bool send(std::string_view bytes) {
        std::size_t done = 0;
        while (fd_ >= 0 && done < bytes.size()) {
            // One call may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a
            // connection closed by the server into an error return, where SIGPIPE would end the
            // test program.
            const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return done == bytes.size();
    }
    // At least `count` bytes buffered, within the deadline; false at end of stream or time.
    bool fill(std::size_t count, int timeoutMs) {
        // The deadline is fixed once, so bytes that trickle in do not extend it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // Bytes already buffered are enough by themselves, even after the connection has ended.
        while (in_.size() < count) {
            if (fd_ < 0) return false;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
            char buf[65536];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) {
                // Set at end of stream and on a receive error, but not when time runs out;
                // closedWithin needs that difference.
                eof_ = true;
                return false;
            }
            in_.append(buf, static_cast<std::size_t>(n));
        }
        return true;
    }
    // Gives fewer than n bytes if fewer are buffered, so callers that need all of them call fill
    // first.
    std::string take(std::size_t n) {
        std::string out = in_.substr(0, n);
        in_.erase(0, n);
        return out;
    }
    std::string& buffered() { return in_; }
    bool eof() const { return eof_; }

private:
    int fd_ = -1;
    std::string in_;
    bool eof_ = false;
};

struct HttpResponse {
    // Stays 0 when no full response head arrived, which tests use to see a refused or dropped
    // connection.
    int status = 0;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

// One request, "Connection: close"; path goes out exactly as given.
inline HttpResponse http(int port, const std::string& path, const std::vector<std::string>& headers = {},
                         const std::string& method = "GET") {
    HttpResponse r;
    Socket s(port);
    std::string req =
        method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n";
    for (const auto& h : headers) req += h + "\r\n";
    req += "\r\n";
    if (!s.ok() || !s.send(req)) return r;
    std::size_t end = std::string::npos;
    // Asking for one byte more than is buffered waits for whatever comes next, then the search for
    // the blank line runs again. The count of 100 bounds a head that comes in pieces.
    for (int i = 0; i < 100 && (end = s.buffered().find("\r\n\r\n")) == std::string::npos; ++i)
        if (!s.fill(s.buffered().size() + 1, 3000)) break;
    if (end == std::string::npos) return r;
    const std::string head = s.take(end + 4);
    // In "HTTP/1.1 200 OK" the first space is at 8, so atoi starts at 9 and stops after 200.
    r.status = std::atoi(head.c_str() + head.find(' ') + 1);
    std::size_t line = head.find("\r\n") + 2;
    while (line < head.size()) {
        const std::size_t next = head.find("\r\n", line);
        const std::string h = head.substr(line, next - line);
        line = next + 2;
        const auto colon = h.find(':');
        // The blank line that ends the head comes through here as an empty string and is skipped;
        // line then equals the head's size and the loop ends.
        if (colon == std::string::npos) continue;
        std::string name = h.substr(0, colon);
        // The cast matters: tolower is undefined for a negative char.
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string value = h.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(value.begin());
        // If a name comes twice, the last value stays.
        r.headers[name] = value;
    }
    // An answer to HEAD may state a content-length but carries no body, so waiting for those bytes
    // would only run into the timeout.
    if (method == "HEAD") return r;
    if (auto cl = r.headers.find("content-length"); cl != r.headers.end()) {
        const std::size_t n = std::stoul(cl->second);
        // The result of fill is not checked: a body cut short is returned as far as it came, and
        // the test's comparison shows it.
        s.fill(n, 5000);
        r.body = s.take(n);
    } else {
        // With no length given, the body runs until the server closes; two seconds without a byte
        // end it too.
        while (s.fill(s.buffered().size() + 1, 2000)) {
        }
        r.body = s.take(s.buffered().size());
    }
    return r;
}

struct Frame {
    int opcode = 0;  // 1 text, 2 binary, 8 close
    std::string payload;
};

class WsClient {
public:
    // Opens /ws (or path); the handshake's status is in status() (101 when open).
    explicit WsClient(int port, const std::string& path = "/ws", const std::string& origin = "",
                      const std::string& extraHeader = "")
        : s_(port) {
        std::string req = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                          "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
        if (!origin.empty()) req += "Origin: " + origin + "\r\n";
        if (!extraHeader.empty()) req += extraHeader + "\r\n";
        req += "\r\n";
        // Each early return leaves status_ at 0, so open() is false.
        if (!s_.ok() || !s_.send(req)) return;
        std::size_t end = std::string::npos;
        for (int i = 0; i < 100 && (end = s_.buffered().find("\r\n\r\n")) == std::string::npos; ++i)
            if (!s_.fill(s_.buffered().size() + 1, 3000)) break;
        if (end == std::string::npos) return;
        // Only the head is taken. Frames that came in the same read stay buffered for next().
        const std::string head = s_.take(end + 4);
        status_ = std::atoi(head.c_str() + head.find(' ') + 1);
    }
    int status() const { return status_; }
    bool open() const { return status_ == 101; }

    bool sendText(std::string_view text) { return sendFrame(1, text); }
    bool sendJson(const nlohmann::json& j) { return sendText(j.dump()); }
    bool sendBinary(const std::vector<std::uint8_t>& b) {
        return sendFrame(2, std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
    }
    // One masked frame; declared (if given) is the length its header claims.
    bool sendFrame(int opcode, std::string_view payload, bool fin = true, std::optional<std::uint64_t> declared = {}) {
        // Only the header uses n. The payload goes out at its real size, so a declared length of
        // 1000 with 5 bytes leaves the server waiting for 995 more.
        const std::uint64_t n = declared.value_or(payload.size());
        std::string f;
        f += static_cast<char>((fin ? 0x80 : 0) | opcode);
        // A length below 126 fits in the second byte; 126 there announces two length bytes and 127
        // eight, highest first. The 0x80 marks the frame as masked. A length of 300 gives FE 01
        // 2C.
        if (n < 126) {
            f += static_cast<char>(0x80 | n);
        } else if (n < 65536) {
            f += static_cast<char>(0x80 | 126);
            f += static_cast<char>(n >> 8);
            f += static_cast<char>(n & 0xff);
        } else {
            f += static_cast<char>(0x80 | 127);
            for (int i = 7; i >= 0; --i) f += static_cast<char>((n >> (8 * i)) & 0xff);
        }
        // The protocol requires frames from a client to be masked; a fixed mask will do, and keeps
        // the bytes the same on each run.
        const unsigned char mask[4] = {0x12, 0x34, 0x56, 0x78};
        for (unsigned char m : mask) f += static_cast<char>(m);
        for (std::size_t i = 0; i < payload.size(); ++i) f += static_cast<char>(payload[i] ^ mask[i % 4]);
        return s_.send(f);
    }

    // The next text, binary or close frame (pings answered on the way), within timeoutMs.
    std::optional<Frame> next(int timeoutMs = 3000) {
        for (int guard = 0; guard < 1000; ++guard) {
            // Nothing is taken from the buffer until the whole frame is there, so a timeout
            // halfway leaves it intact for a later call.
            if (!s_.fill(2, timeoutMs)) return std::nullopt;
            const auto b = reinterpret_cast<const unsigned char*>(s_.buffered().data());
            // The mask drops the FIN bit. Fragments are not put together: each comes back as a
            // frame of its own, with opcode 0 after the first.
            const int opcode = b[0] & 0x0f;
            std::uint64_t n = b[1] & 0x7f;
            std::size_t head = 2;
            if (n == 126) head = 4;
            if (n == 127) head = 10;
            if (!s_.fill(head, timeoutMs)) return std::nullopt;
            // The pointer is fetched again because fill may have appended to the buffer and moved
            // it.
            const auto h = reinterpret_cast<const unsigned char*>(s_.buffered().data());
            if (head == 4) n = (std::uint64_t{h[2]} << 8) | h[3];
            if (head == 10) {
                n = 0;
                for (int i = 2; i < 10; ++i) n = (n << 8) | h[i];
            }
            // A claimed length over 64 MiB is given up on before any waiting for it.
            if (n > (64u << 20) || !s_.fill(head + n, timeoutMs)) return std::nullopt;
            s_.take(head);
            Frame f{opcode, s_.take(static_cast<std::size_t>(n))};
            if (opcode == 9) {
                // A pong must carry the ping's own payload back.
                sendFrame(10, f.payload);
                continue;
            }
            if (opcode == 10) continue;
            return f;
        }
        return std::nullopt;
    }
    // The next text message as JSON (null when none came, or it was no JSON).
    nlohmann::json nextJson(int timeoutMs = 3000) {
        auto f = next(timeoutMs);
        // A binary or close frame also gives null, and is used up by this call.
        if (!f || f->opcode != 1) return nullptr;
        // With exceptions turned off, bad JSON gives a discarded value, for which is_object() is
        // false.
        return nlohmann::json::parse(f->payload, nullptr, false);
    }
    // Whether the server closes the connection within timeoutMs (what arrives first is skipped).
    bool closedWithin(int timeoutMs) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < until) {
            // Short waits let the loop look at its own deadline often.
            auto f = next(50);
            if (f && f->opcode == 8) return true;
            // No frame may only mean a quiet connection; eof() tells that from one that ended
            // without a close frame.
            if (!f && s_.eof()) return true;
        }
        return false;
    }
    // Closes the socket with no close frame first, as when a player's connection is lost.
    void drop() { s_.close(); }

private:
    Socket s_;
    int status_ = 0;
};

}  // namespace rk::test
