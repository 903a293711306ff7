#pragma once
#include "engine/display.hpp"

namespace rk::engine {

enum class TouchPhase { Began, Moved, Ended, Cancelled };

const char* phaseName(TouchPhase p);

struct TouchEvent {
    TouchPhase phase = TouchPhase::Began;
    int id = 0;           // the mouse is id 0; fingers keep ids of their own
    double x = 0, y = 0;  // content units
    double xStart = 0, yStart = 0;
    Obj target;  // the object whose listener receives the event
};

struct TapEvent {
    double x = 0, y = 0;
    int numTaps = 1;
    Obj target;
};

// The name Alt held with Return (Enter) goes by, as scripts write it.
inline constexpr const char* kAltEnter = "Alt+Return";

struct KeyEvent {
    std::string name;  // SDL key name, e.g. "Escape", "Return", "P"
};

// An application event: "applicationStart", "applicationSuspend",
// "applicationResume" or "applicationExit".
struct AppEvent {
    std::string type;
};

}  // namespace rk::engine
