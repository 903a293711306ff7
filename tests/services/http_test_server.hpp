/*
 * Serves HTTP requests from one background thread, which the constructor starts once the listening
 * socket is open and the destructor joins. The thread takes one connection at a time, reads until
 * the announced body is complete, and stores the parsed request under a mutex before it answers. A
 * client that has its answer can therefore count on finding its request in the list. A given
 * answer function writes the whole reply itself; without one a fixed 200 goes out. A separate
 * helper turns a form body back into its fields for comparison.
 */
#pragma once
// A tiny HTTP server on 127.0.0.1 for tests: records each request and answers 200, or
// answers the way a given function does.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback.hpp"

namespace rk::test {

struct HttpRequest {
    std::string method, target, body;
    std::map<std::string, std::string> headers;  // names in lower case
};

class HttpTestServer {
public:
    // Writes the answer on the connection; `stopping` turns true when the server goes.
    using Answer = std::function<void(int fd, const std::atomic<bool>& stopping)>;

    explicit HttpTestServer(Answer answer = {}) : answer_(std::move(answer)) {
        // The socket must be open before the thread starts, since serve() polls it at once.
        fd_ = openLoopbackListener(port_);
        thread_ = std::thread([this] { serve(); });
    }
    ~HttpTestServer() {
        // The order matters: the flag ends the loop in serve(), the join waits for that, and only
        // then may the socket be closed. An answer function still at work holds up the join until
        // it returns.
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Hands out a copy made under the lock, so the caller can go through it while the thread adds
    // more.
    std::vector<HttpRequest> requests() const {
        std::lock_guard<std::mutex> l(m_);
        return requests_;
    }

private:
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex m_;
    std::vector<HttpRequest> requests_;
    Answer answer_;

    void serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // Waits 20 ms at most, so that stop_ is noticed even when nobody connects.
            if (::poll(&p, 1, 20) <= 0) continue;
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            handle(c);
            ::close(c);
        }
    }

    void handle(int c) {
        std::string data;
        char buf[4096];
        size_t headerEnd = std::string::npos;
        size_t need = 0;
        for (;;) {
            pollfd p{c, POLLIN, 0};
            // A client that stays silent for two seconds is dropped, with neither a recorded
            // request nor an answer.
            if (::poll(&p, 1, 2000) <= 0) return;
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) return;  // a bare connect, as the internet check makes
            data.append(buf, static_cast<size_t>(n));
            if (headerEnd == std::string::npos) {
                // Searches all the data so far, because the blank line may be split between two
                // reads.
                headerEnd = data.find("\r\n\r\n");
                if (headerEnd == std::string::npos) continue;
                // The 4 is the length of the blank line mark. With headers that end at 100 and a
                // Content-Length of 30, 134 bytes are needed.
                need = headerEnd + 4 + contentLength(data.substr(0, headerEnd));
            }
            if (data.size() >= need) break;
        }
        HttpRequest r = parse(data, headerEnd);
        {
            // The lock covers the push alone; held during a long answer, it would block
            // requests().
            std::lock_guard<std::mutex> l(m_);
            requests_.push_back(std::move(r));
        }
        if (answer_) {
            answer_(c, stop_);
            return;
        }
        // The Content-Length of 11 counts the ten characters of the JSON and its newline, and must
        // change with them.
        const std::string answer =
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\n"
            "Connection: close\r\n\r\n{\"id\":\"1\"}\n";
        ::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
    }

    static std::string lower(std::string s) {
        for (auto& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return s;
    }
    static size_t contentLength(const std::string& head) {
        const auto l = lower(head);
        const auto at = l.find("content-length:");
        // The 15 skips the header's name and colon; stoul passes over the space and stops after
        // the digits. Without the header the request ends with its headers.
        return at == std::string::npos ? 0 : std::stoul(l.substr(at + 15));
    }
    static HttpRequest parse(const std::string& data, size_t headerEnd) {
        HttpRequest r;
        const std::string head = data.substr(0, headerEnd);
        size_t lineEnd = head.find("\r\n");
        const std::string first = head.substr(0, lineEnd);
        // For "POST /me/feed HTTP/1.1" the spaces are at 4 and 13, so the target is the 8
        // characters from 5.
        const auto s1 = first.find(' '), s2 = first.find(' ', s1 + 1);
        r.method = first.substr(0, s1);
        r.target = first.substr(s1 + 1, s2 - s1 - 1);
        // lineEnd stands on the line break before the next header. The last header has no break
        // after it, so next becomes npos and ends the loop.
        while (lineEnd != std::string::npos && lineEnd < head.size()) {
            const size_t next = head.find("\r\n", lineEnd + 2);
            const std::string line =
                head.substr(lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
            const auto colon = line.find(':');
            if (colon != std::string::npos) {
                std::string v = line.substr(colon + 1);
                while (!v.empty() && v.front() == ' ') v.erase(v.begin());
                r.headers[lower(line.substr(0, colon))] = v;
            }
            lineEnd = next;
        }
        r.body = data.substr(headerEnd + 4);
        return r;
    }
};

// Decodes application/x-www-form-urlencoded text.
inline std::map<std::string, std::string> decodeForm(const std::string& body) {
    auto unescape = [](const std::string& s) {
        std::string out;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '+') {
                out += ' ';
            } else if (s[i] == '%' && i + 2 < s.size()) {
                // For example, %3D gives the character with code 61, an equals sign. The two
                // digits are then skipped.
                out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                out += s[i];
            }
        }
        return out;
    };
    std::map<std::string, std::string> fields;
    size_t start = 0;
    // After the last field start is one past the size, which ends the loop. An empty body gives
    // one empty pair, which is left out.
    while (start <= body.size()) {
        size_t amp = body.find('&', start);
        if (amp == std::string::npos) amp = body.size();
        const std::string pair = body.substr(start, amp - start);
        // Pairs are split before they are unescaped, so an escaped & or = inside a value does not
        // cut it.
        const auto eq = pair.find('=');
        if (!pair.empty())
            fields[unescape(pair.substr(0, eq))] = eq == std::string::npos ? "" : unescape(pair.substr(eq + 1));
        start = amp + 1;
    }
    return fields;
}

}  // namespace rk::test
