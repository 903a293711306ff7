#pragma once
// Game time: fixed steps of 1/60 s, whatever the real frame rate.
#include <algorithm>

namespace rk::engine {

inline constexpr double kFrameMs = 1000.0 / 60.0;

// Turns real time into fixed steps. A long stall (a hidden tab, a debugger, a slow
// machine) counts as at most kMaxTurnMs, so the game does not race to catch up.
class FrameClock {
public:
    static constexpr double kMaxTurnMs = 250;

    void start(double nowMs) {
        last_ = nowMs;
        owed_ = 0;
    }
    // Real time has reached nowMs: the steps it owes accrue.
    void advance(double nowMs) {
        owed_ += std::min(nowMs - last_, kMaxTurnMs);
        last_ = nowMs;
    }
    bool stepDue() const { return owed_ >= kFrameMs; }
    void stepTaken() { owed_ -= kFrameMs; }
    // How far real time is into the next step, 0 to 1: drawing goes that far from the
    // state a step ago to the newest.
    double stepFraction() const { return std::clamp(owed_ / kFrameMs, 0.0, 1.0); }
    // Real time left until the next step is owed.
    double msToNextStep() const { return std::max(0.0, kFrameMs - owed_); }

private:
    double last_ = 0;
    double owed_ = 0;  // ms of game time not yet stepped
};

}  // namespace rk::engine
