#pragma once
// The rooms of several rinkora-server processes, kept in one Redis (docs/online.md,
// "Several processes"). Each room is a hash there (its code, version, the two seats: hashes
// of their tokens, state, the process and connection holding them); every change of a room
// is one Lua script, so two processes never see half of one. What goes between the two
// players of a room on two processes (signals, events, the relayed binary messages, word that
// the other came, dropped, moved or left) is published on the other process's own channel.
// A process keeps only its own connections; one that dies loses those alone: its players
// resume through another within the grace, and the others' processes see it gone when its
// heartbeat key lapses.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "intake.hpp"
#include "room_service.hpp"

struct uv_loop_s;

namespace rk::server {

namespace redis_rooms {
struct Peer {
    char state = 'E';  // E empty, H here, L lost, X left
    std::string loc;   // "process/connection" while here
    double lostAtMs = 0;
};
struct Address : AddressLimits {
    std::uint64_t window = 0;  // this second's messages, not yet added to Redis's count
    long long second = 0;      // the unix second counted in secondCount
    std::uint64_t secondCount = 0;
    long long syncedSecond = 0;  // the second whose count Redis has from us
    double throttledUntilMs = 0;
    std::size_t toldConnections = 0;  // what Redis has of this process's connections from it
    double toldMs = -1e18;
    std::size_t others = 0;  // its connections on other processes, until othersUntilMs
    double othersUntilMs = 0;
};
struct Conn : ConnLimits<Address> {
    std::string room, code, token;  // room: its id, empty when in none
    int seat = 0;
    Peer peer;
    double expiresAtMs = 0;  // host of an unjoined room: unix ms
    bool seated() const { return !room.empty(); }
};
}  // namespace redis_rooms

class RedisRooms final : public Intake<redis_rooms::Conn, redis_rooms::Address> {
public:
    // host:port of the Redis; loop: the server's libuv loop, which carries the subscription.
    RedisRooms(const Limits& limits, nlohmann::json ice, Outbox& out, std::string redis, uv_loop_s* loop,
               RandomFill random = osRandom);
    ~RedisRooms() override;

    bool connect(std::string& error);  // before serving: Redis reachable, the channel subscribed
    const std::string& process() const { return proc_; }
    void stopAsync();  // off the loop: nothing published or heard from now on

    void closed(ConnId c, double nowMs) override;
    void tick(double nowMs) override;

    std::size_t rooms() const override { return roomsHere_.size(); }

    // What another process published to ours: envelopes, each after its length (u32, little-endian).
    void delivered(std::string_view batch);
    void flushOutgoing();  // the envelopes waiting, one PUBLISH a process
    bool outgoingWaiting() const { return waiting_ > 0; }
    void rateCount(const std::string& address, double count, double untilMs);  // Redis's answer
    void connectionCount(const std::string& address, std::size_t total, std::size_t told, double atMs);

private:
    using Peer = redis_rooms::Peer;
    using Address = redis_rooms::Address;
    using Conn = redis_rooms::Conn;
    struct Redis;

    bool admitMore(Conn& conn, double nowMs) override;
    std::size_t elsewhere(const Address& a, double nowMs) const override;
    void seat(Conn& conn, const std::string& room);  // conn.room set or cleared only through these
    void unseat(Conn& conn);
    void handle(ConnId c, Conn& conn, const Request& r, double nowMs) override;
    void relay(ConnId c, Conn& conn, std::span<const std::uint8_t> message) override;
    void create(ConnId c, Conn& conn, const Request& r);
    void join(ConnId c, Conn& conn, const Request& r);
    void resume(ConnId c, Conn& conn, const Request& r);
    void leaveRoom(ConnId c, Conn& conn);  // its own leave, or a new room
    // To the other player of c's room: kind 'b' binary, 't' text, 'p' peer news, 'c' close.
    void toPeer(ConnId c, const Conn& conn, char kind, std::string_view payload);
    void send(const std::string& loc, const std::string& room, int seat, char kind, std::string_view payload);
    void deliverOne(std::string_view envelope);
    void act(ConnId target, const std::string& room, int seat, char kind, std::string_view payload);
    std::string loc(ConnId c) const;
    std::string newCode();
    nlohmann::json seated(const Conn& conn, std::string_view t);
    void checkPeers(double unixMs);
    void addRates(double nowMs);
    void addConnections(double nowMs);

    std::unique_ptr<Redis> redis_;
    std::string proc_;                                       // this process's name in Redis: random, new each start
    std::unordered_map<std::string, std::string> outgoing_;  // by process: envelopes not yet published
    std::size_t waiting_ = 0;                                // bytes in outgoing_
    std::unordered_map<std::string, int> roomsHere_;         // rooms with a player here: how many
    double lastBeatMs_ = -1e18, lastCheckMs_ = -1e18, lastRatesMs_ = -1e18, lastTouchMs_ = -1e18;
};

}  // namespace rk::server
