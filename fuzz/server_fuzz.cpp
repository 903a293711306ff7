// The server's message reader and its rooms: any bytes as one request and as one per-frame
// message header, then as a conversation of four connections with the rooms, where
// $CODE, $ID and $TOKEN stand for what the server handed out last, so that the fuzzer
// reaches joined rooms, resumes and relays. Nothing may crash, throw or outgrow its bounds.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "message.hpp"
#include "rooms.hpp"

namespace {

using nlohmann::json;

struct Sink : rk::server::Outbox {
    std::string code, id, token;
    void sendText(rk::server::ConnId, std::string m) override {
        const json j = json::parse(m);  // whatever the server writes is JSON
        if (j.contains("code")) code = j["code"];
        if (j.contains("id")) id = j["id"];
        if (j.contains("token")) token = j["token"];
    }
    void sendBinary(rk::server::ConnId, std::span<const std::uint8_t> b) override {
        if (!rk::server::relayable(b)) std::abort();  // relayed only what passed the check
    }
    void close(rk::server::ConnId) override {}
};

void replace(std::string& s, std::string_view what, const std::string& with) {
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
        s.replace(at, what.size(), with);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view whole(reinterpret_cast<const char*>(data), size);
    rk::server::parseRequest(whole, 8192);
    rk::server::relayable(std::span(data, size));

    // Lines: the first byte picks the connection (low 2 bits) and what happens (the rest).
    rk::server::Limits limits;
    limits.maxRooms = 8;
    Sink sink;
    rk::server::Rooms rooms(limits, json::array(), sink);
    double now = 0;
    std::size_t at = 0;
    for (int line = 0; line < 256 && at < size; ++line) {
        std::size_t end = whole.find('\n', at);
        if (end == std::string_view::npos) end = size;
        const std::string_view l = whole.substr(at, end - at);
        at = end + 1;
        if (l.empty()) continue;
        const auto op = static_cast<std::uint8_t>(l[0]);
        const rk::server::ConnId c = 1 + (op & 3);
        std::string body(l.substr(1));
        replace(body, "$CODE", sink.code);
        replace(body, "$ID", sink.id);
        replace(body, "$TOKEN", sink.token);
        switch ((op >> 2) % 6) {
            case 0:
                rooms.opened(c, (op & 0x80) ? "a" : "b", now);
                break;
            case 1:
                rooms.text(c, body, now);
                break;
            case 2:
                rooms.binary(c, std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()), now);
                break;
            case 3:
                rooms.closed(c, now);
                break;
            case 4:
                now += static_cast<double>(body.size()) * 1000;
                rooms.tick(now);
                break;
            case 5:
                rooms.tooBig(c, now);
                break;
        }
        now += 1;
        if (rooms.rooms() > limits.maxRooms || rooms.tombstones() > limits.maxRooms || rooms.connections() > 4)
            std::abort();
    }
    return 0;
}
