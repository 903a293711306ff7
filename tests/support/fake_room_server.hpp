/*
 * Keeps the state of a two-seat room and answers its clients from inside pump(). The connector
 * gives a client one end of a memory link and stores the other in conns. pump() polls the stored
 * ends, hands text to the JSON handler and binary to the opposite seat, and then turns overdue
 * losses into departures. A seat and its connection point at each other through Conn::seat and
 * seatConn, which take() sets whenever a create, join or resume succeeds.
 */
#pragma once
// A small stand-in for the online server over in-memory links: one room, its code and id,
// the signalling's answers, the relay, a player's dropped connection and its grace. Tests
// drive it with pump() once a frame, after the clients' update().
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/memory_link.hpp"
#include "net/room_client.hpp"

namespace rk::test {

class FakeRoomServer {
public:
    std::string code = "K7M2QX";
    std::string id = "0123456789abcdef0123456789abcdef";
    std::string build;   // empty: any build may join
    std::string refuse;  // set: every create and join is refused with this reason
    bool reachable = true;
    bool answer = true;  // false: requests go unanswered
    double graceMs = 20000;
    std::vector<nlohmann::json> received;  // every text message, in order

    struct Conn {
        std::unique_ptr<engine::OnlineLink> end;
        int seat = -1;  // 0 host, 1 guest, -1 none
    };
    // Closed connections keep their entry with a null end, because seatConn and Conn::seat rely on
    // stable indices.
    std::vector<Conn> conns;
    // An empty token means the seat was never claimed. Losing or leaving a seat does not clear it,
    // so a second join is still answered "full".
    std::string tokens[2];
    int seatConn[2] = {-1, -1};
    bool lost[2] = {false, false};
    double lostAt[2] = {0, 0};
    // Set by a "leave" or by an expired grace; from then on resume is refused for that seat.
    bool left[2] = {false, false};
    bool created = false;
    double now = 0;

    // A room whose host is not connected: a guest can join it.
    void create() {
        created = true;
        tokens[0] = "host-token";
    }

    // The client's way to reach us.
    net::RoomClient::Connect connector() {
        // The callback captures this, so the server must outlive every client that may still
        // connect through it.
        return [this]() -> std::unique_ptr<engine::OnlineLink> {
            if (!reachable) return nullptr;
            auto pair = engine::makeMemoryLinkPair();
            conns.push_back({std::move(pair.b), -1});
            return std::move(pair.a);
        };
    }

    // The connection of a seat dropped (the network, not a leave).
    void drop(int seat) {
        const int c = seatConn[seat];
        if (c < 0 || !conns[c].end) return;
        conns[c].end->close();
        // Called directly because it clears our end, after which pump() no longer polls this
        // connection. The grace then counts from the time of the last pump().
        onClosed(c);
    }

    void pump(double nowMs) {
        now = nowMs;
        for (std::size_t c = 0; c < conns.size(); ++c) {
            if (!conns[c].end) continue;
            std::vector<engine::LinkEvent> evs;
            conns[c].end->poll(evs);
            for (auto& e : evs) {
                if (e.kind == engine::LinkEvent::Kind::Text) onText(c, e.data);
                if (e.kind == engine::LinkEvent::Kind::Binary) relay(c, e.data);
                if (e.kind == engine::LinkEvent::Kind::Closed) onClosed(c);
            }
        }
        // Runs after the events, so a resume arriving in this same pump still saves the seat. With
        // graceMs 20000, a seat lost at 1000 is given up by the first pump at 21000 or later.
        for (int s = 0; s < 2; ++s)
            if (lost[s] && now - lostAt[s] >= graceMs) {
                lost[s] = false;
                left[s] = true;
                tell(1 - s, {{"t", "peer"}, {"state", "left"}});
            }
    }

