#pragma once
// Who is in which room, and what each message does: the whole of the server's rules for one
// process that keeps its rooms in memory, with no network in it (room_service.hpp).
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "intake.hpp"
#include "room_service.hpp"

namespace rk::server {

namespace memory_rooms {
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
struct Address : AddressLimits {
    Bucket creates;
};
struct Conn : ConnLimits<Address> {
    Room* room = nullptr;
    int seat = 0;
    bool seated() const { return room != nullptr; }
};
}  // namespace memory_rooms

class Rooms final : public Intake<memory_rooms::Conn, memory_rooms::Address> {
public:
    // ice: the ICE servers handed to every player, a JSON array.
    Rooms(const Limits& limits, nlohmann::json ice, Outbox& out, RandomFill random = osRandom);
    ~Rooms() override;

    void closed(ConnId c, double nowMs) override;
    void tick(double nowMs) override;

    std::size_t rooms() const override { return rooms_.size(); }
    std::size_t addresses() const { return addresses_.size(); }
    std::size_t tombstones() const { return tombstones_.size(); }
    // The next code the server would pick is random; tests that need a room's code read it
    // from the `created` answer.

    static constexpr std::string_view kCodeAlphabet = rk::server::kCodeAlphabet;

private:
    using Seat = memory_rooms::Seat;
    using Room = memory_rooms::Room;
    using Conn = memory_rooms::Conn;
    using Address = memory_rooms::Address;
    struct Tombstone {
        std::string code;
        std::array<std::string, 2> tokens;
        double untilMs = 0;
    };

    void handle(ConnId c, Conn& conn, const Request& r, double nowMs) override;
    void relay(ConnId c, Conn& conn, std::span<const std::uint8_t> message) override;
    void create(ConnId c, Conn& conn, const Request& r, double nowMs);
    void join(ConnId c, Conn& conn, const Request& r, double nowMs);
    void resume(ConnId c, Conn& conn, const Request& r, double nowMs);
    Seat* seatOf(Conn& conn, const std::string& token);
    void leaveSeat(Conn& conn);           // the connection's own leave
    void seatGone(Room& room, int seat);  // left or out of grace: tells the other, may end the room
    void removeRoom(Room& room, bool expired, double nowMs);
    void tellOther(Room& room, int seat, const std::string& message);
    std::string newCode();
    nlohmann::json seated(const Room& room, int seat, std::string_view t);

    std::unordered_map<std::string, std::unique_ptr<Room>> rooms_;  // by id
    std::unordered_map<std::string, std::string> codes_;            // code -> id, live rooms
    std::unordered_map<std::string, Tombstone> tombstones_;         // by id
    std::unordered_map<std::string, std::string> deadCodes_;        // code -> id, tombstones
    std::deque<std::string> tombstoneOrder_;                        // ids, oldest first
    double lastTickMs_ = 0;
};

}  // namespace rk::server
