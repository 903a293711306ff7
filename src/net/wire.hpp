#pragma once
// The fixed header of every per-frame message, shared by the game and the server (which
// checks it before relaying and looks at nothing else).
#include <cstddef>
#include <cstdint>
#include <span>

namespace rk::net::wire {

inline constexpr std::uint8_t kMagic0 = 0x52;  // "RK"
inline constexpr std::uint8_t kMagic1 = 0x4B;
inline constexpr std::uint8_t kVersion = 1;
inline constexpr std::size_t kHeaderBytes = 4;  // magic (2), version, kind
inline constexpr std::size_t kMaxMessageBytes = 512;

enum class Kind : std::uint8_t { Inputs = 1, State = 2, Control = 3 };

// A message the relay may pass on: our magic and version, a known kind, a sane size.
inline bool checkHeader(std::span<const std::uint8_t> m) {
    if (m.size() < kHeaderBytes || m.size() > kMaxMessageBytes) return false;
    if (m[0] != kMagic0 || m[1] != kMagic1 || m[2] != kVersion) return false;
    return m[3] >= static_cast<std::uint8_t>(Kind::Inputs) && m[3] <= static_cast<std::uint8_t>(Kind::Control);
}

}  // namespace rk::net::wire
