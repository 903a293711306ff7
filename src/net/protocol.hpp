#pragma once
// The per-frame messages between the two games of an online match (docs/online.md):
// little-endian, after wire.hpp's header. decode() checks every field and refuses what
// does not fit; nothing it returns can index out of range.
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "net/wire.hpp"

namespace rk::net {

// One player's touch for one frame, in the host's table units (320 by 480), quarter units.
struct Input {
    bool down = false;  // the finger holds the player's mallet
    std::int16_t x = 0, y = 0;
    bool operator==(const Input&) const = default;
};

namespace protocol {

inline constexpr std::size_t kMaxInputs = 64;       // frames per Inputs message
inline constexpr std::size_t kMaxStateBytes = 400;  // one saved match state
inline constexpr std::uint32_t kNoFrame = 0xFFFFFFFF;

// The sender's inputs for frames first .. first + inputs.size() - 1, how many frames of
// the other's inputs it holds without a gap (its acknowledgement), and the times for the
// round trip: the sender's clock (ms, never 0), the other's newest stamp it received (0:
// none) and how long it held it (ms).
struct Inputs {
    std::uint32_t first = 0;
    std::vector<Input> inputs;
    std::uint32_t ack = 0;
    std::uint32_t stamp = 0, echo = 0;
    std::uint16_t held = 0;
    bool operator==(const Inputs&) const = default;
};

// The host's state after a frame both inputs of which it holds.
struct State {
    std::uint32_t frame = 0;
    std::uint32_t checksum = 0;
    std::vector<std::uint8_t> bytes;
    bool operator==(const State&) const = default;
};

// Leave: the sender leaves (the other wins); Forfeit: the sender waited out the other's
// lost connection (the sender wins).
enum class ControlType : std::uint8_t { Pause = 1, Resume = 2, Leave = 3, Ack = 4, Forfeit = 5 };

// Repeated until the other acknowledges its seq (Ack carries the seq it acknowledges).
struct Control {
    ControlType type = ControlType::Pause;
    std::uint32_t seq = 0;
    bool operator==(const Control&) const = default;
};

using Message = std::variant<Inputs, State, Control>;

std::vector<std::uint8_t> encode(const Message& m);
// Empty when the bytes are not one well-formed message of this version.
std::optional<Message> decode(std::span<const std::uint8_t> bytes);

}  // namespace protocol
}  // namespace rk::net
