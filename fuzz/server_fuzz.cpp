// The server's message reader and its rooms: any bytes as one request, as one per-frame
// message header, as a stream of WebSocket frames (put together by the connection layer's
// assembler, in pieces as libwebsockets hands them over, each whole message to the rooms),
// then as a conversation of four connections with the rooms, where
// $CODE, $ID and $TOKEN stand for what the server handed out last, so that the fuzzer
// reaches joined rooms, resumes and relays. Nothing may crash, throw or outgrow its bounds.
#include <algorithm>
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

// RFC 6455 frames off the bytes (a client's: masked or not, any length said), each frame's
// payload in pieces of a size the frame's first byte picks.
void frames(std::string_view in, rk::server::Rooms& rooms, std::size_t cap) {
    using Step = rk::server::MessageAssembler::Step;
    rk::server::MessageAssembler rx(cap);
    rooms.opened(9, "f", 0);
    bool binary = false;
    std::size_t at = 0;
    for (int n = 0; n < 256 && at + 2 <= in.size(); ++n) {
        const auto b0 = static_cast<std::uint8_t>(in[at]), b1 = static_cast<std::uint8_t>(in[at + 1]);
        at += 2;
        std::uint64_t said = b1 & 0x7f;
        const int extra = said == 126 ? 2 : said == 127 ? 8 : 0;
        if (at + static_cast<std::size_t>(extra) > in.size()) return;
        if (extra) said = 0;
        for (int i = 0; i < extra; ++i) said = (said << 8) | static_cast<std::uint8_t>(in[at++]);
        if (b1 & 0x80) at = std::min(in.size(), at + 4);  // the mask key (the payload stays as it is)
        const int opcode = b0 & 0x0f;
        if (opcode >= 8) {  // control frames: libwebsockets answers them itself
            at = std::min<std::uint64_t>(in.size(), at + said);
            continue;
        }
        if (opcode == 1 || opcode == 2) binary = opcode == 2;
        const std::size_t chunk = 1 + (b0 & 0x70) * 37;
        std::uint64_t left = said;
        bool first = opcode != 0;
        do {
            const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>({left, chunk, in.size() - at}));
            const std::string_view piece = in.substr(at, take);
            at += take;
            left -= take;
            const bool last = (b0 & 0x80) && left == 0;
            const Step step = rx.add(piece, first, last, static_cast<std::size_t>(left));
            if (rx.message().size() > cap) std::abort();  // never keeps more than the cap
            first = false;
            if (step == Step::Close) return;
            if (step == Step::TooBig) rooms.tooBig(9, 0);
            if (step == Step::Message) {
                if (binary)
                    rooms.binary(
                        9, std::span(reinterpret_cast<const std::uint8_t*>(rx.message().data()), rx.message().size()),
                        0);
                else
                    rooms.text(9, rx.message(), 0);
            }
            if (take == 0) return;  // the input ran out inside the frame
        } while (left > 0);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view whole(reinterpret_cast<const char*>(data), size);
    rk::server::parseRequest(whole, 8192);
    rk::server::relayable(std::span(data, size));
    {
        Sink sink;
        rk::server::Rooms rooms(rk::server::Limits{}, json::array(), sink);
        frames(whole, rooms, 1024);
    }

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
