/*
 * Builds a two-state button and keeps its visible face in step with its state. newToggle makes
 * both faces in one group and picks the object that listens; a touch goes through onTouch to
 * setState, which stores the state, swaps the faces and then calls the callback.
 */
#include "screens/toggle.hpp"

#include <stdexcept>
#include <utility>

namespace rk::screens::toggle {

namespace {

constexpr engine::Color kWhite{255, 255, 255, 255};

engine::Obj buildFace(engine::Display& display, const engine::Obj& parent, const Params& p, const std::string& image,
                      const std::optional<double>& w, const std::optional<double>& h,
                      const std::optional<std::string>& text, engine::Color color) {
    engine::Obj face;
    // A width and a height together make an image even when a text is given; one size alone is
    // ignored. With neither a full size nor a text, the image is loaded without a size.
    if (w && h) {
        face = display.newImage(parent, image, *w, *h);
    } else if (text) {
        face = display.newText(parent, *text, 0, 0, p.font, p.textSize, color);
    } else {
        face = display.newImage(parent, image);
    }
    face.setReferencePoint(p.referencePoint.value_or(engine::RefPoint::TopLeft));
    face.setPosition(0, 0);
    return face;
}

}  // namespace

bool stateFrom(const StateValue& value) {
    if (!value) return true;
    if (const bool* b = value->flag()) return *b;
    if (const std::string* s = value->text()) return *s != "false";
    return true;
}

void Toggle::showFaces() {
    onFace_.setVisible(state_);
    offFace_.setVisible(!state_);
}

void Toggle::setState(const StateValue& value, bool notify) {
    state_ = stateFrom(value);
    showFaces();
    // Called last, so the callback sees the new state and face. It runs even if the value equals
    // the old state.
    if (notify && callback_) callback_(*this);
}

bool Toggle::onTouch(const engine::TouchEvent& e) {
    if (e.phase == engine::TouchPhase::Began) setState(!state_, true);
    // Never handled: what lies beneath gets the same touch.
    return false;
}

std::shared_ptr<Toggle> newToggle(engine::Display& display, const engine::Obj& parent,
                                  const std::optional<Params>& params) {
    if (!params) throw std::invalid_argument(kNoParamsError);
    const Params& p = *params;
    auto t = std::make_shared<Toggle>();
    t->callback_ = p.callback;
    // Set directly and not through setState, so building a toggle does not call the callback.
    t->state_ = stateFrom(p.state);
    t->group_ = display.newGroup(parent);

    const engine::Color onColor = p.textColorOn.value_or(kWhite);
    // An off colour left out follows the on colour, and white is used only when both are absent.
    const engine::Color offColor = p.textColorOff.value_or(onColor);
    t->onFace_ = buildFace(display, t->group_, p, p.on, p.onWidth, p.onHeight, p.onText, onColor);
    t->offFace_ = buildFace(display, t->group_, p, p.off, p.offWidth, p.offHeight, p.offText, offColor);
    t->showFaces();

    // The same choice as in buildFace, so the two conditions must change together.
    const bool onIsText = !(p.onWidth && p.onHeight) && p.onText.has_value();
    engine::Obj target = t->group_;
    if (onIsText) {
        // A text is hard to hit: a wider, flatter invisible area takes its touches.
        const engine::RefPoint rp = p.referencePoint.value_or(engine::RefPoint::TopLeft);
        engine::Obj area = display.newGroup(t->group_);
        for (const engine::Obj& face : {t->onFace_, t->offFace_}) {
            engine::Obj r =
                display.newRect(area, 0, 0, face.width() * 1.25, face.height() * 0.6, engine::Color{0, 0, 0, 0});
            r.setReferencePoint(rp);
            r.setPosition(face.x(), face.y());
        }
        area.setY(area.y() + 0.2 * area.height());
        t->touchArea_ = area;
        target = area;
    }
    // The listener keeps the control alive for as long as its group exists.
    target.setTouchListener([t](const engine::TouchEvent& e) { return t->onTouch(e); });
    return t;
}

}  // namespace rk::screens::toggle
