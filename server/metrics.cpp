/*
 * Renders the process's counters as one text page in Prometheus' exposition format. The room
 * service supplies the gauges and the game-side counts, the connection layer's struct supplies
 * what happened on the wire, and neither is changed by the call. Two helpers append to a single
 * string, so the page comes out in the order of the calls.
 */
#include "metrics.hpp"

namespace rk::server {

namespace {

// A value of 3 for rinkora_rooms gives the HELP line, the TYPE line and then "rinkora_rooms 3";
// the format wants a newline after the last line too.
void metric(std::string& out, const char* name, const char* type, const char* help, std::uint64_t value) {
    out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n" + name + " " +
           std::to_string(value) + "\n";
}

// One metric with a label, several values.
void labelled(std::string& out, const char* name, const char* help, const char* label,
              std::initializer_list<std::pair<const char*, std::uint64_t>> values) {
    // HELP and TYPE stand once for all the label values, since the format allows one such pair per
    // metric name.
    out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " counter\n";
    // Label values go in unescaped, so callers must pass text without quotes, backslashes or
    // newlines; "relay" with 2 under "why" ends in {why="relay"} 2.
    for (const auto& [what, value] : values)
        out += std::string(name) + "{" + label + "=\"" + what + "\"} " + std::to_string(value) + "\n";
}

}  // namespace

std::string metricsText(const RoomService& rooms, const WireCounters& wire) {
    const Counters& c = rooms.counters();
    std::string out;
    metric(out, "rinkora_rooms", "gauge", "Rooms with a player on this process.", rooms.rooms());
    metric(out, "rinkora_players", "gauge", "Connections seated in a room.", rooms.players());
    metric(out, "rinkora_connections", "gauge", "WebSocket connections open.", rooms.connections());
    metric(out, "rinkora_messages_in_total", "counter", "Messages received from players.", c.messagesIn);
    metric(out, "rinkora_messages_out_total", "counter", "Messages sent to players.", wire.messagesOut);
    metric(out, "rinkora_relayed_total", "counter", "Binary messages relayed to the other player.", c.relayed);
    labelled(out, "rinkora_dropped_total", "Messages dropped.", "why",
             {{"relay", c.dropped}, {"slow_reader", wire.queueDrops}});
    labelled(out, "rinkora_limits_hit_total", "Requests refused by a limit.", "limit",
             {{"rate", c.rateLimited},
              {"too_big", c.tooBig},
              {"malformed", c.malformed},
              {"connections", c.connectionsRefused},
              {"idle", c.idleClosed},
              {"flood", c.floods}});
    metric(out, "rinkora_refused_total", "counter", "Requests answered not_found, expired, full or version.",
           c.refused);
    labelled(out, "rinkora_rooms_ended_total", "Rooms ended.", "how",
             {{"finished", c.roomsFinished}, {"expired", c.roomsExpired}});
    metric(out, "rinkora_rooms_made_total", "counter", "Rooms created through this process.", c.roomsMade);
    metric(out, "rinkora_redis_errors_total", "counter", "Room directory requests that failed.", c.redisErrors);
    metric(out, "rinkora_http_requests_total", "counter", "HTTP requests served.", wire.httpRequests);
    return out;
}

}  // namespace rk::server
