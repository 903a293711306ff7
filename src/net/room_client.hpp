#pragma once
// One player's side of a room on the online server: creating or joining it, staying in it
// across a dropped connection, the other player's comings and goings, and the link that
// carries the match's per-frame messages. Driven by update(), once a frame.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/online_link.hpp"
#include "engine/params.hpp"

namespace rk::net {

enum class Role { Host, Guest };

// Why a request failed, as the Online screen tells the player.
enum class RoomError { None, NotFound, Expired, Full, Version, Rate, TooBig, Malformed, Unreachable };

enum class PeerState {
    Absent,   // nobody has joined yet
    Present,  // the other player is connected
    Lost,     // their connection dropped; the server holds the room for them
    Left,     // they left, or did not come back in time
};

class RoomClient {
public:
    // Opens a new link to the server (called again to reconnect).
    using Connect = std::function<std::unique_ptr<engine::OnlineLink>()>;
    // build: the game's version text; a friend on another build gets RoomError::Version.
    RoomClient(Connect connect, std::string build);
    ~RoomClient();
    RoomClient(const RoomClient&) = delete;
    RoomClient& operator=(const RoomClient&) = delete;

    void create();  // become a room's host
    void joinByCode(const std::string& code);
    void joinById(const std::string& id);  // from an invite link
    void leave();                          // tells the server and the other player; closes the link

    // Once a frame: reads the link, answers the server, reconnects and resumes (within the
    // room's grace) when the own connection dropped.
    void update(double nowMs);

    // The match's per-frame messages.
    void sendBinary(std::span<const std::uint8_t> bytes);
    std::vector<std::string> takeBinary();  // what arrived since the last call, in order
    // Small game events for the other player (e.g. {"rematch", 1}): flags, numbers and
    // texts. An empty one says nothing and is not sent.
    void sendEvent(const engine::Params& event);
    std::vector<engine::Params> takeEvents();

    bool inRoom() const;     // created, joined or resumed, and not left
    bool connected() const;  // our own link to the server is up
    bool direct() const;     // the data channel is open (else relayed)
    Role role() const;
    PeerState peer() const;
    RoomError error() const;              // the last request's failure, None when it went through
    const std::string& code() const;      // 6 characters, once in a room
    const std::string& id() const;        // the unguessable id of the invite link
    std::optional<double> rttMs() const;  // round trip, once measured
    double lostSinceMs() const;           // when our own connection (or the other's) dropped; 0 if not

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace rk::net
