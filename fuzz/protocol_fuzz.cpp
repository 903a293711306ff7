// The per-frame message decoder on any bytes: it never crashes, and what it accepts
// encodes back to the very same bytes. The same bytes then go to a session, which must
// take them without crashing either.
#include <cstdint>
#include <span>
#include <vector>

#include "net/protocol.hpp"
#include "net/session.hpp"

namespace {
// A stand-in game: a state of a few bytes that refuses anything else.
struct Counter : rk::net::Simulation {
    std::uint32_t n = 0;
    void step(const rk::net::Input& a, const rk::net::Input& b) override { n = n * 31 + a.x + b.y + 1; }
    void save(std::vector<std::uint8_t>& out) const override {
        out = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n >> 16),
               static_cast<std::uint8_t>(n >> 24)};
    }
    bool load(std::span<const std::uint8_t> b) override {
        if (b.size() != 4) return false;
        n = b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
        return true;
    }
    std::uint32_t checksum() const override { return n; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    if (const auto m = rk::net::protocol::decode(bytes)) {
        const std::vector<std::uint8_t> again = rk::net::protocol::encode(*m);
        if (again.size() != size || !std::equal(again.begin(), again.end(), data)) __builtin_trap();
    }
    for (rk::net::Role role : {rk::net::Role::Host, rk::net::Role::Guest}) {
        Counter sim;
        rk::net::Session s(role, sim);
        for (int f = 0; f < 3; ++f) s.advance({}, f * 16.0);
        s.receive(bytes, 50);
        s.advance({}, 66);
        s.outgoing(70);
    }
    return 0;
}
