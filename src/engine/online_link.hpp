#pragma once
// A connection to the online server and, through it, to the other player. Everything
// arrives in poll(), once a frame; nothing blocks and nothing calls back inside a send.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rk::engine {

struct LinkEvent {
    enum class Kind {
        Opened,        // the WebSocket to the server is up
        Text,          // one JSON message from the server
        Binary,        // one per-frame message from the other player (direct or relayed)
        DirectOpened,  // the data channel to the other player is open
        DirectClosed,  // ... and closed again: binary goes through the server's relay
        Closed,        // the WebSocket is gone; data says why
    };
    Kind kind = Kind::Closed;
    std::string data;
};

class OnlineLink {
public:
    virtual ~OnlineLink() = default;
    // To the server, over the WebSocket: one JSON message.
    virtual void sendText(std::string_view json) = 0;
    // To the other player: over the data channel when it is open, else relayed by the server.
    virtual void sendBinary(std::span<const std::uint8_t> bytes) = 0;
    // What arrived since the last call, in order.
    virtual void poll(std::vector<LinkEvent>& out) = 0;
    virtual bool isOpen() const = 0;    // the WebSocket to the server is up
    virtual bool isDirect() const = 0;  // the data channel is open
    virtual void close() = 0;
};

}  // namespace rk::engine
