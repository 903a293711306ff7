/*
 * Holds the helpers that the screens build and animate with: placing named images, fitting text to
 * a width, and the press animation that delays a button's action until it has played.
 */
#include "screens/ui.hpp"

#include <algorithm>
#include <utility>

namespace rk::screens {

void pressButton(engine::Scene& owner, engine::Obj button, std::function<void()> then) {
    // With a removed scene or an empty button nothing is animated and then is dropped, not run.
    if (owner.isRemoved() || !button) return;
    engine::Transitions& tr = owner.rt().transitions();
    const engine::Scene* key = &owner;
    tr.to(key, button, {.xScale = kPressScale, .yScale = kPressScale}, kPressStepMs,
          [&tr, key, button, then = std::move(then)]() mutable {
              // The second step starts from the end of the first, so the action comes 200 ms after
              // the press.
              tr.to(key, button, {.xScale = 1.0, .yScale = 1.0}, kPressStepMs, [button, then]() mutable {
                  // A linear step lands within rounding of its target; the button rests at 1.
                  button.setScale(1, 1);
                  if (then) then();
              });
          });
}

engine::Obj addImage(engine::Runtime& rt, const engine::Obj& parent, const std::string& path, double w, double h,
                     double x, double y, const std::string& name) {
    engine::Obj img = rt.display().newImage(parent, path, w, h);
    img.setPosition(x, y);
    img.setName(name);
    return img;
}

void setTextWithin(engine::Obj text, const std::string& s, double maxWidth) {
    text.setText(s);
    const double w = text.width();
    // A text 400 wide with room for 300 is scaled by 0.75; one that fits goes back to 1.
    const double k = w > maxWidth && w > 0 ? maxWidth / w : 1.0;
    text.setScale(k, k);
}

engine::Obj addBackground(engine::Scene& scene, const std::string& path, const std::string& name) {
    const double cw = scene.rt().contentWidth(), ch = scene.rt().contentHeight();
    return addImage(scene.rt(), scene.view(), path, 360, 570, cw / 2, ch / 2, name);
}

}  // namespace rk::screens
