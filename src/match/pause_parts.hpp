#pragma once
#include "engine/runtime.hpp"

namespace rk::match {

// What every match's pause shows: the button at the right edge of the middle line and
// the overlay that dims the table behind the menu (hidden until then).
struct PauseParts {
    engine::Obj button, overlay;
};
PauseParts addPauseParts(engine::Display& d, const engine::Obj& view, double W, double H);

// One of the pause menu's round buttons on the middle line, hidden until the menu opens.
engine::Obj addPauseMenuButton(engine::Display& d, const engine::Obj& view, const char* path, const char* name,
                               double x, double H);

}  // namespace rk::match
