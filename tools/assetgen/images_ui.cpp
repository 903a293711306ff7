// Buttons, labels, screen backgrounds, splashes and our house ads.
#include <algorithm>
#include <cmath>

#include "images.hpp"
#include "rng.hpp"

namespace assetgen {
namespace {

using namespace palette;

// Draws the buttons, labels, full-screen backgrounds and house ads, and lists them for rendering.
// Small factories such as textButton() and adCard() paint nothing themselves: they return an
// ImageSpec whose callback holds copies of its text and colours and draws when it is later called.
// Buttons share one path: a glass plate, then a glyph or text on top, then a fade at the image's
// edges. A plate is made by two helpers that must be called as a pair, since the first saves the
// state and sets a clip that the second removes. Backgrounds start with an opaque fill, so it has
// to come before their stars, grid and text.
double smooth(double e0, double e1, double x) {
    double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// ---- plates -------------------------------------------------------------------

// The start of every plate: the rim's outer glow, then the body filled with `fill`
// (taken over), leaving the state saved and clipped to the plate.
template <typename Shape>
void glowAndFill(Canvas& c, const Shape& shape, Rgb col, double sigma, double width, double dim,
                 cairo_pattern_t* fill) {
    cairo_t* cr = c.cr();
    // Drawn before the clip is set, so this light can spread outside the plate.
    addGlow(c, sigma, 0.8 * dim, [&](cairo_t* k) {
        shape(k);
        setRgb(k, col);
        cairo_set_line_width(k, width);
        cairo_stroke(k);
    });
    cairo_save(cr);
    shape(cr);
    cairo_set_source(cr, fill);
    // The path is kept for the clip two steps below, so fill and clip share exactly the same
    // outline.
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(fill);
    cairo_clip(cr);
}

// The end of every plate: a glow inside the rim (the caller has clipped to the plate
// and saved the state: this restores it), then the bright rim itself.
template <typename Shape>
void glowInsideAndRim(Canvas& c, const Shape& shape, Rgb col, double sigma, double dim) {
    cairo_t* cr = c.cr();
    // The line is centred on the plate's edge and the clip is still active, so only its inner half
    // and the light falling inwards remain.
    addGlow(c, sigma, 0.5 * dim, [&](cairo_t* k) {
        shape(k);
        setRgb(k, col);
        cairo_set_line_width(k, 3);
        cairo_stroke(k);
    });
    // Undoes the clip before the rim is stroked; otherwise the outer half of its 1.5 units would
    // be cut away.
    cairo_restore(cr);
    cairo_save(cr);
    shape(cr);
    // `dim` lowers both the whiteness and the alpha: at 0.5 the rim takes only 0.175 of white and
    // is half transparent.
    setRgb(cr, mix(col, white, 0.35 * dim), dim);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// A rounded glass plate with a neon rim. The margin leaves room for the rim's
// glow to die out inside the image.
void plate(Canvas& c, Rgb col, double margin, double radius, double dim = 1.0) {
    cairo_t* cr = c.cr();
    // The plate is the image less the margin on all sides: 160 by 50 with a margin of 5 leaves 150
    // by 40. Twice the margin must stay below both sides.
    const double x = margin, y = margin, w = c.w() - 2 * margin, h = c.h() - 2 * margin;
    auto shape = [=](cairo_t* k) {
        cairo_new_path(k);
        roundedRect(k, x, y, w, h, radius);
    };
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, y, 0, y + h);
    // More of the plate's own colour at the top and more of the night colour at the bottom, so it
    // looks lit from above.
    const Rgb top = mix(col, night, 0.70), bottom = mix(col, night, 0.90);
    cairo_pattern_add_color_stop_rgba(fill, 0, top.r, top.g, top.b, 0.94);
    cairo_pattern_add_color_stop_rgba(fill, 1, bottom.r, bottom.g, bottom.b, 0.96);
    // Hands over the pattern, which is released inside, so `fill` must not be used after this
    // call.
    glowAndFill(c, shape, col, 1.7, 2.4, dim, fill);
    cairo_pattern_t* gloss = cairo_pattern_create_linear(0, y, 0, y + h * 0.55);
    cairo_pattern_add_color_stop_rgba(gloss, 0, 1, 1, 1, 0.16 * dim);
    cairo_pattern_add_color_stop_rgba(gloss, 1, 1, 1, 1, 0.0);
    cairo_set_source(cr, gloss);
    // Paints everywhere, but the clip left by glowAndFill() keeps it on the plate. The gloss ends
    // at 55 percent of the height, and below that the gradient stays transparent.
    cairo_paint(cr);
    cairo_pattern_destroy(gloss);
    glowInsideAndRim(c, shape, col, 2.5, dim);
}

void circlePlate(Canvas& c, Rgb col, double margin, double dim = 1.0) {
    // The shorter side decides, so the disc fits images that are not square. An 80-unit icon with
    // a margin of 6 gives a radius of 34.
    const double r = std::min(c.w(), c.h()) / 2 - margin;
    const double cx = c.w() / 2, cy = c.h() / 2;
    auto shape = [=](cairo_t* k) {
        cairo_new_path(k);
        cairo_arc(k, cx, cy, r, 0, 2 * M_PI);
    };
    // The inner circle is shifted up and left of the centre, which places the lighter spot there.
    cairo_pattern_t* fill = cairo_pattern_create_radial(cx - r * 0.3, cy - r * 0.4, r * 0.1, cx, cy, r);
    const Rgb inner = mix(col, night, 0.66), outer = mix(col, night, 0.90);
    cairo_pattern_add_color_stop_rgba(fill, 0, inner.r, inner.g, inner.b, 0.95);
    cairo_pattern_add_color_stop_rgba(fill, 1, outer.r, outer.g, outer.b, 0.96);
    glowAndFill(c, shape, col, 1.8, 2.6, dim, fill);
    // The inner glow grows with the plate, about 4 units at a radius of 34, so small buttons are
    // not flooded by it.
    glowInsideAndRim(c, shape, col, r * 0.12, dim);
}

// Sets the colours and the halo only. Callers that need a certain glow width set `sigma` on the
// result.
NeonTextStyle glowIn(Rgb col, double halo = 1.0) {
    NeonTextStyle s;
    s.glow = col;
    s.core = mix(col, white, 0.85);
    s.halo = halo;
    return s;
}

ImageSpec textButton(const std::string& path, int w, int h, const std::string& label, Rgb col) {
    // Copies the arguments because the callback runs after textButton() has returned.
    return {path, w, h, 1, [=](Canvas& c, int) {
                const double m = 5;
                plate(c, col, m, (c.h() - 2 * m) * 0.42);
                NeonTextStyle s = glowIn(col, 0.65);
                // 8 percent of the plate's height: 3.2 for a 50-unit button with its 40-unit
                // plate. The floor of 1.2 matters only for plates lower than 15 units.
                s.sigma = std::max(1.2, (c.h() - 2 * m) * 0.08);
                // A long word may use the plate up to its rounded ends, so it is not shrunk unreadably.
                const double room = label.size() > 8 ? c.w() - 2 * m - 4 : c.w() - 2 * m - 18;
                // The text size follows the plate, 0.46 * 35 = 16.1 on a 45-unit button. On one
                // 100 wide, "Achievements" may take up 86 units, while the short "Reset" is held
                // to 72.
                neonText(c, label, (c.h() - 2 * m) * 0.46, c.w() / 2, c.h() / 2, room, s);
                fadeEdges(c, 2);
            }};
}

// Icon buttons: a round plate and a glyph, drawn on a grid of
// `unit` so each icon scales with its plate. Glyphs glow less than text does:
// at 40 to 80 units a wide halo turns a house into a blob.
using Glyph = std::function<void(Canvas&, double cx, double cy, double unit, Rgb ink)>;

// The glyph sits in the upper part of the plate, the word saying what it does below it.
ImageSpec iconButton(const std::string& path, int size, Rgb col, double margin, Glyph glyph, const std::string& word) {
    return {path, size, size, 1, [=](Canvas& c, int) {
                circlePlate(c, col, margin);
                // The radius of the plate, matching what circlePlate() works out for a square
                // image.
                const double inner = size / 2.0 - margin;
                // Glyphs are designed for a plate of radius 34 and then reduced to 0.68. An
                // 80-unit button with margin 6 gives a unit of 0.68, a 65-unit one with margin 4.5
                // has radius 28 and gives 0.56.
                const double unit = inner / 34.0 * 0.68;
                glyph(c, size / 2.0, size / 2.0 - inner * 0.2, unit, col);
                NeonTextStyle s = glowIn(col, 0.6);
                s.sigma = std::max(0.8, inner * 0.04);
                // The word is centred half a radius below the middle. At radius 34 the disc is
                // about 59 units wide there, and the text is limited to 1.45 * 34, about 49, so it
                // stays clear of the rim.
                neonText(c, word, inner * 0.3, size / 2.0, size / 2.0 + inner * 0.5, inner * 1.45, s);
                fadeEdges(c, 2);
            }};
}

// Wraps path commands so that each call starts from an empty path. The result can therefore be
// replayed, as iconStroke() and iconFill() do for the halo and again for the crisp shape.
Painter pathOf(std::function<void(cairo_t*)> build) {
    return [build](cairo_t* k) {
        cairo_new_path(k);
        build(k);
    };
}

// A crisp line in near-white over a tight halo of the plate's colour.
void iconStroke(Canvas& c, const Painter& path, Rgb ink, double width) {
    // The halo's line is 1.8 times as wide as the crisp one, so colour shows on both sides of it.
    // Both glow and line scale with `width`, and so with the icon.
    addGlow(c, width * 0.9, 0.75, [&](cairo_t* k) {
        path(k);
        setRgb(k, ink);
        cairo_set_line_width(k, width * 1.8);
        cairo_stroke(k);
    });
    cairo_t* cr = c.cr();
    cairo_save(cr);
    path(cr);
    setRgb(cr, mix(ink, white, 0.82));
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// The filled counterpart of iconStroke(). A filled shape has no line width to scale by, so the
// caller passes the glow's width, normally as a multiple of its unit.
void iconFill(Canvas& c, const Painter& path, Rgb ink, double glow) {
    addGlow(c, glow, 0.8, [&](cairo_t* k) {
        path(k);
        setRgb(k, ink);
        cairo_fill(k);
    });
    cairo_t* cr = c.cr();
    cairo_save(cr);
    path(cr);
    setRgb(cr, mix(ink, white, 0.82));
    cairo_fill(cr);
    cairo_restore(cr);
}

void glyphHome(Canvas& c, double cx, double cy, double u, Rgb ink) {
    iconStroke(c, pathOf([=](cairo_t* k) {
                   cairo_move_to(k, cx - 18 * u, cy - 1 * u);
                   cairo_line_to(k, cx, cy - 17 * u);
                   cairo_line_to(k, cx + 18 * u, cy - 1 * u);
                   // Starts a separate line for the walls. At 12 units from the middle the roof is
                   // about 6.3 units above the centre, so walls beginning at 6 meet it without
                   // sticking out.
                   cairo_move_to(k, cx - 12 * u, cy - 6 * u);
                   cairo_line_to(k, cx - 12 * u, cy + 15 * u);
                   cairo_line_to(k, cx + 12 * u, cy + 15 * u);
                   cairo_line_to(k, cx + 12 * u, cy - 6 * u);
               }),
               ink, 2.6 * u);
    // The door is 12 units high from 3 below the centre, so it ends at 15, level with the foot of
    // the walls.
    iconFill(c, pathOf([=](cairo_t* k) { roundedRect(k, cx - 4 * u, cy + 3 * u, 8 * u, 12 * u, 1.5 * u); }), ink,
             1.2 * u);
}

void glyphRestart(Canvas& c, double cx, double cy, double u, Rgb ink) {
    // Nearly a full turn, clockwise, ending in an arrowhead just left of the top.
    const double r = 14 * u, a0 = -M_PI / 2 + 0.55, a1 = -M_PI / 2 - 0.45 + 2 * M_PI;
    // Angles grow clockwise on screen. The arc covers a full turn less 1.0 radian, about 303
    // degrees, and the gap at the top leaves room for the arrowhead.
    iconStroke(c, pathOf([=](cairo_t* k) { cairo_arc(k, cx, cy, r, a0, a1); }), ink, 3 * u);
    const double ex = cx + r * std::cos(a1), ey = cy + r * std::sin(a1);
    // The derivative of the circle's position at a1, so the arrow points the way the arc is
    // moving.
    const double tx = -std::sin(a1), ty = std::cos(a1);  // direction of travel
    const double nx = std::cos(a1), ny = std::sin(a1);   // outward
    const double len = 9 * u, half = 6.5 * u;
    iconFill(c, pathOf([=](cairo_t* k) {
                 // The tip lies 9 units ahead along the direction of travel and the base runs 6.5
                 // units to each side. The tip ends about 2 units right of the middle, short of
                 // the arc's start at about 7.
                 cairo_move_to(k, ex + tx * len, ey + ty * len);
                 cairo_line_to(k, ex + nx * half, ey + ny * half);
                 cairo_line_to(k, ex - nx * half, ey - ny * half);
                 cairo_close_path(k);
             }),
             ink, 1.2 * u);
}

void glyphPlay(Canvas& c, double cx, double cy, double u, Rgb ink) {
    iconFill(c, pathOf([=](cairo_t* k) {
                 // The triangle reaches 8 units left but 15 right. Its centre of gravity is then
                 // almost at cx, so it looks centred although its bounding box is not.
                 cairo_move_to(k, cx - 8 * u, cy - 15 * u);
                 cairo_line_to(k, cx + 15 * u, cy);
                 cairo_line_to(k, cx - 8 * u, cy + 15 * u);
                 cairo_close_path(k);
             }),
             ink, 2 * u);
}

void glyphGear(Canvas& c, double cx, double cy, double u, Rgb ink) {
    const int teeth = 8;
    const double step = 2 * M_PI / teeth, w = 0.2;
    iconStroke(c, pathOf([=](cairo_t* k) {
                   auto at = [&](double r, double a) {
                       // Turns a radius in glyph units and an angle into canvas coordinates, so
                       // only this place applies the scale and the centre.
                       return Point{cx + r * u * std::cos(a), cy + r * u * std::sin(a)};
                   };
                   for (int i = 0; i < teeth; ++i) {
                       const double a = i * step;
                       // Five points for each tooth: two in the valley, two on the tip, and one
                       // back in the valley. The tip spans 0.15 radians to each side against 0.2
                       // at the foot, so the teeth taper.
                       const Point pts[] = {at(13.5, a - step / 2), at(13.5, a - w), at(19, a - w * 0.75),
                                            at(19, a + w * 0.75), at(13.5, a + w)};
                       for (const Point& p : pts) {
                           // Only the very first point of the first tooth starts the path. The
                           // rest are joined on, which makes the eight teeth a single outline to
                           // close.
                           if (i == 0 && &p == &pts[0])
                               cairo_move_to(k, p.x, p.y);
                           else
                               cairo_line_to(k, p.x, p.y);
                       }
                   }
                   cairo_close_path(k);
                   // Without a new sub-path cairo would draw a line from the outline to the start
                   // of the hub's circle.
                   cairo_new_sub_path(k);
                   cairo_arc(k, cx, cy, 5.5 * u, 0, 2 * M_PI);
               }),
               ink, 2.4 * u);
}

void glyphStats(Canvas& c, double cx, double cy, double u, Rgb ink) {
    iconStroke(c, pathOf([=](cairo_t* k) {
                   cairo_move_to(k, cx - 17 * u, cy + 15 * u);
                   cairo_line_to(k, cx + 17 * u, cy + 15 * u);
               }),
               ink, 2.2 * u);
    // Bar heights in glyph units. Each bar starts at 10 minus its height, so all three stand level
    // at 10 below the centre, clear of the base line at 15.
    const double heights[3] = {11, 19, 27};
    // The bars have fixed colours; the plate's ink colours only the base line.
    const Rgb cols[3] = {cyan, violet, magenta};
    for (int i = 0; i < 3; ++i) {
        const double x = cx + (i - 1) * 10.5 * u;
        iconFill(c, pathOf([=](cairo_t* k) {
                     roundedRect(k, x - 3.2 * u, cy + (10 - heights[i]) * u, 6.4 * u, heights[i] * u, 1.5 * u);
                 }),
                 cols[i], 1.6 * u);
    }
}

// A generic share mark: three linked dots.
void glyphShare(Canvas& c, double cx, double cy, double u, Rgb ink) {
    // The line runs from b through a to d, so both links meet at the left dot.
    const Point a{cx - 12 * u, cy}, b{cx + 11 * u, cy - 12 * u}, d{cx + 11 * u, cy + 12 * u};
    iconStroke(c, pathOf([=](cairo_t* k) {
                   cairo_move_to(k, b.x, b.y);
                   cairo_line_to(k, a.x, a.y);
                   cairo_line_to(k, d.x, d.y);
               }),
               ink, 2.4 * u);
    // Drawn after the links so that the dots cover the ends of the lines.
    for (Point p : {a, b, d})
        iconFill(c, pathOf([=](cairo_t* k) { cairo_arc(k, p.x, p.y, 5.5 * u, 0, 2 * M_PI); }), ink, 1.6 * u);
}

void glyphPhone(Canvas& c, double cx, double cy, double u, Rgb ink) {
    iconStroke(c, pathOf([=](cairo_t* k) { roundedRect(k, cx - 8 * u, cy - 15 * u, 16 * u, 30 * u, 3.5 * u); }), ink,
               2.4 * u);
    iconStroke(c, pathOf([=](cairo_t* k) {
                   cairo_move_to(k, cx - 2.5 * u, cy + 10 * u);
                   cairo_line_to(k, cx + 2.5 * u, cy + 10 * u);
               }),
               ink, 1.8 * u);
    // Two arcs on each side at 15 and 21 units from the centre. Each spans 0.42 radians either way
    // around the horizontal, so the inner ones stay outside the phone's edge at 8 units.
    for (int side : {-1, 1})
        for (int i = 0; i < 2; ++i) {
            const double r = (15 + i * 6) * u, a = side < 0 ? M_PI : 0;
            iconStroke(c, pathOf([=](cairo_t* k) { cairo_arc(k, cx, cy, r, a - 0.42, a + 0.42); }), ink, 2.0 * u);
        }
}

ImageSpec vibrateButton(const std::string& path, bool enabled) {
    return {path, 65, 65, 1, [enabled](Canvas& c, int) {
                // There is no word below the glyph, so it sits in the middle and uses the full
                // scale: 28 / 34 = 0.82, without the 0.68 of iconButton(). The outer waves then
                // reach about 17 of the plate's 28 units.
                const double m = 4.5, u = (65 / 2.0 - m) / 34.0;
                circlePlate(c, enabled ? green : grey, m, enabled ? 1.0 : 0.5);
                glyphPhone(c, 32.5, 32.5, u, enabled ? green : scaled(grey, 0.8));
                // The slash is drawn last so that it crosses over the phone. Its ends lie about 21
                // units from the centre, inside the plate's radius of 28.
                if (!enabled)
                    iconStroke(c, pathOf([=](cairo_t* k) {
                                   cairo_move_to(k, 32.5 - 18 * u, 32.5 - 18 * u);
                                   cairo_line_to(k, 32.5 + 18 * u, 32.5 + 18 * u);
                               }),
                               red, 3 * u);
                fadeEdges(c, 2);
            }};
}

// ---- labels -------------------------------------------------------------------

ImageSpec label(const std::string& path, int w, int h, const std::string& text, Rgb col) {
    return {path, w, h, 1, [=](Canvas& c, int) {
                NeonTextStyle s = glowIn(col, 0.9);
                s.sigma = h * 0.075;
                // All sizes follow the height: at 20 units the text is 12.4 high, centred at y =
                // 9.2, slightly above the middle, and on a 60-unit label it may be 54 wide.
                neonText(c, text, h * 0.62, c.w() / 2, c.h() / 2 - h * 0.04, c.w() - h * 0.3, s);
                fadeEdges(c, 1.5);
            }};
}

void drawGoalText(Canvas& c, int) {
    const double cx = 115, cy = 45;
    // Fitted once and reused below, so the two glows and the letter faces lie exactly on top of
    // one another.
    TextBox box = fitText(c.cr(), "GOAL!", 66, cx, cy, 196);
    auto letters = [&](cairo_t* k) { textPath(k, "GOAL!", box); };
    addGlow(c, 9, 0.95, [&](cairo_t* k) {
        letters(k);
        setRgb(k, magenta);
        cairo_fill(k);
    });
    // The tighter orange glow goes over the wide magenta one, so the light turns from orange near
    // the letters to magenta further out.
    addGlow(c, 3, 0.9, [&](cairo_t* k) {
        letters(k);
        setRgb(k, orange);
        cairo_fill_preserve(k);
        cairo_set_line_width(k, 3);
        cairo_stroke(k);
    });
    cairo_t* cr = c.cr();
    cairo_save(cr);
    letters(cr);
    // The gradient follows the fitted size, not the requested 66, so white to gold still spans the
    // letters if the text had to shrink.
    cairo_pattern_t* g = cairo_pattern_create_linear(0, cy - box.size * 0.4, 0, cy + box.size * 0.4);
    cairo_pattern_add_color_stop_rgb(g, 0, 1, 1, 1);
    cairo_pattern_add_color_stop_rgb(g, 1, 1.0, 0.86, 0.45);
    cairo_set_source(cr, g);
    // Keeps the letter shapes so that the thin magenta outline can be stroked along the same path.
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(g);
    setRgb(cr, mix(magenta, white, 0.3));
    cairo_set_line_width(cr, 0.8);
    cairo_stroke(cr);
    cairo_restore(cr);
    fadeEdges(c, 4);
}

ImageSpec winnerImage(const std::string& path, const std::string& who, Rgb col) {
    return {path, 200, 130, 1, [=](Canvas& c, int) {
                NeonTextStyle s = glowIn(col, 1.0);
                s.sigma = 4;
                // Both lines may be 176 wide in an image of 200, which leaves 12 units on each
                // side for the glow.
                neonText(c, who, 30, 100, 42, 176, s);
                NeonTextStyle big = glowIn(col, 1.0);
                big.sigma = 5;
                big.outline = true;
                neonText(c, "Wins", 46, 100, 90, 176, big);
                fadeEdges(c, 5);
            }};
}

// ---- backgrounds ----------------------------------------------------------------

void stars(cairo_t* cr, double w, double h, int count, std::uint64_t seed, double yMax) {
    // Callers pass different seeds, so their skies differ, while one screen keeps the same stars
    // each time it is drawn.
    Rng rng(seed);
    for (int i = 0; i < count; ++i) {
        // yMax keeps stars out of the floor, and the image height still limits it: the splash
        // stops them at 420, above its horizon at 440.
        const double x = rng.range(0, w), y = rng.range(0, std::min(h, yMax));
        const double r = rng.range(0.35, 1.1), a = rng.range(0.15, 0.75);
        const Rgb col = mix(white, rng.uniform() < 0.5 ? cyan : magenta, rng.range(0, 0.5));
        // Only the largest stars get a halo. It starts at 0.35 of the star's alpha and has
        // practically vanished at five radii, where the fill ends.
        if (r > 0.9)
            radialFill(cr, x, y, r * 5, col, [=](double d) { return a * 0.35 * std::exp(-d * d / (r * r * 3)); });
        setRgb(cr, col, a);
        cairo_arc(cr, x, y, r, 0, 2 * M_PI);
        cairo_fill(cr);
    }
}

// Opaque and covering the whole canvas, so it has to be a screen's first step.
void nightSky(Canvas& c) {
    paintVerticalGradient(c.cr(), c.h(),
                          {{0.0, 0.030, 0.020, 0.100}, {0.55, 0.070, 0.030, 0.170}, {1.0, 0.020, 0.030, 0.090}});
}

// A neon floor grid receding to a horizon, for the bottom of the menus.
void floorGrid(Canvas& c, double horizon, Rgb col, double alpha) {
    const double w = c.w(), h = c.h(), vx = w / 2;
    cairo_t* cr = c.cr();
    // The haze is painted before the clip below is set, so it also lights the sky just above the
    // horizon.
    radialFill(cr, vx, horizon, w * 0.75, col, [=](double r) { return 0.16 * alpha * (1 - smooth(0, w * 0.75, r)); });
    auto lines = [=](cairo_t* k) {
        cairo_new_path(k);
        // Twenty-five lines, 4 units apart at the horizon and 60 apart below the image, so they
        // seem to come from a far point. The outermost run well past the sides and fill the bottom
        // corners.
        for (int i = -12; i <= 12; ++i) {
            cairo_move_to(k, vx + i * 4.0, horizon);
            cairo_line_to(k, vx + i * 60.0, h + 20);
        }
        for (int j = 1; j < 14; ++j) {
            // The power crowds the cross lines towards the horizon. With a horizon at 440 in an
            // image of 570, the first lies 0.7 units below it and the last two are 23 apart,
            // ending at 590, outside the image.
            const double y = horizon + (h + 20 - horizon) * std::pow(j / 13.0, 2.1);
            cairo_move_to(k, -10, y);
            cairo_line_to(k, w + 10, y);
        }
    };
    cairo_save(cr);
    cairo_rectangle(cr, 0, horizon, w, h - horizon);
    cairo_clip(cr);
    cairo_pattern_t* mask = cairo_pattern_create_linear(0, horizon, 0, h);
    cairo_pattern_add_color_stop_rgba(mask, 0, 0, 0, 0, 0);
    cairo_pattern_add_color_stop_rgba(mask, 1, 0, 0, 0, 1);
    // Collects the glow and the lines in a temporary layer, so one mask can fade them together.
    cairo_push_group(cr);
    addGlow(c, 1.5, alpha, [&](cairo_t* k) {
        lines(k);
        setRgb(k, col);
        cairo_set_line_width(k, 1.6);
        cairo_stroke(k);
    });
    lines(cr);
    setRgb(cr, mix(col, white, 0.4), alpha * 0.8);
    cairo_set_line_width(cr, 0.6);
    cairo_stroke(cr);
    cairo_pop_group_to_source(cr);
    // Paints the layer through the gradient: invisible at the horizon, where the lines would merge
    // into a solid band, and full strength at the bottom.
    cairo_mask(cr, mask);
    cairo_pattern_destroy(mask);
    // Also removes the clip, so the horizon line drawn next keeps its upper half.
    cairo_restore(cr);
    neonStroke(c, pathOf([=](cairo_t* k) {
                   cairo_move_to(k, 0, horizon);
                   cairo_line_to(k, w, horizon);
               }),
               col, 0.9, 1.6);
}

void drawSplash(Canvas& c, int) {
    cairo_t* cr = c.cr();
    nightSky(c);
    radialFill(cr, 40, 90, 260, magenta, [](double r) { return 0.20 * (1 - smooth(0, 260, r)); });
    radialFill(cr, 330, 520, 300, cyan, [](double r) { return 0.16 * (1 - smooth(0, 300, r)); });
    // The star field comes before the floor and the title, so both lie over it.
    stars(cr, 360, 570, 110, 7, 420);
    floorGrid(c, 440, violet, 0.45);

    // Title: hollow neon letters over a magenta haze.
    const double ty = 118;
    // Only a wide blur of the letters is added here; the readable title is drawn afterwards over
    // this haze.
    addGlow(c, 22, 0.45, [&](cairo_t* k) {
        trackedTextPath(k, "RINKORA", 54, 180, ty, 4);
        setRgb(k, magenta);
        cairo_fill(k);
    });
    // Used for the faint fill and again for the neon outline, so the two cannot drift apart.
    auto title = [&](cairo_t* k) {
        cairo_new_path(k);
        trackedTextPath(k, "RINKORA", 54, 180, ty, 4);
    };
    cairo_save(cr);
    title(cr);
    setRgb(cr, magenta, 0.22);
    cairo_fill(cr);
    cairo_restore(cr);
    neonStroke(c, title, mix(magenta, white, 0.1), 2.0, 0.9);

    addGlow(c, 2.2, 0.8, [&](cairo_t* k) {
        trackedTextPath(k, "NEON AIR HOCKEY", 13, 180, 156, 5);
        setRgb(k, cyan);
        cairo_fill(k);
    });
    cairo_save(cr);
    cairo_new_path(cr);
    trackedTextPath(cr, "NEON AIR HOCKEY", 13, 180, 156, 5);
    setRgb(cr, mix(cyan, white, 0.75));
    cairo_fill(cr);
    cairo_restore(cr);

    // A puck streaking under the title.
    cairo_pattern_t* trail = cairo_pattern_create_linear(70, 0, 276, 0);
    cairo_pattern_add_color_stop_rgba(trail, 0, cyan.r, cyan.g, cyan.b, 0);
    cairo_pattern_add_color_stop_rgba(trail, 1, cyan.r, cyan.g, cyan.b, 0.9);
    addGlow(c, 3, 0.9, [&](cairo_t* k) {
        // A wedge with its tip at x = 70 that widens to 8 units, from y = 183 to 191, at x = 276.
        // The gradient runs the same way from clear to 0.9, so the streak thickens and brightens
        // together.
        cairo_move_to(k, 70, 186);
        cairo_line_to(k, 276, 183);
        cairo_line_to(k, 276, 191);
        cairo_close_path(k);
        cairo_set_source(k, trail);
        cairo_fill(k);
    });
    // Released only after addGlow() has returned, because the painter above uses it.
    cairo_pattern_destroy(trail);
    // Solid out to 6 units around (282, 187), so the puck's left edge at x = 276 meets the end of
    // the streak. Outside that, the light falls off quickly.
    radialFill(cr, 282, 187, 16, mix(cyan, white, 0.4),
               [](double r) { return r < 6 ? 1.0 : 0.7 * std::exp(-(r - 6) / 3); });
}

// The game over backdrop, one for every result.
void drawResultScreen(Canvas& c, int) {
    cairo_t* cr = c.cr();
    nightSky(c);
    // A spotlight on the winner's line and a fan of soft rays behind it.
    const double cx = 180, cy = 140;
    Rng rng(91);
    addGlow(c, 8, 0.5, [&](cairo_t* k) {
        for (int i = 0; i < 18; ++i) {
            // Rays are 20 degrees apart, about 0.35 radians. With a shift of up to 0.05 and a half
            // width of 0.07, each stays within 0.12 of its place, so neighbours never touch.
            const double a = 2 * M_PI * i / 18 + rng.range(-0.05, 0.05);
            const double spread = 0.07;
            cairo_move_to(k, cx, cy);
            cairo_line_to(k, cx + 400 * std::cos(a - spread), cy + 400 * std::sin(a - spread));
            cairo_line_to(k, cx + 400 * std::cos(a + spread), cy + 400 * std::sin(a + spread));
            cairo_close_path(k);
        }
        // The light reaches zero at 260 units while the wedges run to 400, so their straight outer
        // ends never show.
        cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 10, cx, cy, 260);
        cairo_pattern_add_color_stop_rgba(p, 0, violet.r, violet.g, violet.b, 0.45);
        cairo_pattern_add_color_stop_rgba(p, 1, violet.r, violet.g, violet.b, 0.0);
        cairo_set_source(k, p);
        cairo_fill(k);
        cairo_pattern_destroy(p);
    });
    radialFill(cr, cx, cy, 150, magenta, [](double r) { return 0.22 * (1 - smooth(0, 150, r)); });
    stars(cr, 360, 570, 60, 13, 400);
    // Confetti sparks in the upper third, kept off the winner's text.
    Rng conf(5);
    const Rgb cols[3] = {cyan, magenta, yellow};
    std::vector<std::pair<Polyline, Rgb>> bits;
    for (int i = 0; i < 34; ++i) {
        double x = conf.range(20, 340), y = conf.range(40, 300);
        // A piece inside the box around the text, 115 units to each side and 70 up and down, is
        // pushed 70 units away from the middle: y = 100 becomes 30 and y = 160 becomes 230. That
        // always takes it out of the box.
        if (std::abs(y - cy) < 70 && std::abs(x - cx) < 115) y += (y < cy ? -70 : 70);
        const double a = conf.range(0, M_PI), len = conf.range(3, 7);
        // Colours go by position in the list, so they are shared out evenly whatever the random
        // numbers are.
        bits.push_back({{{x, y}, {x + len * std::cos(a), y + len * std::sin(a)}}, cols[i % 3]});
    }
    addGlow(c, 1.8, 0.9, [&](cairo_t* k) {
        for (auto& [line, col] : bits) {
            cairo_new_path(k);
            polyPath(k, line, false);
            setRgb(k, col);
            cairo_set_line_width(k, 2.4);
            cairo_stroke(k);
        }
    });
    for (auto& [line, col] : bits) {
        cairo_new_path(cr);
        polyPath(cr, line, false);
        setRgb(cr, mix(col, white, 0.6), 0.9);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
    // Drawn last, but it starts at 455, below the stars, which stop at 400, and the confetti.
    floorGrid(c, 455, cyan, 0.4);
}

void drawStudioSplash(Canvas& c, int) {
    cairo_t* cr = c.cr();
    cairo_set_source_rgb(cr, 0.01, 0.01, 0.05);
    cairo_paint(cr);
    radialFill(cr, 180, 240, 300, {0.30, 0.20, 0.85}, [](double r) { return 0.35 * (1 - smooth(0, 300, r)); });
    radialFill(cr, 180, 215, 120, magenta, [](double r) { return 0.12 * (1 - smooth(0, 120, r)); });
    // Stars cover the full height here; the planet painted later hides those behind it.
    stars(cr, 360, 570, 170, 3, 570);
    // The rocket's orbit and a planet's rim low on the screen.
    neonStroke(c, pathOf([](cairo_t* k) {
                   cairo_save(k);
                   // A circle of radius 130 squashed to 41.6 units high and tilted by 0.35
                   // radians. The restore follows before the line is stroked, so the squash shapes
                   // the path but not the line's thickness.
                   cairo_translate(k, 180, 220);
                   cairo_rotate(k, -0.35);
                   cairo_scale(k, 1.0, 0.32);
                   cairo_arc(k, 0, 0, 130, 0, 2 * M_PI);
                   cairo_restore(k);
               }),
               violet, 0.7, 1.5);
    cairo_save(cr);
    // A huge circle centred far below the screen, so only its cap shows: the top is at y = 450,
    // and at the side edges it has dropped to about 480. The opaque fill covers the stars there.
    cairo_arc(cr, 180, 1010, 560, 0, 2 * M_PI);
    cairo_pattern_t* planet = cairo_pattern_create_linear(0, 450, 0, 570);
    cairo_pattern_add_color_stop_rgb(planet, 0, 0.06, 0.05, 0.20);
    cairo_pattern_add_color_stop_rgb(planet, 1, 0.01, 0.01, 0.05);
    cairo_set_source(cr, planet);
    cairo_fill(cr);
    cairo_pattern_destroy(planet);
    cairo_restore(cr);
    // Only the top quarter of the circle. It reaches almost 400 units to each side of the middle,
    // so both ends fall outside the screen.
    neonStroke(c, pathOf([](cairo_t* k) { cairo_arc(k, 180, 1010, 560, M_PI * 1.25, M_PI * 1.75); }), cyan, 1.2, 2.5);
}

void drawRocket(Canvas& c, int) {
    cairo_t* cr = c.cr();
    const double cx = 55;
    auto body = pathOf([=](cairo_t* k) {
        cairo_move_to(k, cx, 9);
        cairo_curve_to(k, cx + 17, 24, cx + 17, 58, cx + 11, 80);
        cairo_line_to(k, cx - 11, 80);
        cairo_curve_to(k, cx - 17, 58, cx - 17, 24, cx, 9);
        cairo_close_path(k);
    });
    auto fins = pathOf([=](cairo_t* k) {
        // Mirrors one fin to the other side through the sign of s. Each fin starts with its own
        // move, so no line joins the two.
        for (int s : {-1, 1}) {
            cairo_move_to(k, cx + s * 13, 58);
            cairo_line_to(k, cx + s * 25, 78);
            cairo_line_to(k, cx + s * 24, 90);
            cairo_line_to(k, cx + s * 11, 80);
        }
    });
    // Flame first, so the body sits over it.
    radialFill(cr, cx, 92, 16, orange, [](double r) { return 0.75 * (1 - smooth(3, 16, r)); });
    addGlow(c, 2.2, 1.0, [&](cairo_t* k) {
        // The flame starts at y = 82, just below the hull's foot at 80, and comes to a point at
        // 104, inside the image's 112.
        cairo_move_to(k, cx - 7, 82);
        cairo_curve_to(k, cx - 7, 92, cx - 2, 98, cx, 104);
        cairo_curve_to(k, cx + 2, 98, cx + 7, 92, cx + 7, 82);
        cairo_close_path(k);
        setRgb(k, yellow);
        cairo_fill(k);
    });
    cairo_save(cr);
    body(cr);
    // A nearly opaque dark fill, which hides the part of the orange light that reaches up behind
    // the hull. The neon outlines follow, so the fill does not dim them.
    setRgb(cr, mix(cyan, night, 0.82), 0.95);
    cairo_fill(cr);
    cairo_restore(cr);
    neonStroke(c, fins, magenta, 1.6, 0.8);
    neonStroke(c, body, cyan, 1.8, 0.8);
    neonStroke(c, pathOf([=](cairo_t* k) { cairo_arc(k, cx, 40, 6.5, 0, 2 * M_PI); }), magenta, 1.5, 0.8);
    neonStroke(c, pathOf([=](cairo_t* k) {
                   cairo_move_to(k, cx - 9, 66);
                   cairo_line_to(k, cx + 9, 66);
               }),
               cyan, 1.0, 0.6);
    fadeEdges(c, 3);
}

void drawStudioName(Canvas& c, int) {
    cairo_t* cr = c.cr();
    // One painter for the haze, the faint fill and the outline, so the three layers line up. It
    // clears the path itself, because each fill or stroke uses the path up.
    auto name = [](cairo_t* k) {
        cairo_new_path(k);
        trackedTextPath(k, "MORV", 52, 160, 38, 18);
    };
    addGlow(c, 10, 0.6, [&](cairo_t* k) {
        name(k);
        setRgb(k, violet);
        cairo_fill(k);
    });
    cairo_save(cr);
    name(cr);
    setRgb(cr, cyan, 0.2);
    cairo_fill(cr);
    cairo_restore(cr);
    neonStroke(c, name, mix(cyan, white, 0.15), 1.8, 0.7);
    neonStroke(c, pathOf([](cairo_t* k) {
                   // Runs from 78 to 242, which centres the underline on x = 160 like the name
                   // above it.
                   cairo_move_to(k, 78, 70);
                   cairo_line_to(k, 242, 70);
               }),
               magenta, 1.2, 0.9);
    fadeEdges(c, 4);
}

void drawOptionBox(Canvas& c, int) {
    cairo_t* cr = c.cr();
    const double m = 8, w = c.w() - 2 * m, h = c.h() - 2 * m, r = 22;
    auto shape = pathOf([=](cairo_t* k) { roundedRect(k, m, m, w, h, r); });
    addGlow(c, 2.6, 0.8, [&](cairo_t* k) {
        shape(k);
        setRgb(k, cyan);
        cairo_set_line_width(k, 2.5);
        cairo_stroke(k);
    });
    cairo_save(cr);
    shape(cr);
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, m, 0, m + h);
    // More transparent than an ordinary plate, 0.80 to 0.86 of alpha, so the screen behind still
    // shows faintly through the box.
    cairo_pattern_add_color_stop_rgba(fill, 0, 0.08, 0.05, 0.22, 0.80);
    cairo_pattern_add_color_stop_rgba(fill, 1, 0.02, 0.03, 0.11, 0.86);
    cairo_set_source(cr, fill);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(fill);
    // Limits the next glow to the inside of the box. The restore after it must come before the
    // neon outline, or that would be cut in half.
    cairo_clip(cr);
    addGlow(c, 5, 0.35, [&](cairo_t* k) {
        shape(k);
        setRgb(k, cyan);
        cairo_set_line_width(k, 4);
        cairo_stroke(k);
    });
    cairo_restore(cr);
    neonStroke(c, shape, cyan, 1.3, 0.6);
    // Magenta brackets on the corners.
    for (int sx : {0, 1})
        for (int sy : {0, 1}) {
            const double x = sx ? m + w : m, y = sy ? m + h : m;
            // Points from the corner into the box, so one curve serves all four. For the bottom
            // right corner at (352, 252) it runs from (348, 216) to (316, 248).
            const double dx = sx ? -1 : 1, dy = sy ? -1 : 1;
            neonStroke(c, pathOf([=](cairo_t* k) {
                           cairo_move_to(k, x + dx * 4, y + dy * 36);
                           cairo_curve_to(k, x + dx * 4, y + dy * 12, x + dx * 12, y + dy * 4, x + dx * 36, y + dy * 4);
                       }),
                       magenta, 1.2, 0.6);
        }
    fadeEdges(c, 3);
}

void drawSelected(Canvas& c, int) {
    const double m = 5, w = c.w() - 2 * m, h = c.h() - 2 * m;
    // A ring around the round swatch it marks.
    auto shape = pathOf([=](cairo_t* k) { roundedRect(k, m, m, w, h, std::min(w, h) / 2); });
    // With a radius of half the shorter side, the 80 by 80 outline becomes a full circle; an image
    // that is not square would give a pill shape.
    neonStroke(c, shape, yellow, 1.8, 0.55);
    fadeEdges(c, 2);
}

void drawBlackTint(Canvas& c, int) {
    // Black at 60 percent over the whole image, so whatever lies beneath stays visible but dimmed.
    cairo_set_source_rgba(c.cr(), 0, 0, 0, 0.6);
    cairo_paint(c.cr());
}

void drawTopBar(Canvas& c, int) {
    cairo_t* cr = c.cr();
    cairo_pattern_t* bg = cairo_pattern_create_linear(0, 0, 0, 50);
    cairo_pattern_add_color_stop_rgb(bg, 0, 0.03, 0.02, 0.09);
    cairo_pattern_add_color_stop_rgb(bg, 1, 0.08, 0.03, 0.18);
    cairo_set_source(cr, bg);
    cairo_paint(cr);
    cairo_pattern_destroy(bg);
    // One gradient for the glow and the crisp line, so their colours match along the whole width.
    // It is therefore released only after both have been drawn.
    cairo_pattern_t* line = cairo_pattern_create_linear(0, 0, 360, 0);
    cairo_pattern_add_color_stop_rgb(line, 0, cyan.r, cyan.g, cyan.b);
    cairo_pattern_add_color_stop_rgb(line, 0.5, violet.r, violet.g, violet.b);
    cairo_pattern_add_color_stop_rgb(line, 1, magenta.r, magenta.g, magenta.b);
    addGlow(c, 2.2, 0.9, [&](cairo_t* k) {
        // Twice as high as the crisp line below, and both are centred on y = 45.5.
        cairo_rectangle(k, 0, 44.5, 360, 2);
        cairo_set_source(k, line);
        cairo_fill(k);
    });
    cairo_rectangle(cr, 0, 45, 360, 1);
    cairo_set_source(cr, line);
    cairo_fill(cr);
    cairo_pattern_destroy(line);
    addGlow(c, 2, 0.7, [&](cairo_t* k) {
        trackedTextPath(k, "RINKORA", 15, 180, 22, 6);
        setRgb(k, violet);
        cairo_fill(k);
    });
    cairo_new_path(cr);
    trackedTextPath(cr, "RINKORA", 15, 180, 22, 6);
    setRgb(cr, mix(violet, white, 0.6), 0.75);
    cairo_fill(cr);
}

// ---- house ads ------------------------------------------------------------------

void miniRing(Canvas& c, double x, double y, double r, Rgb col) {
    // The line scales with the ring, 3.5 units at a radius of 16, but never gets thinner than 1,
    // so the tiny rings in the banners stay visible.
    neonStroke(c, pathOf([=](cairo_t* k) { cairo_arc(k, x, y, r, 0, 2 * M_PI); }), col, std::max(1.0, r * 0.22), 0.6);
    radialFill(c.cr(), x, y, r * 0.45, mix(col, white, 0.5), [](double) { return 0.9; });
}

ImageSpec banner(const std::string& path, const std::string& text, Rgb col, std::function<void(Canvas&)> icon) {
    return {path, 320, 50, 1, [=](Canvas& c, int) {
                plate(c, col, 3, 10);
                // Runs after the plate so that the icon lies on top of it. Icons should stay left
                // of x = 54, where the text area begins.
                icon(c);
                NeonTextStyle s = glowIn(col, 0.7);
                s.sigma = 2;
                s.core = white;
                // Centred at 172 and at most 236 wide, the text stays between x = 54 and 290,
                // clear of the arrow that starts at 300.
                neonText(c, text, 15, 172, 25, 236, s);
                neonStroke(c, pathOf([](cairo_t* k) {
                               cairo_move_to(k, 300, 18);
                               cairo_line_to(k, 307, 25);
                               cairo_line_to(k, 300, 32);
                           }),
                           col, 1.6, 0.5);
            }};
}

void miniRink(Canvas& c, double x, double y, double w, double h, bool twoPlayers, int mallets) {
    cairo_t* cr = c.cr();
    cairo_save(cr);
    roundedRect(cr, x, y, w, h, 14);
    cairo_pattern_t* bg = cairo_pattern_create_linear(0, y, 0, y + h);
    cairo_pattern_add_color_stop_rgb(bg, 0, 0.09, 0.03, 0.20);
    cairo_pattern_add_color_stop_rgb(bg, 1, 0.02, 0.07, 0.17);
    cairo_set_source(cr, bg);
    cairo_fill(cr);
    cairo_pattern_destroy(bg);
    cairo_restore(cr);
    neonStroke(c, pathOf([=](cairo_t* k) {
                   cairo_move_to(k, x, y + h / 2);
                   cairo_line_to(k, x + w, y + h / 2);
                   // Keeps cairo from joining the end of the centre line to the start of the
                   // circle.
                   cairo_new_sub_path(k);
                   cairo_arc(k, x + w / 2, y + h / 2, w * 0.16, 0, 2 * M_PI);
               }),
               violet, 1.2, 0.8);
    neonStroke(c, pathOf([=](cairo_t* k) { cairo_arc(k, x + w / 2, y, w * 0.22, 0, M_PI); }), magenta, 1.1, 0.8);
    neonStroke(c, pathOf([=](cairo_t* k) { cairo_arc(k, x + w / 2, y + h, w * 0.22, M_PI, 2 * M_PI); }), cyan, 1.1,
               0.8);
    neonStroke(c, pathOf([=](cairo_t* k) { roundedRect(k, x, y, w, h, 14); }), cyan, 1.4, 0.8);
    // Four mallets are laid out two by two: i % 2 picks the column and i / 2 the row, so the last
    // one sits at 0.75 of the width and 0.72 of the height. This picture has no puck; other counts
    // fall through to the pair below.
    if (mallets == 4) {
        const Rgb cols[4] = {yellow, red, blue, green};
        for (int i = 0; i < 4; ++i)
            miniRing(c, x + w * (0.25 + 0.5 * (i % 2)), y + h * (0.28 + 0.44 * (i / 2)), 16, cols[i]);
        return;
    }
    miniRing(c, x + w * 0.5, y + h * 0.82, 14, twoPlayers ? cyan : yellow);
    miniRing(c, x + w * 0.62, y + h * 0.16, 14, twoPlayers ? magenta : red);
    // The puck flying between them.
    cairo_pattern_t* trail = cairo_pattern_create_linear(x + w * 0.3, y + h * 0.68, x + w * 0.58, y + h * 0.36);
    cairo_pattern_add_color_stop_rgba(trail, 0, cyan.r, cyan.g, cyan.b, 0);
    cairo_pattern_add_color_stop_rgba(trail, 1, cyan.r, cyan.g, cyan.b, 0.8);
    addGlow(c, 2, 0.9, [&](cairo_t* k) {
        cairo_move_to(k, x + w * 0.3, y + h * 0.68);
        cairo_line_to(k, x + w * 0.58, y + h * 0.36);
        cairo_set_source(k, trail);
        cairo_set_line_width(k, 7);
        cairo_stroke(k);
    });
    cairo_pattern_destroy(trail);
    // Drawn after the trail and at its end point, so the solid puck covers the blunt end of the
    // line.
    radialFill(cr, x + w * 0.58, y + h * 0.36, 14, mix(cyan, white, 0.5),
               [](double r) { return r < 5.5 ? 1.0 : 0.8 * std::exp(-(r - 5.5) / 2.5); });
}

// Builds a 300 by 420 card from the top down: title, small rink, two lines of text and a button.
// `col` tints the frame, the first line and the button, while the title stays magenta.
ImageSpec adCard(const std::string& path, const std::string& line1, const std::string& line2, const std::string& action,
                 Rgb col, bool twoPlayers, int mallets) {
    return {path, 300, 420, 1, [=](Canvas& c, int) {
                cairo_t* cr = c.cr();
                cairo_save(cr);
                roundedRect(cr, 2, 2, 296, 416, 20);
                // Rounds the corners: the sky, stars and haze stay inside, and the area outside
                // remains transparent. The clip is gone again before the neon frame is drawn.
                cairo_clip(cr);
                nightSky(c);
                // The seed depends on the length of the first line, so the three cards, with 18,
                // 22 and 17 characters, get different stars. Lines of equal length would share a
                // sky.
                stars(cr, 300, 420, 40, 17 + line1.size(), 420);
                radialFill(cr, 150, 60, 200, magenta, [](double r) { return 0.18 * (1 - smooth(0, 200, r)); });
                cairo_restore(cr);
                neonStroke(c, pathOf([](cairo_t* k) { roundedRect(k, 5, 5, 290, 410, 18); }), col, 1.4, 0.5);
                NeonTextStyle title = glowIn(magenta, 1.0);
                title.outline = true;
                title.sigma = 6;
                neonText(c, "RINKORA", 40, 150, 52, 250, title);
                miniRink(c, 70, 92, 160, 170, twoPlayers, mallets);
                NeonTextStyle big = glowIn(col, 0.8);
                big.sigma = 3;
                neonText(c, line1, 24, 150, 298, 264, big);
                NeonTextStyle small = glowIn(violet, 0.6);
                small.sigma = 2;
                small.core = white;
                neonText(c, line2, 14, 150, 326, 264, small);
                // A call to action drawn as one of our own buttons.
                Canvas btn(180, 46, c.scale());
                // The button is painted on a canvas of its own, because plate() always fills the
                // whole canvas it is given. It has the card's scale, so the copy below needs no
                // resizing.
                plate(btn, col, 5, 16);
                NeonTextStyle b = glowIn(col, 0.8);
                b.sigma = 2;
                neonText(btn, action, 17, 90, 23, 150, b);
                cairo_save(cr);
                // Switches to plain pixels, since the button's surface is already at full
                // resolution; with the scale still active it would be enlarged a second time.
                cairo_identity_matrix(cr);
                // Offsets are in pixels, hence the factor. At x = 60 the 180-unit button is
                // centred on the 300-unit card, and it ends at y = 396.
                cairo_set_source_surface(cr, btn.surface(), 60 * c.scale(), 350 * c.scale());
                cairo_paint(cr);
                cairo_restore(cr);
            }};
}

void drawClose(Canvas& c, int) {
    circlePlate(c, magenta, 3.5);
    iconStroke(c, pathOf([](cairo_t* k) {
                   // The cross spans 14.5 to 25.5 both ways, centred on the 40-unit image. Its
                   // tips lie about 7.8 units from the middle, well inside the plate's radius of
                   // 16.5.
                   cairo_move_to(k, 14.5, 14.5);
                   cairo_line_to(k, 25.5, 25.5);
                   cairo_move_to(k, 25.5, 14.5);
                   cairo_line_to(k, 14.5, 25.5);
               }),
               magenta, 2.4);
    fadeEdges(c, 1.5);
}

void drawPause(Canvas& c, int) {
    circlePlate(c, violet, 3.5);
    // Two bars, 15 to 18.2 and 22 to 25.2, leave a gap of 3.8 units around the middle of the
    // plate.
    for (double x : {15.0, 22.0})
        iconFill(c, pathOf([=](cairo_t* k) { roundedRect(k, x, 13, 3.2, 14, 1.2); }), violet, 0.8);
    fadeEdges(c, 1.5);
}

// The volume slider's knob: a lit cyan bead.
void drawSliderKnob(Canvas& c, int) {
    circlePlate(c, cyan, 4);
    const double cx = c.w() / 2, cy = c.h() / 2;
    // Falls in a straight line from full white at the centre to zero at 6, which is also the
    // fill's radius, so the alpha never goes negative.
    radialFill(c.cr(), cx, cy, 6, white, [](double r) { return 1.0 - r / 6; });
    fadeEdges(c, 1.0);
}

}  // namespace

// Collects the specs without drawing anything. Sizes are given here and the callbacks mostly work
// from the canvas, but several drawings use fixed coordinates, such as the full screens, the
// banners and the cards. Changing one of those sizes means changing its drawing too.
std::vector<ImageSpec> screenImages() {
    std::vector<ImageSpec> out = {
        textButton("Images/btnSolo.png", 160, 50, "Solo", cyan),
        textButton("Images/btnTwoPlayers.png", 160, 50, "Two Players", magenta),
        textButton("Images/btnOnline.png", 160, 50, "Online", green),
        textButton("Images/btnInvite.png", 180, 50, "Invite a friend", cyan),
        textButton("Images/btnJoin.png", 180, 50, "Join", magenta),
        textButton("Images/btnShareInvite.png", 180, 50, "Share invite", green),
        textButton("Images/btnJoinCode.png", 100, 45, "Join", green),
        textButton("Images/btnCancel.png", 70, 40, "Cancel", violet),
        {"Images/keyPlate.png", 34, 34, 1,
         [](Canvas& c, int) {
             // An empty key. Its margin of 3 makes the plate 28 units wide, against 24 for the
             // delete key from textButton(), and the corners use the same 0.42 of the height.
             plate(c, violet, 3, (c.h() - 6) * 0.42);
             fadeEdges(c, 2);
         }},
        textButton("Images/keyDelete.png", 34, 34, "Del", red),
        textButton("Images/btnEasy.png", 160, 50, "Easy", green),
        textButton("Images/btnMedium.png", 160, 50, "Medium", yellow),
        textButton("Images/btnHard.png", 160, 50, "Hard", red),
        textButton("Images/btnBack.png", 70, 40, "Back", violet),
        textButton("Images/btnAchievements.png", 100, 45, "Achievements", cyan),
        textButton("Images/btnResetAchievements.png", 100, 45, "Reset", red),
        iconButton("Images/btnHome.png", 80, cyan, 6, glyphHome, "Home"),
        iconButton("Images/btnRestart.png", 80, magenta, 6, glyphRestart, "Restart"),
        iconButton("Images/btnRematch.png", 80, magenta, 6, glyphRestart, "Rematch"),
        iconButton("Images/btnResume.png", 80, green, 6, glyphPlay, "Resume"),
        iconButton("Images/btnLeave.png", 80, red, 6, glyphHome, "Leave"),  // the online match's pause menu
        iconButton("Images/btnOptions.png", 65, violet, 4.5, glyphGear, "Options"),
        iconButton("Images/btnStats.png", 65, violet, 4.5, glyphStats, "Stats"),
        iconButton("Images/result_facebook.png", 80, blue, 6, glyphShare, "Share"),
        vibrateButton("Images/vibrateEnable.png", true),
        vibrateButton("Images/vibrateDisable.png", false),
        {"Images/pause.png", 40, 40, 1, drawPause},
        {"Images/sliderKnob.png", 30, 30, 1, drawSliderKnob},
        label("Images/txtMusic.png", 89, 20, "Music", cyan),
        label("Images/txtChangeMallet.png", 110, 20, "Change Mallet", cyan),
        label("Images/txtPlayer1.png", 60, 20, "Player 1", cyan),
        label("Images/txtPlayer2.png", 60, 20, "Player 2", magenta),
        label("Images/txtWinsAsBeg.png", 150, 23, "Wins as Beginner", green),
        label("Images/txtWinsAsInt.png", 180, 20, "Wins as Intermediate", yellow),
        label("Images/txtWinsAsCha.png", 150, 23, "Wins as Champion", red),
        {"Images/txtGoal.png", 230, 90, 1, drawGoalText},
        winnerImage("Images/player1Win.png", "Player 1", cyan),
        winnerImage("Images/player2Win.png", "Player 2", magenta),
        {"Images/splash.png", 360, 570, 1, drawSplash},
        {"Images/MorvSplash.png", 360, 570, 1, drawStudioSplash},
        {"Images/rocket-hd.png", 110, 112, 1, drawRocket},
        {"Images/morvText-hd.png", 320, 82, 1, drawStudioName},
        {"Images/resultScreen.png", 360, 570, 1, drawResultScreen},
        {"Images/optionBox.png", 360, 260, 1, drawOptionBox},
        {"Images/selected.png", 90, 90, 1, drawSelected},
        {"Images/blackTinch.png", 360, 570, 1, drawBlackTint},
        {"Images/bannerImage.png", 360, 50, 1, drawTopBar},
        banner("Images/Ads/banner1.png", "Beat the computer on Hard!", red,
               [](Canvas& c) { miniRing(c, 28, 25, 11, red); }),
        banner("Images/Ads/banner2.png", "Play Two Players on one phone", magenta,
               [](Canvas& c) {
                   // Two rings side by side, the right one ending at x = 48, just before the text
                   // area.
                   miniRing(c, 22, 25, 8, cyan);
                   miniRing(c, 40, 25, 8, magenta);
               }),
        banner("Images/Ads/banner3.png", "Pick your mallet colour in Options", yellow,
               [](Canvas& c) {
                   const Rgb cols[4] = {yellow, red, blue, green};
                   // Two rows of two with centres 13 units apart; at a radius of 5 this leaves 3
                   // units between the rings.
                   for (int i = 0; i < 4; ++i) miniRing(c, 22 + 13 * (i % 2), 18 + 13 * (i / 2), 5, cols[i]);
               }),
        adCard("Images/Ads/interstitial.png", "Can you beat Hard?", "Win as Champion and top your stats", "GOT IT", red,
               false, 2),
        adCard("Images/Ads/fullscreen1.png", "Two players, one phone", "Face a friend across the table", "GOT IT",
               magenta, true, 2),
        adCard("Images/Ads/fullscreen2.png", "Four neon mallets", "Pick yours in Options", "GOT IT", yellow, false, 4),
        {"Images/Ads/close.png", 40, 40, 1, drawClose},
    };
    return out;
}

}  // namespace assetgen
