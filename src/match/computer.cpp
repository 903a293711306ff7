#include "match/computer.hpp"

#include <cmath>

namespace rk::match {

Point defendComputerGoal(const ComputerRink& rink, Point mallet, Point puck) {
    const double d = std::fabs(rink.W / 2 - puck.x);
    if (puck.y < mallet.y && d > rink.W / 5) return {puck.x, puck.y - rink.puckWidth / 2};
    // The guard point slides from W/4 to 3W/4 as the puck crosses the table.
    return {rink.W / 4 + puck.x / 2, rink.H / 10};
}

Point moveComputerMallet(const ComputerRink& rink, Point mallet, Point puck) {
    if (puck.y > 3.0 / 10.0 * rink.H) return puck;
    return defendComputerGoal(rink, mallet, puck);
}

std::optional<Point> steerComputerMallet(double k, Point mallet, Point puck, Point target) {
    const double ax = k * (target.x - mallet.x) * (target.x - mallet.x);
    const double ay = k * (target.y - mallet.y) * (target.y - mallet.y);
    // The signs follow the puck, not the target.
    if (mallet.y < puck.y && mallet.x <= puck.x) return Point{ax, ay};
    if (mallet.y < puck.y && mallet.x >= puck.x) return Point{-ax, ay};
    if (mallet.y > puck.y && mallet.x >= puck.x) return Point{-ax, -ay};
    if (mallet.y > puck.y && mallet.x <= puck.x) return Point{ax, -ay};
    return std::nullopt;
}

}  // namespace rk::match
