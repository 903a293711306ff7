#include "services/overlay_ui.hpp"

#include <algorithm>
#include <cmath>

namespace rk::services::ui {

using engine::Obj;

Obj roundedRect(engine::Runtime& rt, Obj parent, double cx, double cy, double w, double h, double r, engine::Color fill) {
    auto& d = rt.display();
    Obj g = d.newGroup(parent);
    r = std::clamp(std::floor(r), 0.0, std::floor(std::min(w, h) / 2));
    const double top = cy - h / 2, bottom = cy + h / 2;
    if (h - 2 * r > 0) d.newRect(g, cx, cy, w, h - 2 * r, fill);
    // One strip per unit of the radius, each inset by the circle at its middle.
    for (int i = 0; i < static_cast<int>(r); ++i) {
        const double dy = r - (i + 0.5);
        const double inset = r - std::sqrt(std::max(0.0, r * r - dy * dy));
        const double sw = w - 2 * inset;
        d.newRect(g, cx, top + i + 0.5, sw, 1, fill);
        d.newRect(g, cx, bottom - i - 0.5, sw, 1, fill);
    }
    return g;
}

Obj panel(engine::Runtime& rt, Obj parent, double cx, double cy, double w, double h, double r) {
    Obj g = rt.display().newGroup(parent);
    roundedRect(rt, g, cx, cy, w, h, r, kPanelEdge);
    roundedRect(rt, g, cx, cy, w - 3, h - 3, std::max(0.0, r - 1.5), kPanel);
    return g;
}

Obj leftText(engine::Runtime& rt, Obj parent, const std::string& text, double left, double cy, double size,
             engine::Color color) {
    Obj t = rt.display().newText(parent, text, left, cy, "default", size, color);
    t.setReferencePoint(engine::RefPoint::CenterLeft);
    t.setPosition(left, cy);
    return t;
}

Obj rightText(engine::Runtime& rt, Obj parent, const std::string& text, double right, double cy, double size,
              engine::Color color) {
    Obj t = rt.display().newText(parent, text, right, cy, "default", size, color);
    t.setReferencePoint(engine::RefPoint::CenterRight);
    t.setPosition(right, cy);
    return t;
}

Obj button(engine::Runtime& rt, Obj parent, const std::string& label, double cx, double cy, double w, double h,
           const std::string& name, std::function<void()> onTap) {
    auto& d = rt.display();
    Obj g = d.newGroup(parent);
    roundedRect(rt, g, cx, cy, w, h, 8, kPanelEdge);
    roundedRect(rt, g, cx, cy, w - 3, h - 3, 6.5, engine::Color{24, 34, 70, 255});
    d.newText(g, label, cx, cy, "default", 14, kText);
    // A transparent hit area on top: the strips and the label take no touches.
    Obj hit = d.newRect(g, cx, cy, w, h, engine::Color{0, 0, 0, 0});
    hit.setName(name);
    hit.setTouchListener([](const engine::TouchEvent&) { return true; });
    hit.setTapListener([onTap = std::move(onTap)](const engine::TapEvent&) {
        // A copy: the action may remove this very button.
        auto action = onTap;
        if (action) action();
        return true;
    });
    return g;
}

}  // namespace rk::services::ui
