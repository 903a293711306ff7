#pragma once
// The server's counters in Prometheus' text format (version 0.0.4), for GET /metrics.
#include <cstdint>
#include <string>

#include "rooms.hpp"

namespace rk::server {

// What the connection layer counts itself.
struct WireCounters {
    std::uint64_t messagesOut = 0;   // text and binary sent to players
    std::uint64_t queueDrops = 0;    // oldest messages dropped for a player who reads too slowly
    std::uint64_t httpRequests = 0;  // files served, /metrics included
};

std::string metricsText(const RoomService& rooms, const WireCounters& wire);

}  // namespace rk::server
