#pragma once
// The layout rules every screen keeps, read from the display tree as it is drawn: each
// object a touch or a tap can reach stands wholly on screen, no two of them overlap, and
// each text lies wholly inside the panel it is drawn on.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/runtime.hpp"

namespace rk::test {

struct ScreenBox {
    double l = 0, t = 0, r = 0, b = 0;
    double w() const { return r - l; }
    double h() const { return b - t; }
    bool holds(const ScreenBox& o, double slack) const {
        return o.l >= l - slack && o.t >= t - slack && o.r <= r + slack && o.b <= b + slack;
    }
    bool holdsPoint(double x, double y) const { return x >= l && x <= r && y >= t && y <= b; }
    // More than a sliver in common: boxes that only touch do not overlap.
    bool overlaps(const ScreenBox& o, double slack) const {
        return std::min(r, o.r) - std::max(l, o.l) > slack && std::min(b, o.b) - std::max(t, o.t) > slack;
    }
};

inline std::string describe(const engine::Obj& o) {
    std::string s = o.name();
    if (s.empty() && o.type() == engine::NodeType::Text) s = "text \"" + o.text() + "\"";
    if (s.empty() && !o.imagePath().empty()) s = o.imagePath();
    if (s.empty()) s = "an unnamed object";
    for (engine::Obj p = o.parent(); p.valid(); p = p.parent())
        if (!p.name().empty()) return s + " (in " + p.name() + ")";
    return s;
}

inline std::string boxText(const ScreenBox& b) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "[%.1f, %.1f, %.1f, %.1f]", b.l, b.t, b.r, b.b);
    return buf;
}

namespace layout_detail {

struct Drawn {
    engine::Obj obj;
    ScreenBox box;
    bool isText;   // a text, or a picture of one (Images/txt...)
    bool isPanel;  // a picture or a filled rectangle something may be drawn on
};

inline void walk(const engine::Obj& o, double alpha, std::vector<Drawn>& out) {
    if (!o.isVisible()) return;
    alpha *= o.alpha();
    if (o.type() == engine::NodeType::Group) {
        for (int i = 0; i < o.numChildren(); ++i) walk(o.child(i), alpha, out);
        return;
    }
    if (alpha <= 0) return;
    Drawn d{o, {}, false, false};
    if (!o.screenBox(d.box.l, d.box.t, d.box.r, d.box.b) || d.box.w() <= 0.5 || d.box.h() <= 0.5) return;
    const std::string& path = o.imagePath();
    if (o.type() == engine::NodeType::Text) {
        if (o.text().find_first_not_of(' ') == std::string::npos) return;
        d.isText = true;
    } else if (path.rfind("Images/txt", 0) == 0) {
        d.isText = true;
    } else {
        // A body moves in play: it is no panel.
        d.isPanel = (o.type() != engine::NodeType::Rect || o.color().a > 0) && !o.body().valid();
    }
    out.push_back(d);
}

}  // namespace layout_detail

// A breach the screen's given positions make, allowed up to `by` content units: two
// objects that can be tapped, named first and second, may overlap by that much (the
// smaller of the overlap's width and height); a text named first (second empty) may
// pass the edge of its panel by that much.
struct Allowance {
    std::string first, second;
    double by = 0;
};

// Every breach of the rules on the screen as it stands, one line each, naming the objects;
// none: the screen keeps them. A box may pass an edge by `slack` content units (rounding).
// `notPanels` names (or gives the image of) what is drawn under texts without being their
// panel (a mallet's glow).
inline std::vector<std::string> layoutFaults(engine::Runtime& rt, const std::vector<Allowance>& allowed = {},
                                             const std::vector<std::string>& notPanels = {}, double slack = 0.5) {
    auto allowance = [&allowed](const std::string& a, const std::string& b) {
        for (const Allowance& x : allowed)
            if ((x.first == a && x.second == b) || (x.first == b && x.second == a)) return x.by;
        return 0.0;
    };
    std::vector<std::string> faults;
    const ScreenBox screen{0, 0, double(rt.contentWidth()), double(rt.contentHeight())};

    const auto targets = rt.input().targets();
    std::vector<ScreenBox> boxes;
    for (const auto& t : targets) boxes.push_back({t.left, t.top, t.right, t.bottom});
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (!screen.holds(boxes[i], slack))
            faults.push_back(describe(targets[i].obj) + " " + boxText(boxes[i]) + " is not wholly on the screen " +
                             boxText(screen));
        for (std::size_t k = i + 1; k < targets.size(); ++k)
            if (boxes[i].overlaps(boxes[k], slack + allowance(targets[i].obj.name(), targets[k].obj.name())))
                faults.push_back(describe(targets[i].obj) + " " + boxText(boxes[i]) + " overlaps " +
                                 describe(targets[k].obj) + " " + boxText(boxes[k]));
    }

    // A text's panel: the smallest picture or filled rectangle drawn beneath it that holds
    // its centre, short of the screen's background (as large as the screen or larger);
    // with none, the screen itself. A group of pieces beneath the text (a panel of
    // rounded strips) counts as one.
    std::vector<layout_detail::Drawn> drawn;
    layout_detail::walk(rt.display().stage(), 1, drawn);
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        if (!drawn[i].isText) continue;
        const engine::Obj& text = drawn[i].obj;
        const ScreenBox& tb = drawn[i].box;
        const double cx = (tb.l + tb.r) / 2, cy = (tb.t + tb.b) / 2;
        auto holdsText = [&text](const engine::Obj& g) {
            for (engine::Obj a = text.parent(); a.valid(); a = a.parent())
                if (a == g) return true;
            return false;
        };
        engine::Obj panel;
        ScreenBox pb = screen;
        for (std::size_t k = 0; k < i; ++k) {
            const auto& p = drawn[k];
            const bool named = std::find(notPanels.begin(), notPanels.end(), p.obj.name()) != notPanels.end() ||
                               std::find(notPanels.begin(), notPanels.end(), p.obj.imagePath()) != notPanels.end();
            if (!p.isPanel || named) continue;
            engine::Obj unit = p.obj;
            while (unit.parent().valid() && !holdsText(unit.parent())) unit = unit.parent();
            ScreenBox ub = p.box;
            if (!(unit == p.obj)) unit.screenBox(ub.l, ub.t, ub.r, ub.b);
            if (!ub.holdsPoint(cx, cy) || (ub.w() >= screen.w() && ub.h() >= screen.h())) continue;
            if (!panel.valid() || ub.w() * ub.h() < pb.w() * pb.h()) {
                panel = unit;
                pb = ub;
            }
        }
        if (!pb.holds(tb, slack + allowance(text.name(), "")))
            faults.push_back(describe(text) + " " + boxText(tb) + " is not wholly inside its panel " +
                             (panel.valid() ? describe(panel) : std::string("the screen")) + " " + boxText(pb));
    }
    return faults;
}

}  // namespace rk::test
