/*
 * Runs a real server for each test and cleans up after it. The constructor makes a temporary
 * folder with a web folder inside; a test fills it through write, adjusts what config returns and
 * hands it to start, which runs the server in thread_ and leaves its port in port_. From then on
 * the test acts as a client on its own thread, with the expect helpers reading one message at a
 * time. The destructor stops the server, joins the thread and only then deletes the folder.
 */
#pragma once
// The real server on 127.0.0.1, on a free port, in a thread of the test; a web folder of a
// few files made for the test; helpers that make a room of two.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "server.hpp"
#include "ws_client.hpp"

namespace rk::test {

// The resize fills only the new bytes, so the four header bytes stay: kind 5 with a body of 3
// gives 52 4B 01 05 07 07 07.
inline std::vector<std::uint8_t> wireMessage(std::uint8_t kind, std::size_t bodyBytes, std::uint8_t fill = 7) {
    std::vector<std::uint8_t> m = {0x52, 0x4B, 1, kind};
    m.resize(4 + bodyBytes, fill);
    return m;
}

inline std::string bytesText(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

class ServerTest : public ::testing::Test {
protected:
    ServerTest() {
        // mkdtemp writes the chosen name over the six X's, so this must be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/rk-server-test-XXXXXX";
        base_ = ::mkdtemp(tmpl);
        web_ = base_ + "/web";
        std::filesystem::create_directories(web_ + "/sub");
    }
    ~ServerTest() override {
        if (server_) {
            // stop comes before join, because the thread ends only when run returns. The thread is
            // not joinable if start failed before making it.
            server_->stop();
            if (thread_.joinable()) thread_.join();
        }
        std::error_code ec;
        std::filesystem::remove_all(base_, ec);
    }

    void write(const std::string& relative, const std::string& bytes) {
        std::ofstream(web_ + "/" + relative, std::ios::binary) << bytes;
    }

    server::Config config() {
        server::Config c;
        // Port 0 lets the system pick a free one; start reads the real number back.
        c.port = 0;
        c.web = web_;
        return c;
    }

    void start(server::Config c) {
        server_ = std::make_unique<server::Server>(std::move(c));
        std::string error;
        // A failed ASSERT leaves this function only, so the calling test goes on with no thread
        // running and port_ still 0.
        ASSERT_TRUE(server_->start(error)) << error;
        port_ = server_->port();
        ASSERT_GT(port_, 0);
        thread_ = std::thread([this] { server_->run(); });
    }

    // The next message must be of type t; gives it.
    static nlohmann::json expect(WsClient& c, const std::string& t, int timeoutMs = 3000) {
        nlohmann::json m = c.nextJson(timeoutMs);
        EXPECT_TRUE(m.is_object() && m.value("t", "") == t) << "wanted " << t << ", got " << m.dump();
        // An empty object stands in for a missing message, so that a caller's value() gives its
        // default and does not throw.
        return m.is_object() ? m : nlohmann::json::object();
    }
    static void expectError(WsClient& c, const std::string& reason, const std::string& of) {
        nlohmann::json m = expect(c, "error");
        EXPECT_EQ(m.value("reason", ""), reason) << m.dump();
        // The default "?" makes a missing "of" fail even where the test wants an empty one.
        EXPECT_EQ(m.value("of", "?"), of) << m.dump();
    }
    // Nothing more arrives within ms.
    static void expectQuiet(WsClient& c, int ms = 150) {
        auto f = c.next(ms);
        EXPECT_FALSE(f) << "unexpected: " << (f ? f->payload : "");
    }

    static nlohmann::json createMsg(const std::string& build = "1.0") {
        return {{"t", "create"}, {"v", 1}, {"build", build}};
    }
    static nlohmann::json joinCode(const std::string& code, const std::string& build = "1.0") {
        return {{"t", "join"}, {"v", 1}, {"build", build}, {"code", code}};
    }

    // Host and guest in one room: created and joined answered, the host told.
    struct Pair {
        std::unique_ptr<WsClient> host, guest;
        nlohmann::json created, joined;
    };
    Pair pair() {
        Pair p;
        p.host = std::make_unique<WsClient>(port_);
        p.guest = std::make_unique<WsClient>(port_);
        EXPECT_TRUE(p.host->open() && p.guest->open());
        p.host->sendJson(createMsg());
        p.created = expect(*p.host, "created");
        p.guest->sendJson(joinCode(p.created.value("code", "")));
        p.joined = expect(*p.guest, "joined");
        // Reading the host's notice here keeps it from being the first thing a test finds on the
        // host's connection.
        EXPECT_EQ(expect(*p.host, "peer").value("state", ""), "joined");
        return p;
    }

    std::string base_, web_;
    std::unique_ptr<server::Server> server_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace rk::test
