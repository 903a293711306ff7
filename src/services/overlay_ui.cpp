#include "services/overlay_ui.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace rk::services::ui {

using engine::Obj;

namespace {
// The boxes of what the screen shows that a toast must not cover: every drawn object
// of the scenes but those that fill the screen (backgrounds, the rink, dimming).
void collectSpans(const Obj& o, double W, double H, std::vector<std::pair<double, double>>& spans) {
    for (int i = 0; i < o.numChildren(); ++i) {
        Obj c = o.child(i);
        if (!c.isVisible() || c.alpha() <= 0.05) continue;
        if (c.numChildren() > 0) {
            collectSpans(c, W, H, spans);
            continue;
        }
        double l, t, r, b;
        if (!c.screenBox(l, t, r, b) || r - l <= 0 || b - t <= 1) continue;
        if (r - l >= 0.9 * W && b - t >= 0.6 * H) continue;
        if (r <= 0 || l >= W || b <= 0 || t >= H) continue;
        spans.push_back({t, b});
    }
}

}  // namespace

double freeBandTop(engine::Runtime& rt, double h, double margin) {
    const double W = rt.contentWidth(), H = rt.contentHeight();
    std::vector<std::pair<double, double>> spans;
    collectSpans(rt.scenesLayer(), W, H, spans);
    for (double top = H - margin - h; top >= margin; top -= 2) {
        const bool clear = std::none_of(spans.begin(), spans.end(),
                                        [&](const auto& s) { return s.first < top + h + 4 && s.second > top - 4; });
        if (clear) return top;
    }
    return margin;
}

Obj panel(engine::Runtime& rt, const Obj& parent, double cx, double cy, double w, double h, double r,
          engine::Color fill, engine::Color edge) {
    auto& d = rt.display();
    Obj g = d.newGroup(parent);
    // Edge and fill are drawn side by side, not one over the other, so the panel fades
    // evenly: a fill over an edge-coloured backing would show through while translucent.
    const int t = 2;
    const int ro =
        static_cast<int>(std::clamp(std::floor(r), static_cast<double>(t + 1), std::floor(std::min(w, h) / 2)));
    const int ri = ro - t;
    // How far a circle of this radius lies in from its box at height y below the box's top.
    auto inset = [](double radius, double y) {
        const double dy = radius - y;
        return radius - std::sqrt(std::max(0.0, radius * radius - dy * dy));
    };
    const double left = cx - w / 2, top = cy - h / 2;
    // The corners in rows a device pixel high, so that a phone's sharp screen shows a round
    // corner rather than steps a content unit high. Each piece reaches half a pixel into its
    // neighbours: the renderer rounds fractional pixel edges, and pieces that only touch would
    // show hairline gaps.
    const double px = 1.0 / std::max(1.0, rt.contentScale());
    const double o = px / 2;
    auto span = [&](double x0, double x1, double y, double hgt, engine::Color c) {
        if (x1 - x0 > 0.01) d.newRect(g, left + (x0 + x1) / 2, y + hgt / 2, x1 - x0 + 2 * o, hgt + 2 * o, c);
    };
    const int rows = static_cast<int>(std::ceil(ro / px - 1e-9));
    const double rowH = static_cast<double>(ro) / rows;
    for (int i = 0; i < rows; ++i) {
        const double y = i * rowH, mid = y + rowH / 2;
        const double ox = inset(ro, mid);
        for (const double at : {top + y, top + h - y - rowH}) {
            if (mid < t) {
                span(ox, w - ox, at, rowH, edge);
                continue;
            }
            const double ix = std::max(ox + 1, t + inset(ri, mid - t));
            span(ox, ix, at, rowH, edge);
            span(ix, w - ix, at, rowH, fill);
            span(w - ix, w - ox, at, rowH, edge);
        }
    }
    const double midTop = top + ro, midH = h - 2 * ro;
    if (midH > 0) {
        span(0, t, midTop, midH, edge);
        span(t, w - t, midTop, midH, fill);
        span(w - t, w, midTop, midH, edge);
    }
    return g;
}

Obj alignedText(engine::Runtime& rt, const Obj& parent, const std::string& text, engine::RefPoint at, double x,
                double cy, double size, engine::Color color) {
    Obj t = rt.display().newText(parent, text, x, cy, "default", size, color);
    t.setReferencePoint(at);
    t.setPosition(x, cy);
    return t;
}

Obj button(engine::Runtime& rt, const Obj& parent, const std::string& label, double cx, double cy, double w, double h,
           const std::string& name, std::function<void()> onTap) {
    auto& d = rt.display();
    Obj g = d.newGroup(parent);
    panel(rt, g, cx, cy, w, h, 8, engine::Color{24, 34, 70, 255});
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
