#pragma once
// What every screen around the matches shares: the press animation of its buttons, the
// guard that lets only one change of scene leave it, and a few building helpers.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "engine/runtime.hpp"
#include "game/constants.hpp"

namespace rk::game {
struct GameContext;
}

namespace rk::screens {

inline constexpr double kPressScale = 1.2;
inline constexpr double kPressStepMs = 100;
inline constexpr double kFadeMs = 500;
using game::kBackKeys;

// The press animation of every button: it grows to 1.2 over 100 ms, shrinks back to 1
// over 100 ms, and only then runs `then`. The transitions belong to `owner`, so a
// screen that has been removed never acts.
void pressButton(engine::Scene& owner, engine::Obj button, std::function<void()> then);

// Each button has its own one-shot guard, but two buttons tapped within one press
// animation would both change scene. The first one to claim the way out wins.
class LeaveGuard {
public:
    bool leaving() const { return leaving_; }
    // True for the first caller only.
    bool claim() {
        if (leaving_) return false;
        leaving_ = true;
        return true;
    }

private:
    bool leaving_ = false;
};

// A tap listener that runs fn and takes the tap.
inline engine::TapListener onTap(std::function<void()> fn) {
    return [fn = std::move(fn)](const engine::TapEvent&) {
        fn();
        return true;
    };
}

// An image at a size in content units, centred on x, y, with a name for the state dump.
engine::Obj addImage(engine::Runtime& rt, const engine::Obj& parent, const std::string& path, double w, double h,
                     double x, double y, const std::string& name);

// The 360 by 570 background, centred on the content area.
engine::Obj addBackground(engine::Scene& scene, const std::string& path, const std::string& name);

// Shows s in a text, made smaller where it would be wider than maxWidth content units
// (a long message, large counts), so it stays on the screen.
void setTextWithin(engine::Obj text, const std::string& s, double maxWidth);

// The 360-unit panel, no wider than the content area, so its frame is whole on a
// 320-unit screen too.
inline double panelWidth(double contentWidth) { return std::min(360.0, contentWidth); }

// A column of rows, row i at origin + (first + step * i) / design * size: the sums a
// layout is written in, in design units of a 480-unit screen (design 480, size the content
// height) or in content units (design and size 1), so each row lands where it always has.
struct Column {
    double origin, first, step, design = 1, size = 1;
    double at(std::size_t row) const { return origin + (first + step * static_cast<double>(row)) / design * size; }
};

}  // namespace rk::screens
