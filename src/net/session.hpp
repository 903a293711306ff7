#pragma once
// One side of an online match: its own inputs sent, the other's predicted (their last
// input) until they arrive, a late input rolled back and re-simulated; the host's
// confirmed states sent ten times a second and adopted by the guest, which heals any
// difference between the two games. Goals, score and the end are read from the
// confirmed state only, so both screens agree.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "net/protocol.hpp"
#include "net/room_client.hpp"

namespace rk::net {

// The game's step, as the session rolls it back.
class Simulation {
public:
    virtual ~Simulation() = default;
    virtual void step(const Input& host, const Input& guest) = 0;
    virtual void save(std::vector<std::uint8_t>& out) const = 0;
    virtual bool load(std::span<const std::uint8_t> bytes) = 0;  // false: not a state of ours
    virtual std::uint32_t checksum() const = 0;
};

struct SessionStats {
    std::uint32_t rollbacks = 0;    // re-simulations for an input that came late
    std::uint32_t corrections = 0;  // host states that differed from the guest's own
    std::uint32_t malformed = 0;    // messages dropped unread
    std::uint32_t stale = 0;        // inputs of an earlier match, dropped
    std::uint32_t stalls = 0;       // frames not taken: too far ahead of the other
    std::uint32_t maxRollback = 0;  // the most frames re-simulated at once
};

class Session {
public:
    static constexpr std::uint32_t kHistory = 240;   // frames of states kept for rollback
    static constexpr std::uint32_t kMaxAhead = 180;  // frames run past the other's newest input
    static constexpr double kStateEveryMs = 90;      // host: confirmed states over 10 a second
    static constexpr double kControlRepeatMs = 100;

    // inputDelay: the own input given to advance() is run that many frames later (both
    // sides must use the same). The other then gets it that much earlier, for fewer wrong
    // guesses, but the own mallet answers that much later: the game uses 0.
    Session(Role role, Simulation& sim, std::uint32_t inputDelay = 0);

    // Once a frame: takes the own input for the next frame and runs it, after rolling back
    // for what arrived. False (and nothing run) when too far ahead of the other.
    bool advance(const Input& own, double nowMs);
    // Runs what arrived: adopts a host state, re-runs the frames since the oldest late
    // input. advance() does it first; the drawing calls it before to see what moved.
    void settle();
    // How many frames the other is ahead of us (its newest frame and half the round trip):
    // a game that was away runs two frames a frame until it is back level.
    std::int64_t framesBehind() const;
    // Also once a frame, paused or not: what the other should get (inputs, states, controls).
    std::vector<std::vector<std::uint8_t>> outgoing(double nowMs);
    // One message from the other; malformed ones are counted and dropped.
    void receive(std::span<const std::uint8_t> bytes, double nowMs);

    // Control messages, repeated until acknowledged.
    void sendControl(protocol::ControlType type);
    std::vector<protocol::ControlType> takeControls();  // what the other sent, each once

    std::uint32_t frame() const { return frame_; }  // frames run
    // The newest frame whose state is settled (host: both inputs known; guest: adopted
    // from the host), and that state.
    std::uint32_t confirmedFrame() const { return confirmedFrame_; }
    const std::vector<std::uint8_t>& confirmedState() const { return confirmed_; }
    std::optional<double> rttMs() const { return rtt_; }
    const SessionStats& stats() const { return stats_; }
    // Set when the last advance() re-simulated (the drawing smooths the jump).
    bool rolledBack() const { return rolledBack_; }
    Role role() const { return role_; }

private:
    Role role_;
    Simulation& sim_;
    std::uint32_t inputDelay_;
    std::uint32_t frame_ = 0;
    std::vector<std::vector<std::uint8_t>> history_;   // state before frame f at f % kHistory
    std::vector<Input> own_, other_;                   // by frame (own_: inputDelay_ frames past frame_)
    std::vector<Input> usedOther_;                     // the other's input each frame last ran with
    std::uint32_t theirFrame_ = 0;                     // the newest frame the other has sent
    std::uint32_t otherKnown_ = 0;                     // frames of the other's input held, without a gap
    std::uint32_t otherAck_ = 0;                       // frames of ours the other holds
    std::uint32_t rollbackFrom_ = protocol::kNoFrame;  // the oldest frame whose input changed
    std::uint32_t confirmedFrame_ = 0;
    std::vector<std::uint8_t> confirmed_;
    std::optional<protocol::State> pendingState_;  // guest: the newest host state to adopt
    double lastStateMs_ = -1e9;
    std::uint32_t stampIn_ = 0;
    double stampInAt_ = -1;
    std::optional<double> rtt_;
    struct OutControl {
        protocol::Control c;
        double sentMs = -1e9;
    };
    std::vector<OutControl> controlsOut_;
    std::vector<protocol::Control> acksOut_;
    std::vector<protocol::ControlType> controlsIn_;
    std::uint32_t nextSeq_ = 1;
    std::vector<std::uint32_t> seenSeqs_;
    std::uint32_t pauseSeq_ = 0;  // the newest pause or resume acted on
    SessionStats stats_;
    bool rolledBack_ = false;

    Input otherInput(std::uint32_t f) const;
    bool tooFarAhead() const;
    void confirm();
    void adopt(const protocol::State& s);
    void stepFrame(std::uint32_t f);
};

}  // namespace rk::net
