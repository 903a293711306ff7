#include "match/puck_trail.hpp"

#include <algorithm>
#include <cmath>

namespace rk::match {

namespace {
constexpr double kDiameter = 33;  // the puck's disc
// Below 0.6 of its diameter a frame the puck's pictures overlap: no trail. At a diameter
// a frame and more, all of it.
constexpr double kFrom = 0.6 * kDiameter, kFull = 1.0 * kDiameter;
constexpr double kLengthFrames = 2;  // of the last frame's travel: it overlaps the last picture's trail
constexpr size_t kPathSteps = 4;
constexpr double kStepSeconds = 1.0 / 60;
}  // namespace

void PuckTrail::build(engine::Display& display, const engine::Obj& parent) {
    group_ = display.newGroup(parent);
    group_.setName("puckTrail");
    for (int i = 0; i < kBeads; ++i) {
        engine::Obj b = display.newImage(group_, "Images/puckTrail.png", 40, 40);
        b.setName("puckTrailBead");
        // Thinner toward the tail; one size each, so each is scaled once.
        const double s = 1.2 - 0.6 * i / (kBeads - 1);
        b.setScale(s, s);
        b.setVisible(false);
        beads_[static_cast<size_t>(i)] = b;
    }
}

void PuckTrail::hide() {
    strength_ = 0;
    for (engine::Obj& b : beads_) b.setVisible(false);
}

// The point `distance` back along the puck's way; past the oldest point, the oldest.
PuckTrail::Point PuckTrail::behind(double distance) const {
    for (size_t i = 0; i + 1 < path_.size(); ++i) {
        const Point a = path_[i], b = path_[i + 1];
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        if (distance <= len && len > 0) return {a.x + (b.x - a.x) * distance / len, a.y + (b.y - a.y) * distance / len};
        distance -= len;
    }
    return path_.back();
}

void PuckTrail::follow(const engine::Obj& puck, bool paused, double speed) {
    // The puck hidden after a goal, or shrinking into place: no way to follow.
    if (!puck.isVisible() || puck.xScale() != 1) {
        path_.clear();
        hide();
        return;
    }
    if (paused) {
        // Held where they are, not drawn on the way there.
        for (engine::Obj& b : beads_) b.setPosition(b.x(), b.y());
        return;
    }
    const Point p{puck.x(), puck.y()};
    if (!path_.empty()) {
        // Further than its speed carries it in a step: placed there, not moved.
        const double travel = speed * kStepSeconds;
        if (std::hypot(p.x - path_.front().x, p.y - path_.front().y) > 2 * travel + kDiameter) path_.clear();
    }
    path_.push_front(p);
    if (path_.size() > kPathSteps) path_.pop_back();
    const double frame = path_.size() > 1 ? std::hypot(p.x - path_[1].x, p.y - path_[1].y) : 0;
    const double strength = std::clamp((frame - kFrom) / (kFull - kFrom), 0.0, 1.0);
    if (strength <= 0) {
        hide();
        return;
    }
    const double length = kLengthFrames * frame;
    for (int i = 0; i < kBeads; ++i) {
        engine::Obj& b = beads_[static_cast<size_t>(i)];
        const double t = (i + 1.0) / kBeads;
        const Point q = behind(length * t);
        // A bead that just came on is drawn where it is; one already on, on its way there.
        if (b.isVisible() && strength_ > 0) {
            b.moveWithStep(q.x, q.y);
        } else {
            b.setPosition(q.x, q.y);
        }
        b.setAlpha(strength * 0.9 * std::pow(1 - t + 1.0 / kBeads, 1.2));
        b.setVisible(true);
    }
    strength_ = strength;
}

}  // namespace rk::match
