#pragma once
// What one connection, one address and the whole server may ask of it. Every figure is a
// setting (settings.hpp); tests shorten the times.
#include <algorithm>
#include <cstddef>

namespace rk::server {

struct Limits {
    std::size_t maxMessageBytes = 16384;  // one WebSocket message, text or binary
    std::size_t maxDataBytes = 8192;      // a signal's or event's data
    double messagesPerSecond = 200;       // per connection: a relayed match sends 60
    double messageBurst = 400;
    double addressMessagesPerSecond = 2000;  // all connections of one address together
    double addressMessageBurst = 4000;
    double createsPerMinute = 10;  // rooms made by one connection
    double createBurst = 5;
    double addressCreatesPerMinute = 30;  // by one address
    double addressCreateBurst = 10;
    std::size_t connectionsPerAddress = 64;  // over all processes, with Redis
    std::size_t maxConnections = 20000;      // on this process
    std::size_t maxRooms = 20000;            // with a player on this process
    std::size_t queueMessages = 256;         // waiting to be sent to one player; the oldest go first
    std::size_t handshakeSeconds = 10;       // an HTTP request or WebSocket handshake not done by then is closed
    double idleSeconds = 60;                 // a connection in no room that says nothing is closed
    double pingSeconds = 20;                 // a quiet connection is pinged, and hung up after twice this
    double roomExpirySeconds = 600;          // a room nobody joined
    double graceSeconds = 20;                // a dropped player's place is held for a resume
    double tombstoneSeconds = 3600;          // a gone room is still known, to answer `expired`
};

// A token bucket: `burst` at once, refilled at `perMs`.
struct Bucket {
    double tokens = -1;  // full on first use
    double lastMs = 0;
    bool take(double nowMs, double perMs, double burst) {
        if (tokens < 0)
            tokens = burst;
        else
            tokens = std::min(burst, tokens + std::max(0.0, nowMs - lastMs) * perMs);
        lastMs = nowMs;
        if (tokens < 1) return false;
        tokens -= 1;
        return true;
    }
    bool full(double nowMs, double perMs, double burst) const {
        return tokens < 0 || tokens + std::max(0.0, nowMs - lastMs) * perMs >= burst;
    }
};

// Messages refused for the rate within one second: a connection that keeps sending past its
// rate (a flood, not a burst) is hung up rather than read for ever.
struct FloodGuard {
    double windowMs = -1e18;
    double refused = 0;
    bool over(double nowMs, double allowed) {
        if (nowMs - windowMs >= 1000) windowMs = nowMs, refused = 0;
        return ++refused > allowed;
    }
};

}  // namespace rk::server
