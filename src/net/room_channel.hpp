#pragma once
// The online match's channel over the room the Online screen made or joined.
#include <memory>

#include "net/channel.hpp"

namespace rk::net {

// Empty when there is no room (or this build has no room client yet).
std::unique_ptr<Channel> channelOver(std::shared_ptr<RoomClient> room);

}  // namespace rk::net
