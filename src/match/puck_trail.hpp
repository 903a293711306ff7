#pragma once
// The fast puck's trail: at its usual speeds the puck moves about its own width between
// two pictures, which reads as a strobe; beads of light laid along the way it came close
// the gap. Gone when it slows.
#include <array>
#include <deque>

#include "engine/runtime.hpp"

namespace rk::match {

class PuckTrail {
public:
    static constexpr int kBeads = 10;

    // The beads, hidden, in a group of their own at the end of parent's drawing order.
    void build(engine::Display& display, const engine::Obj& parent);
    // After each step: the beads follow the way the puck came; speed is the puck's, in
    // units a second (a jump further than it carries the puck is a placing, not a trail).
    void follow(const engine::Obj& puck, bool paused, double speed);
    // How strong the trail is now, 0 (none) to 1.
    double strength() const { return strength_; }

private:
    struct Point {
        double x, y;
    };
    engine::Obj group_;
    std::array<engine::Obj, kBeads> beads_;
    std::deque<Point> path_;  // the puck after each step, newest first
    double strength_ = 0;
    void hide();
    Point behind(double distance) const;
};

}  // namespace rk::match
