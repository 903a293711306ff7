#pragma once
#include <optional>

// The computer's choices in the single-player match, as plain functions of the
// positions so they can be checked without a world.
namespace rk::match {

struct Point {
    double x = 0, y = 0;
};

struct ComputerRink {
    double W = 320, H = 480;  // content area
    double puckWidth = 145;   // the puck image's drawn width
};

// Defence: the target when the puck is within 3/10 of the height from the top.
Point defendComputerGoal(const ComputerRink& rink, Point mallet, Point puck);

// Attack (the puck itself) or defence.
Point moveComputerMallet(const ComputerRink& rink, Point mallet, Point puck);

// The velocity toward the target at speed factor k; nothing when the mallet is level
// with the puck (it keeps its velocity then).
std::optional<Point> steerComputerMallet(double k, Point mallet, Point puck, Point target);

}  // namespace rk::match
