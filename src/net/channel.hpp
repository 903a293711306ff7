#pragma once
// What the online match needs of its room: the per-frame messages to and from the other
// player, and whether the two are still connected. RoomClient gives it (room_channel.hpp);
// the tests give an in-memory one.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/room_client.hpp"

namespace rk::net {

class Channel {
public:
    virtual ~Channel() = default;
    virtual void update(double nowMs) = 0;  // once a frame, before reading
    virtual void sendBinary(std::span<const std::uint8_t> bytes) = 0;
    virtual std::vector<std::string> takeBinary() = 0;
    virtual bool connected() const = 0;  // our own link to the server is up
    virtual bool direct() const = 0;     // the data channel is open (else relayed)
    virtual Role role() const = 0;
    virtual PeerState peer() const = 0;
};

}  // namespace rk::net
