/*
 * Lets the match talk to its room through the Channel interface: the adapter hands each call to
 * the RoomClient and holds no state but its share of that room.
 */
#include "net/room_channel.hpp"

namespace rk::net {

namespace {
class RoomChannel : public Channel {
public:
    explicit RoomChannel(std::shared_ptr<RoomClient> room) : room_(std::move(room)) {}
    void update(double nowMs) override { room_->update(nowMs); }
    void sendBinary(std::span<const std::uint8_t> bytes) override { room_->sendBinary(bytes); }
    std::vector<std::string> takeBinary() override { return room_->takeBinary(); }
    bool connected() const override { return room_->connected(); }
    bool direct() const override { return room_->direct(); }
    Role role() const override { return room_->role(); }
    PeerState peer() const override { return room_->peer(); }

private:
    std::shared_ptr<RoomClient> room_;
};
}  // namespace

std::unique_ptr<Channel> channelOver(std::shared_ptr<RoomClient> room) {
    // Refusing a null room here lets the adapter use room_ without checking it.
    if (!room) return nullptr;
    return std::make_unique<RoomChannel>(std::move(room));
}

}  // namespace rk::net
