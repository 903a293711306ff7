#pragma once
// Who is in which room, and what each message does: the whole of the server's rules, with no
// network in it. The connection layer (server.cpp) feeds it what arrives and does what it is
// told through an Outbox; time comes in as milliseconds, so tests and the fuzz target drive it
// on a clock of their own.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "limits.hpp"
#include "message.hpp"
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

class Rooms final : public RoomService {
public:
    // ice: the ICE servers handed to every player, a JSON array.
    Rooms(const Limits& limits, nlohmann::json ice, Outbox& out, RandomFill random = osRandom);
    ~Rooms();
    // TURN credentials for each player (made when a player is seated); unixSeconds: the clock
    // their expiry is counted on.
    void setTurn(Turn turn, std::function<std::int64_t()> unixSeconds) override;

    bool opened(ConnId c, const std::string& address, double nowMs) override;
    void text(ConnId c, std::string_view message, double nowMs) override;
    void binary(ConnId c, std::span<const std::uint8_t> message, double nowMs) override;
    void tooBig(ConnId c, double nowMs) override;
    void closed(ConnId c, double nowMs) override;
    void tick(double nowMs) override;

    std::size_t rooms() const override { return rooms_.size(); }
    std::size_t connections() const override { return conns_.size(); }
    std::size_t players() const override;
    std::size_t addresses() const { return addresses_.size(); }
    std::size_t tombstones() const { return tombstones_.size(); }
    const Counters& counters() const override { return counters_; }
    // The next code the server would pick is random; tests that need a room's code read it
    // from the `created` answer.

    static constexpr std::string_view kCodeAlphabet = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";

private:
    struct Seat {
        enum class State { Empty, Here, Lost, Left };
        State state = State::Empty;
        std::string token;
        ConnId conn = 0;
        double lostAtMs = 0;
    };
    struct Room {
        std::string code, id;
        std::int64_t v = 0;
        std::string build;
        double createdMs = 0;
        std::array<Seat, 2> seats;  // host, guest
    };
    struct Address {
        std::size_t connections = 0;
        Bucket messages, creates;
    };
    struct Conn {
        std::string address;
        Address* addr = nullptr;  // its entry in addresses_, there as long as the connection
        Room* room = nullptr;
        int seat = 0;
        double lastMs = 0;
        double lastRateErrorMs = -1e18;
        bool closing = false;
        Bucket messages, creates;
        FloodGuard flood;
    };
    struct Tombstone {
        std::string code;
        std::array<std::string, 2> tokens;
        double untilMs = 0;
    };

    bool admit(Conn& conn, double nowMs);
    bool flooding(ConnId c, Conn& conn, double nowMs);  // hung up for it
    void handle(ConnId c, Conn& conn, const Request& r, double nowMs);
    void create(ConnId c, Conn& conn, const Request& r, double nowMs);
    void join(ConnId c, Conn& conn, const Request& r, double nowMs);
    void resume(ConnId c, Conn& conn, const Request& r, double nowMs);
    Seat* seatOf(Conn& conn, const std::string& token);
    void leaveSeat(Conn& conn);           // the connection's own leave
    void seatGone(Room& room, int seat);  // left or out of grace: tells the other, may end the room
    void removeRoom(Room& room, bool expired, double nowMs);
    void tellOther(Room& room, int seat, const std::string& message);
    void refuse(ConnId c, Reason reason, std::string_view of);
    std::string newCode();
    nlohmann::json seated(const Room& room, int seat, std::string_view t);

    Limits limits_;
    nlohmann::json ice_;
    Turn turn_;
    std::function<std::int64_t()> unixSeconds_;
    Outbox& out_;
    RandomFill random_;
    std::unordered_map<std::string, std::unique_ptr<Room>> rooms_;  // by id
    std::unordered_map<std::string, std::string> codes_;            // code -> id, live rooms
    std::unordered_map<ConnId, Conn> conns_;
    std::unordered_map<std::string, Address> addresses_;
    std::unordered_map<std::string, Tombstone> tombstones_;   // by id
    std::unordered_map<std::string, std::string> deadCodes_;  // code -> id, tombstones
    std::deque<std::string> tombstoneOrder_;                  // ids, oldest first
    Counters counters_;
    double lastTickMs_ = 0;
};

}  // namespace rk::server
