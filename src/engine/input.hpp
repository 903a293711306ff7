#pragma once
#include <map>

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

// Touches, taps and keys: queued, then delivered at the start of the next frame.
class Input {
public:
    explicit Input(Runtime& rt) : rt_(rt) {}
    // What a touch or a tap can reach now: each shown object with a listener, from the
    // top of the drawing order down, with its box on the screen in content units.
    struct Target {
        Obj obj;
        double left, top, right, bottom;
        bool touch, tap;  // which listeners it has
    };
    std::vector<Target> targets() const;

    void setMultitouch(bool on);
    bool multitouch() const { return multitouch_; }
    // Every later event of touch id goes to obj, wherever the finger is; an invalid obj
    // releases the focus.
    void setFocus(const Obj& obj, int touchId);
    // Queue input (from the platform, a script or a test); delivered at the next frame.
    void touch(TouchPhase phase, int id, double x, double y);
    void tap(double x, double y);
    void key(const std::string& name);
    void addKeyListener(const void* owner, const std::string& key, std::function<void(const KeyEvent&)> fn);
    void removeKeyListener(const void* owner, const std::string& key);
    void removeListenersOf(const void* owner);

private:
    friend class Runtime;
    void deliver();  // the queued input, at the start of a frame
    void setRecorder(std::function<void(const std::string&)> r) { recorder_ = std::move(r); }
    struct Queued {
        enum Kind { Touch, Tap, Key } kind;
        TouchPhase phase;
        int id;
        double x, y;
        std::string name;
    };
    struct Active {
        Obj focus;
        double xStart, yStart;
        long startFrame;
        bool delivered;
    };
    Runtime& rt_;
    bool multitouch_ = false;
    std::vector<Queued> queue_;
    std::map<int, Active> active_;
    std::map<std::pair<const void*, std::string>, std::function<void(const KeyEvent&)>> keyListeners_;
    std::function<void(const std::string&)> recorder_;
    void deliverTouch(const Queued& q);
    void deliverTap(double x, double y);
};

}  // namespace rk::engine
