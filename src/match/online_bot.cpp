#include "match/online_bot.hpp"

#include <algorithm>
#include <cmath>

namespace rk::match {

std::uint32_t OnlineBot::random() {
    seed_ = seed_ * 1664525u + 1013904223u;
    return seed_ >> 8;
}

net::Input OnlineBot::next(const OnlineMatch& m) {
    ++frames_;
    if (frames_ % 45 == 0) jitter_ = static_cast<int>(random() % 61) - 30;
    // Now and then the finger lifts for a moment.
    const int cycle = frames_ % 420;
    if (cycle >= 400) return {};
    const double s = player_ == 1 ? 1 : -1;  // toward the bot's own goal
    const double px = m.puckX(), py = m.puckY(), mx = m.malletX(player_), my = m.malletY(player_);
    const bool inMyHalf = player_ == 1 ? py >= 258 : py < 258;  // one side only: two would wedge it
    double tx = 0, ty = 0;
    if (m.phase() != OnlinePhase::Play || !inMyHalf) {
        rounding_ = 0;
        tx = 160 + jitter_;
        ty = player_ == 1 ? 410 : 140;
    } else if (rounding_ > 90) {
        // Long failing to get behind it (a puck in a corner): straight through it.
        const double dx = px - mx, dy = py - my, d = std::max(1.0, std::sqrt(dx * dx + dy * dy));
        tx = px + dx / d * 60;
        ty = py + dy / d * 60;
        if (++rounding_ > 130) rounding_ = 0;
    } else if (s * (my - py) > 20) {
        // Behind the puck: strike through it, toward the other goal.
        rounding_ = 0;
        tx = px + jitter_ * 0.3;
        ty = py - s * 60;
    } else {
        // Round it, to get behind.
        ++rounding_;
        tx = px + (mx < px ? -60 : 60);
        ty = py + s * 70;
    }
    net::Input in;
    in.down = true;
    in.x = static_cast<std::int16_t>(std::lround(std::clamp(tx, 0.0, 320.0) * 4));
    in.y = static_cast<std::int16_t>(std::lround(std::clamp(ty, 0.0, 480.0) * 4));
    return in;
}

}  // namespace rk::match