    void tell(int seat, const nlohmann::json& j) {
        // A message for an absent player is dropped, not queued.
        if (seatConn[seat] >= 0 && conns[seatConn[seat]].end) conns[seatConn[seat]].end->sendText(j.dump());
    }

private:
    void reply(std::size_t c, const nlohmann::json& j) {
        if (conns[c].end) conns[c].end->sendText(j.dump());
    }
    void error(std::size_t c, const char* reason, const std::string& of) {
        reply(c, {{"t", "error"}, {"reason", reason}, {"of", of}});
    }
    void take(std::size_t c, int seat) {
        conns[c].seat = seat;
        seatConn[seat] = static_cast<int>(c);
        lost[seat] = false;
    }
    void onText(std::size_t c, const std::string& text) {
        // With exceptions off, malformed text yields a discarded value, which is still recorded
        // and then stopped by the is_object() check.
        const auto j = nlohmann::json::parse(text, nullptr, false);
        received.push_back(j);
        if (!answer || !j.is_object()) return;
        const std::string t = j.value("t", "");
        const nlohmann::json ice = nlohmann::json::array();
        if ((t == "create" || t == "join") && !refuse.empty()) return error(c, refuse.c_str(), t);
        if (t == "create") {
            created = true;
            tokens[0] = "host-token";
            take(c, 0);
            reply(c,
                  {{"t", "created"}, {"code", code}, {"id", id}, {"token", tokens[0]}, {"role", "host"}, {"ice", ice}});
        } else if (t == "join") {
            const bool match = created && (j.value("code", "") == code || j.value("id", "") == id);
            if (!match) return error(c, "not_found", t);
            if (!tokens[1].empty()) return error(c, "full", t);
            if (!build.empty() && j.value("build", "") != build) return error(c, "version", t);
            tokens[1] = "guest-token";
            take(c, 1);
            reply(c,
                  {{"t", "joined"}, {"code", code}, {"id", id}, {"token", tokens[1]}, {"role", "guest"}, {"ice", ice}});
            tell(0, {{"t", "peer"}, {"state", "joined"}});
        } else if (t == "resume") {
            // The token alone decides which seat, and so which role, the new connection gets; the
            // seat need not have been marked lost first.
            for (int s = 0; s < 2; ++s)
                if (!tokens[s].empty() && j.value("token", "") == tokens[s] && j.value("id", "") == id && !left[s]) {
                    take(c, s);
                    reply(c, {{"t", "resumed"}, {"role", s == 0 ? "host" : "guest"}, {"ice", ice}});
                    tell(1 - s, {{"t", "peer"}, {"state", "back"}});
                    return;
                }
            error(c, "not_found", t);
        } else if (t == "event") {
            const int s = conns[c].seat;
            if (s < 0 || j.value("token", "") != tokens[s]) return error(c, "not_found", t);
            tell(1 - s, {{"t", "event"}, {"data", j["data"]}});
        } else if (t == "leave") {
            const int s = conns[c].seat;
            if (s < 0) return;
            // Marked before the link closes, so onClosed() starts no grace and sends no "lost".
            left[s] = true;
            tell(1 - s, {{"t", "peer"}, {"state", "left"}});
        } else if (t == "ping") {
            reply(c, {{"t", "pong"}, {"n", j["n"]}});
        }
    }
    void relay(std::size_t c, const std::string& bytes) {
        const int s = conns[c].seat;
        if (s < 0) return;
        const int o = seatConn[1 - s];
        if (o >= 0 && conns[o].end)
            conns[o].end->sendBinary({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    }
    void onClosed(std::size_t c) {
        conns[c].end.reset();
        const int s = conns[c].seat;
        // After a resume on a new link, the old connection still carries the seat number; its late
        // close must not unseat the new one.
        if (s < 0 || seatConn[s] != static_cast<int>(c)) return;
        seatConn[s] = -1;
        if (left[s]) return;
        lost[s] = true;
        lostAt[s] = now;
        tell(1 - s, {{"t", "peer"}, {"state", "lost"}});
    }
};

}  // namespace rk::test
