// Walks the display tree each frame and hands the platform's renderer what to draw,
// in device pixels of the content area.
#include "engine/draw.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/node.hpp"

namespace rk::engine {

namespace {
constexpr double kPi = 3.14159265358979323846;

// Everything a group's drawing depends on, folded into one number. Eight bytes at a
// time: the whole tree is folded every frame a page might skip.
struct StateHash {
    std::uint64_t h = 1469598103934665603ull;
    void word(std::uint64_t w) {
        h = (h ^ w) * 1099511628211ull;
        h ^= h >> 29;
    }
    void add(const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (; n >= 8; n -= 8, b += 8) {
            std::uint64_t w;
            std::memcpy(&w, b, 8);
            word(w);
        }
        std::uint64_t last = n;
        for (size_t i = 0; i < n; ++i) last = (last << 8) | b[i];
        word(last);
    }
    template <class T>
    void add(const T& v) {
        add(&v, sizeof v);
    }
    // moving: set when a body is drawn between two steps (its drawing then depends on the
    // blend); null for a layer, which holds no bodies' in-between places.
    void node(const Node& n, bool* moving = nullptr) {
        add(n.type);
        add(n.visible);
        if (!n.visible) return;
        for (double v : {n.x, n.y, n.xScale, n.yScale, n.rotation, n.alpha, n.ax, n.ay, n.pivotX, n.pivotY, n.w, n.h})
            add(v);
        if (moving && n.hasPrev) {
            for (double v : {n.prevX, n.prevY, n.prevRotation}) add(v);
            if (n.prevX != n.x || n.prevY != n.y || n.prevRotation != n.rotation) *moving = true;
        }
        add(n.path.data(), n.path.size());
        add(n.sheetFrame());
        add(n.frameW);
        add(n.frameH);
        add(n.textVersion);
        add(n.fontSize);
        add(n.font.data(), n.font.size());
        add(n.color);
        add(n.children.size());
        for (auto& c : n.children) node(*c, moving);
    }
};

struct Walk {
    platform::Renderer& r;
    double blend;

    void drawNode(const Node& n, const Affine& parentM, double parentAlpha);
    // A static group's layer: copied as it was, or drawn again into it when anything in
    // it changed (false: drawn directly).
    bool drawLayer(const Node& n, const Affine& m, double alpha) {
        if (alpha < 1) return false;
        StateHash s;
        s.node(n);
        s.add(m);
        switch (r.beginLayer(n.serial, s.h)) {
            case platform::LayerUse::Unavailable:
                return false;
            case platform::LayerUse::Current:
                return true;
            case platform::LayerUse::Redraw:
                for (auto& c : n.children) drawNode(*c, m, alpha);
                r.endLayer(n.serial);
                return true;
        }
        return false;
    }
};

void Walk::drawNode(const Node& n, const Affine& parentM, double parentAlpha) {
    if (!n.visible) return;
    const double alpha = parentAlpha * n.alpha;
    const Affine m = parentM * n.drawnTransform(blend);
    if (n.type == NodeType::Group) {
        if (alpha <= 0) return;
        if (n.staticLayer && drawLayer(n, m, alpha)) return;
        for (auto& c : n.children) drawNode(*c, m, alpha);
        return;
    }
    if (alpha <= 0) return;
    const double sx = std::hypot(m.a, m.b), sy = std::hypot(m.c, m.d);
    if (sx < 1e-9 || sy < 1e-9) return;
    platform::Placement p;
    p.angle = std::atan2(m.b, m.a) * 180.0 / kPi;
    double l, t, rt, b;
    n.localBox(l, t, rt, b);
    // Scaled to under a pixel across (a folded picker): nothing. Renderers disagree on
    // what else to do with it, from nothing to a hairline across the screen.
    if ((rt - l) * sx < 1 || (b - t) * sy < 1) return;
    // The reference point lands at (m.tx, m.ty); the box is rotated about it.
    p.dst = {static_cast<float>(m.tx + l * sx), static_cast<float>(m.ty + t * sy), static_cast<float>((rt - l) * sx),
             static_cast<float>((b - t) * sy)};
    p.pivot = {static_cast<float>(-l * sx), static_cast<float>(-t * sy)};
    const auto a8 = static_cast<std::uint8_t>(std::lround(std::clamp(alpha, 0.0, 1.0) * 255));
    if (a8 == 0) return;  // a fade that has all but ended still costs a full blend
    // Turning and uniform scaling only: a picture that looks the same turned may then be
    // drawn unturned.
    p.similar = std::fabs(sx - sy) <= 1e-6 * sx && std::fabs(m.a * m.c + m.b * m.d) <= 1e-6 * sx * sy;
    p.body = n.body != nullptr;
    switch (n.type) {
        case NodeType::Rect: {
            const platform::Rgba c{n.color.r, n.color.g, n.color.b, static_cast<std::uint8_t>(n.color.a * a8 / 255)};
            if (c.a == 0) return;
            if (std::fabs(p.angle) < 1e-6) {
                // Snap both edges to pixels, so rectangles that touch leave no hairline
                // between them at fractional scales.
                const float x0 = std::round(p.dst.x), y0 = std::round(p.dst.y);
                r.fillRect({x0, y0, std::round(p.dst.x + p.dst.w) - x0, std::round(p.dst.y + p.dst.h) - y0}, c);
            } else {
                platform::FPoint corners[4];
                const double xs[4] = {l, rt, rt, l}, ys[4] = {t, t, b, b};
                for (int i = 0; i < 4; ++i) {
                    double px, py;
                    m.apply(xs[i], ys[i], px, py);
                    corners[i] = {static_cast<float>(px), static_cast<float>(py)};
                }
                r.fillQuad(corners, c);
            }
            return;
        }
        case NodeType::Image:
            r.drawImage(n.path, p, a8);
            return;
        case NodeType::Sprite:
            r.drawFrame(n.path, n.frameW, n.frameH, n.sheetFrame(), p, a8);
            return;
        case NodeType::Text: {
            if (n.text.empty()) return;
            // Rasterise at the drawn pixel size, so text stays sharp on dense screens.
            const int px = std::max(1, static_cast<int>(std::lround(n.fontSize * sy)));
            r.drawText(n.serial, n.textVersion, n.font, px, n.text, {n.color.r, n.color.g, n.color.b, n.color.a}, p,
                       a8);
            return;
        }
        default:
            return;
    }
}
}  // namespace

void drawTree(platform::Renderer& r, const Node& stage, double blend) {
    r.beginFrame();
    const double s = r.scale();
    Walk{r, std::clamp(blend, 0.0, 1.0)}.drawNode(stage, Affine{s, 0, 0, s, 0, 0}, 1.0);
    r.endFrame();
}

std::uint64_t treeState(const Node& stage, double blend, double scale) {
    StateHash s;
    bool moving = false;
    s.node(stage, &moving);
    s.add(scale);
    if (moving) s.add(std::clamp(blend, 0.0, 1.0));
    return s.h;
}

}  // namespace rk::engine
