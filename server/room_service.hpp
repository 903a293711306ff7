#pragma once
// What the connection layer (server.cpp) drives, whichever room directory is behind it: it
// feeds in what arrives and does what it is told through an Outbox; time comes in as
// milliseconds, so tests and the fuzz target drive it on a clock of their own.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "turn.hpp"

namespace rk::server {

using ConnId = std::uint64_t;

class Outbox {
public:
    virtual ~Outbox() = default;
    virtual void sendText(ConnId to, std::string json) = 0;
    virtual void sendBinary(ConnId to, std::span<const std::uint8_t> bytes) = 0;
    virtual void close(ConnId c) = 0;  // the connection goes; closed() follows
};

struct Counters {
    std::uint64_t messagesIn = 0;  // text and binary, from players
    std::uint64_t roomsMade = 0, roomsExpired = 0, roomsFinished = 0;
    std::uint64_t relayed = 0, dropped = 0;                                 // binary messages
    std::uint64_t rateLimited = 0, malformed = 0, tooBig = 0, refused = 0;  // refused: not_found, full, ...
    std::uint64_t connectionsRefused = 0;                                   // too many from one address, or in all
    std::uint64_t idleClosed = 0;                                           // connections in no room that said nothing
    std::uint64_t redisErrors = 0;  // directory requests that failed or timed out
    std::uint64_t floods = 0;       // connections hung up for sending far past their rate
};

// What the connection layer drives: the rooms of this process alone (Rooms), or a directory
// shared by several processes through Redis (RedisRooms).
class RoomService {
public:
    virtual ~RoomService() = default;
    // A new connection from an address; false when that address (or the server) has too many.
    virtual bool opened(ConnId c, const std::string& address, double nowMs) = 0;
    virtual void text(ConnId c, std::string_view message, double nowMs) = 0;
    virtual void binary(ConnId c, std::span<const std::uint8_t> message, double nowMs) = 0;
    virtual void tooBig(ConnId c, double nowMs) = 0;  // the connection layer refused an oversized message
    virtual void closed(ConnId c, double nowMs) = 0;
    // Expiry, the grace of dropped players, idle connections. Often (every 100 ms or so).
    virtual void tick(double nowMs) = 0;
    virtual void setTurn(Turn turn, std::function<std::int64_t()> unixSeconds) = 0;

    virtual std::size_t rooms() const = 0;        // rooms with a player on this process
    virtual std::size_t connections() const = 0;  // WebSockets open
    virtual std::size_t players() const = 0;      // connections seated in a room
    virtual const Counters& counters() const = 0;
};

// Fills bytes from the OS's random source.
using RandomFill = std::function<void(std::span<std::uint8_t>)>;
void osRandom(std::span<std::uint8_t> out);

// Shared by both room directories (in memory, over Redis).
// Tokens compared in time independent of where they first differ.
bool sameSecret(const std::string& a, const std::string& b);
std::string randomHex(const RandomFill& random, std::size_t bytes);
// A room code from one draw of random bytes, every character an even share; empty when too
// few bytes fell in range, and the caller draws again.
std::string drawCode(const RandomFill& random);
inline constexpr std::string_view kCodeAlphabet = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";

}  // namespace rk::server
