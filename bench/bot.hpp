#pragma once
// The benchmarks' bot for player 1. Seeded: the same seed plays the same match.
#include <algorithm>
#include <cmath>
#include <random>
#include <utility>

#include "engine/runtime.hpp"

namespace rk::bench {

constexpr double kPuckRadius = 16.5, kMalletRadius = 35;

// Player 1: guards its goal while the puck is away or coming fast, and otherwise gets
// behind the puck and drives it at the top goal. Seeded noise in its aim, its guard
// and its reaction time makes every match different.
class Bot {
public:
    explicit Bot(unsigned seed) : rng_(seed) {}

    void newShot() {
        std::uniform_real_distribution<double> aim(-40, 40), guard(-25, 25);
        std::uniform_int_distribution<int> wait(2, 8);  // a human's reaction, in frames
        aimX_ = aim(rng_);
        guardError_ = guard(rng_);
        react_ = wait(rng_);
    }

    // Where the finger goes this frame.
    std::pair<double, double> target(double W, double H, const engine::Obj& mallet, const engine::Obj& puck) {
        if (--countdown_ > 0) return last_;
        countdown_ = react_;
        const double mx = mallet.x(), my = mallet.y();
        const bool away = !puck.isVisible() || puck.body().isSensor();
        const double px = puck.x(), py = puck.y();
        const double vx = puck.body().vx(), vy = puck.body().vy();
        const double guardY = H - 70;
        double tx = W / 2, ty = guardY;
        // A fast shot whose straight line crosses our guard line in front of the goal.
        const double straight = vy > 0 ? px + vx * (guardY - py) / vy : -1;
        const bool shotAtUs = vy > 600 && py < my && std::fabs(straight - W / 2) < 110;
        if (away) {
            striking_ = false;
        } else if (py < H / 2 - 10 || shotAtUs) {
            // Defend: shadow the puck across, or meet a straight shot on the guard line.
            striking_ = false;
            double gx = W / 2 + (px - W / 2) * 0.35;
            if (shotAtUs) gx = straight;
            tx = std::clamp(gx, W / 2 - 70, W / 2 + 70) + guardError_;
        } else {
            // Attack: get below the puck on its line to the goal, then go through it.
            const double lead = std::min(0.2, std::hypot(px - mx, py - my) / 1500);
            const double qx = std::clamp(px + vx * lead, 40.0, W - 40), qy = std::clamp(py + vy * lead, H / 2, H - 40);
            const double gx = W / 2 + aimX_, gy = -40;
            const double len = std::hypot(gx - qx, gy - qy);
            const double dx = (gx - qx) / len, dy = (gy - qy) / len;
            const double reach = kMalletRadius + kPuckRadius + 4;
            const double bx = qx - dx * reach, by = qy - dy * reach;
            if (my < qy - 5) {
                // Past it: come round it (not through it toward our goal) and line up again.
                striking_ = false;
                tx = qx + (mx < qx ? -1 : 1) * (reach + 10);
                ty = qy + reach;
            } else if (striking_ || std::hypot(mx - bx, my - by) < 30) {
                striking_ = true;
                tx = qx + dx * 60;
                ty = qy + dy * 60;
            } else {
                tx = bx;
                ty = by;
            }
        }
        if (striking_ && (away || py < H / 2 - 10)) {
            striking_ = false;
            newShot();
        }
        last_ = {tx, ty};
        return last_;
    }

private:
    std::mt19937 rng_;
    double aimX_ = 0, guardError_ = 0;
    int react_ = 2, countdown_ = 0;
    bool striking_ = false;
    std::pair<double, double> last_{0, 0};
};

}  // namespace rk::bench
