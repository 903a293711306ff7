#pragma once
// What both room directories (Rooms in memory, RedisRooms over Redis) do alike before a
// message reaches their rules: this process's connections and addresses, the per-connection
// and per-address limits, flood hang-ups, the refusals, the counters and the ICE servers
// handed out. A directory keeps its own state in Conn and Address (derived from the common
// parts below) and says what a request or a relayed message does.
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "limits.hpp"
#include "message.hpp"
#include "room_service.hpp"
#include "turn.hpp"

namespace rk::server {

struct AddressLimits {
    std::size_t connections = 0;  // on this process
    Bucket messages;
};

template <class Address>
struct ConnLimits {
    std::string address;
    Address* addr = nullptr;  // its entry in addresses_, there as long as the connection
    double lastMs = 0;
    double lastRateErrorMs = -1e18;
    bool closing = false;
    Bucket messages, creates;
    FloodGuard flood;
};

// Conn: derived from ConnLimits<Address>, with `bool seated() const` (in a room);
// Address: derived from AddressLimits.
template <class Conn, class Address>
class Intake : public RoomService {
public:
    Intake(const Limits& limits, nlohmann::json ice, Outbox& out, RandomFill random)
        : limits_(limits), ice_(std::move(ice)), out_(out), random_(std::move(random)) {
        if (!ice_.is_array()) ice_ = nlohmann::json::array();
    }

    // TURN credentials for each player (made when a player is seated); unixSeconds: the clock
    // their expiry is counted on.
    void setTurn(Turn turn, std::function<std::int64_t()> unixSeconds) override {
        turn_ = std::move(turn);
        unixSeconds_ = std::move(unixSeconds);
    }

    bool opened(ConnId c, const std::string& address, double nowMs) override {
        if (conns_.size() >= limits_.maxConnections || conns_.count(c)) {
            ++counters_.connectionsRefused;
            return false;
        }
        Address& a = addresses_[address];
        if (a.connections + elsewhere(a, nowMs) >= limits_.connectionsPerAddress) {
            ++counters_.connectionsRefused;
            return false;
        }
        ++a.connections;
        Conn& conn = conns_[c];
        conn.address = address;
        conn.addr = &a;
        conn.lastMs = nowMs;
        return true;
    }

    void text(ConnId c, std::string_view message, double nowMs) override {
        Conn* conn = arrived(c, nowMs);
        if (!conn) return;
        ++counters_.messagesIn;
        if (!admit(*conn, nowMs)) {
            ++counters_.rateLimited;
            if (flooding(c, *conn, nowMs)) return;
            // One answer a second at most: a flood must not be echoed back.
            if (nowMs - conn->lastRateErrorMs >= 1000) {
                conn->lastRateErrorMs = nowMs;
                out_.sendText(c, errorMessage(Reason::Rate, ""));
            }
            return;
        }
        Parsed p = parseRequest(message, limits_.maxDataBytes);
        if (!p.request) {
            if (p.error == Reason::TooBig)
                ++counters_.tooBig;
            else
                ++counters_.malformed;
            out_.sendText(c, errorMessage(p.error, p.of));
            return;
        }
        handle(c, *conn, *p.request, nowMs);
    }

    void binary(ConnId c, std::span<const std::uint8_t> message, double nowMs) override {
        Conn* conn = arrived(c, nowMs);
        if (!conn) return;
        ++counters_.messagesIn;
        if (!admit(*conn, nowMs)) {
            ++counters_.rateLimited;
            ++counters_.dropped;
            flooding(c, *conn, nowMs);
            return;
        }
        if (!conn->seated() || !relayable(message)) {
            ++counters_.dropped;
            return;
        }
        relay(c, *conn, message);
    }

    void tooBig(ConnId c, double nowMs) override {
        Conn* conn = arrived(c, nowMs);
        if (!conn) return;
        ++counters_.tooBig;
        if (!admit(*conn, nowMs)) return;
        out_.sendText(c, errorMessage(Reason::TooBig, ""));
    }

    std::size_t connections() const override { return conns_.size(); }
    std::size_t players() const override {
        std::size_t n = 0;
        for (const auto& [c, conn] : conns_) n += conn.seated();
        return n;
    }
    const Counters& counters() const override { return counters_; }

protected:
    // What a request asks, from a connection within its limits.
    virtual void handle(ConnId c, Conn& conn, const Request& r, double nowMs) = 0;
    // A checked binary message from a seated player, for the other.
    virtual void relay(ConnId c, Conn& conn, std::span<const std::uint8_t> message) = 0;
    // A directory's own say on a message within this process's limits (counts kept elsewhere).
    virtual bool admitMore(Conn& /*conn*/, double /*nowMs*/) { return true; }
    // The address's connections on other processes, as far as this one knows.
    virtual std::size_t elsewhere(const Address& /*a*/, double /*nowMs*/) const { return 0; }

    Conn* arrived(ConnId c, double nowMs) {
        auto it = conns_.find(c);
        if (it == conns_.end()) return nullptr;
        it->second.lastMs = nowMs;
        return &it->second;
    }

    bool admit(Conn& conn, double nowMs) {
        Address& a = *conn.addr;
        const bool mine = conn.messages.take(nowMs, limits_.messagesPerSecond / 1000, limits_.messageBurst);
        const bool theirs =
            a.messages.take(nowMs, limits_.addressMessagesPerSecond / 1000, limits_.addressMessageBurst);
        const bool more = admitMore(conn, nowMs);
        return mine && theirs && more;
    }

    // Four bursts' worth refused in one second: no client of ours does that. True: hung up.
    bool flooding(ConnId c, Conn& conn, double nowMs) {
        if (conn.closing || !conn.flood.over(nowMs, 4 * limits_.messageBurst)) return conn.closing;
        conn.closing = true;
        ++counters_.floods;
        out_.close(c);
        return true;
    }

    void refuse(ConnId c, Reason reason, std::string_view of) {
        ++counters_.refused;
        out_.sendText(c, errorMessage(reason, of));
    }

    // The connection's address no longer counts it; the connection is gone.
    void forget(typename std::unordered_map<ConnId, Conn>::iterator it) {
        if (it->second.addr->connections > 0) --it->second.addr->connections;
        conns_.erase(it);
    }

    // Connections in no room that said nothing for idleSeconds.
    void closeIdle(double nowMs) {
        for (auto& [c, conn] : conns_) {
            if (!conn.seated() && !conn.closing && nowMs - conn.lastMs >= limits_.idleSeconds * 1000) {
                conn.closing = true;
                ++counters_.idleClosed;
                out_.close(c);
            }
        }
    }

    // The ICE servers for a player seated now: with a TURN credential of its own when on.
    nlohmann::json iceNow() {
        if (!turn_.on()) return ice_;
        const std::int64_t now = unixSeconds_ ? unixSeconds_() : 0;
        return iceFor(ice_, turn_, now, randomHex(random_, 4));
    }

    Limits limits_;
    nlohmann::json ice_;
    Turn turn_;
    std::function<std::int64_t()> unixSeconds_;
    Outbox& out_;
    RandomFill random_;
    std::unordered_map<ConnId, Conn> conns_;
    std::unordered_map<std::string, Address> addresses_;
    Counters counters_;
};

}  // namespace rk::server
