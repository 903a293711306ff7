#pragma once
// The game's two-state button: a group with an on face and an off face, one of them
// visible, that flips at the start of every touch and reports the change.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/runtime.hpp"

namespace rk::screens::toggle {

class Toggle;

// A value given for the state: a flag, a number or a text, or none.
using StateValue = std::optional<engine::ParamValue>;

// The parameter table of newToggle. Absent sizes, texts, colours and state are empty
// optionals.
struct Params {
    std::string on, off;  // image files of the two faces
    std::optional<double> onWidth, onHeight, offWidth, offHeight;
    std::optional<std::string> onText, offText;  // a face drawn as text instead of an image
    std::string font = "default";
    double textSize = 16;
    std::optional<engine::Color> textColorOn, textColorOff;
    std::optional<engine::RefPoint> referencePoint;  // of each face; top-left when absent
    StateValue state;                                // the initial state, by stateFrom
    std::function<void(Toggle&)> callback;           // after every change of state
};

inline constexpr const char* kNoParamsError = "You must supply parameters to make a new Toggle";

// The one rule for turning a value into a state: the boolean false and the text "false"
// are off, everything else (absent, true, the text "off", a number) is on.
bool stateFrom(const StateValue& value);

class Toggle {
public:
    engine::Obj group() const { return group_; }
    bool state() const { return state_; }
    engine::Obj onFace() const { return onFace_; }
    engine::Obj offFace() const { return offFace_; }
    // The invisible rectangles that take touches when the on face is a text; invalid
    // when the on face is an image (then the whole group answers).
    engine::Obj touchArea() const { return touchArea_; }

    // Sets the state by stateFrom and shows its face; calls the callback when notify is
    // true and there is one.
    void setState(const StateValue& value, bool notify);

private:
    friend std::shared_ptr<Toggle> newToggle(engine::Display&, const engine::Obj&, const std::optional<Params>&);
    bool onTouch(const engine::TouchEvent& e);
    void showFaces();

    engine::Obj group_, onFace_, offFace_, touchArea_;
    bool state_ = true;
    std::function<void(Toggle&)> callback_;
};

// Builds a toggle in parent. Throws std::invalid_argument with kNoParamsError when no
// parameters are given. The control lives as long as its group; the returned handle
// may be kept or dropped.
std::shared_ptr<Toggle> newToggle(engine::Display& display, const engine::Obj& parent,
                                  const std::optional<Params>& params = std::nullopt);

}  // namespace rk::screens::toggle
