// Everything drawn on the rink: table, mallets, puck, border tubes and their
// currents, the corner and mallet glows, and the goal bursts.
#include <algorithm>
#include <cmath>

#include "images.hpp"
#include "outlines.hpp"
#include "rng.hpp"

namespace assetgen {

// Draws the rink's artwork with cairo and lists it as ImageSpec entries for a caller to render.
// matchImages() only builds the list: an entry carries a path, a frame size, a frame count and a
// callback, and nothing is painted until that callback runs with a canvas and a frame number. The
// random shapes reseed on each call and no state passes between frames, so frames can be drawn in
// any order. Within one image the paint order matters: bodies and soft light go down first, bright
// lines over them, edge fades last. The border currents measure the tube's spine by arc length and
// lay jagged bolts along it.
int sheetColumns(int frames, int frameW) { return std::min(frames, std::max(1, 1024 / frameW)); }
// Rounds up, so a part-filled last row still counts. Eleven frames 320 wide give 1024 / 320 = 3
// columns and (11 + 2) / 3 = 4 rows; five frames 75 wide fit in one row. Both arguments must be at
// least 1, because each ends up in a divisor.
int sheetRows(int frames, int frameW) {
    const int c = sheetColumns(frames, frameW);
    return (frames + c - 1) / c;
}

// Offsets run from 0 at y = 0 to 1 at `height`. cairo_paint fills the whole clip area, and beyond
// the ends of the gradient cairo carries on the first or last colour. The gradient is still the
// current source of `cr` afterwards.
void paintVerticalGradient(cairo_t* cr, double height, const std::vector<GradientStop>& stops) {
    cairo_pattern_t* bg = cairo_pattern_create_linear(0, 0, 0, height);
    for (const GradientStop& s : stops) cairo_pattern_add_color_stop_rgb(bg, s.at, s.r, s.g, s.b);
    cairo_set_source(cr, bg);
    cairo_paint(cr);
    // cairo_set_source took its own reference, so the pattern can be released here while the
    // context still uses it.
    cairo_pattern_destroy(bg);
}

void paintTableNight(cairo_t* cr, double height) {
    // The middle stop is darker than both ends, so the field is deepest around the centre line.
    paintVerticalGradient(cr, height,
                          {{0.0, 0.085, 0.030, 0.190}, {0.5, 0.025, 0.030, 0.110}, {1.0, 0.020, 0.070, 0.170}});
}

namespace {

using namespace palette;

// Player 1 defends the bottom goal in cyan, player 2 the top one in magenta.
Rgb sideColour(bool top) { return top ? magenta : cyan; }

// An S-curve from 0 at e0 to 1 at e1, flat at both ends and clamped outside them, so fades built
// on it show no visible edge. For smooth(0, 230, 57.5), t is 0.25 and the result 0.0625 * 2.5 =
// 0.156. Callers mostly use 1 - smooth(...) to let light die out. e0 and e1 must differ.
double smooth(double e0, double e1, double x) {
    double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// ---- table ------------------------------------------------------------------

void drawTable(Canvas& c, int) {
    cairo_t* cr = c.cr();
    const double W = 320, H = 400;

    // Has to come first: these colours are opaque and would cover anything painted earlier.
    paintTableNight(cr, H);

    // A faint tint from each goal, so each half carries its side's colour.
    radialFill(cr, W / 2, 0, 230, magenta, [](double r) { return 0.10 * (1 - smooth(0, 230, r)); });
    // The radius of 230 is more than half the table's 400, so the two tints overlap a little at
    // the centre line. By there the fade has left about 0.004 of alpha from each, so they blend
    // without a seam.
    radialFill(cr, W / 2, H, 230, cyan, [](double r) { return 0.09 * (1 - smooth(0, 230, r)); });

    // Air holes: what makes it read as an air hockey table rather than a floor.
    for (double y = 10; y < H; y += 16)
        for (double x = 16; x < W - 8; x += 16) {
            // The 16-unit pitch gives 19 columns, from x = 16 to 304, and 25 rows, from y = 10 to
            // 394. The margin left and right is the same 16 units.
            setRgb(cr, {0.55, 0.65, 1.0}, 0.10);
            cairo_arc(cr, x, y, 0.75, 0, 2 * M_PI);
            // Filling also clears the path, so the next hole's arc starts fresh and is not joined
            // to this one by a line.
            cairo_fill(cr);
        }

    // Gloss: a broad diagonal sheen and a darker rim.
    cairo_pattern_t* sheen = cairo_pattern_create_linear(0, 40, W, 260);
    // The stops run along the line from (0, 40) to (320, 260), so the brightest band crosses it at
    // (160, 150). Both end stops are fully transparent, which keeps the sheen from tinting the
    // rest of the table.
    cairo_pattern_add_color_stop_rgba(sheen, 0.00, 1, 1, 1, 0.0);
    cairo_pattern_add_color_stop_rgba(sheen, 0.42, 1, 1, 1, 0.045);
    cairo_pattern_add_color_stop_rgba(sheen, 0.50, 1, 1, 1, 0.075);
    cairo_pattern_add_color_stop_rgba(sheen, 0.58, 1, 1, 1, 0.035);
    cairo_pattern_add_color_stop_rgba(sheen, 1.00, 1, 1, 1, 0.0);
    cairo_set_source(cr, sheen);
    cairo_paint(cr);
    cairo_pattern_destroy(sheen);
    // Clear within 120 units of the centre, then darkening outwards. A corner lies about 256 units
    // away, so it gets (256 - 120) / 160 * 0.45, or about 0.38 of black.
    cairo_pattern_t* vignette = cairo_pattern_create_radial(W / 2, H / 2, 120, W / 2, H / 2, 280);
    cairo_pattern_add_color_stop_rgba(vignette, 0, 0, 0, 0, 0);
    cairo_pattern_add_color_stop_rgba(vignette, 1, 0, 0, 0, 0.45);
    cairo_set_source(cr, vignette);
    cairo_paint(cr);
    cairo_pattern_destroy(vignette);

    // Goal creases meet the goal posts; the mouth itself glows brightest.
    const double mouthL = 95, mouthR = 226, crease = 60;
    for (bool top : {true, false}) {
        const double gy = top ? 0 : H;
        const Rgb col = sideColour(top);
        // cairo's angles grow clockwise on screen because y points down. So 0 to pi bulges
        // downwards from the top edge, and pi to 2 pi upwards from the bottom edge: both creases
        // curve into the table.
        auto arc = [=](cairo_t* k) {
            cairo_new_path(k);
            if (top)
                cairo_arc(k, W / 2, gy, crease, 0, M_PI);
            else
                cairo_arc(k, W / 2, gy, crease, M_PI, 2 * M_PI);
        };
        cairo_save(cr);
        // The same painter serves the faint fill here and the neon line below. It starts its own
        // path on each call because cairo_fill has used up the previous one.
        arc(cr);
        cairo_close_path(cr);
        setRgb(cr, col, 0.07);
        cairo_fill(cr);
        cairo_restore(cr);
        neonStroke(c, arc, col, 1.8, 1.1);
        // Set in from the image edge: a line centred on the edge itself would lose its outer half.
        const double ly = top ? 2.5 : H - 2.5;
        neonStroke(
            c,
            [=](cairo_t* k) {
                cairo_new_path(k);
                cairo_move_to(k, mouthL, ly);
                cairo_line_to(k, mouthR, ly);
            },
            col, 2.6, 1.4);
    }

    // Centre line and circle: violet, lit from above in magenta and below in cyan.
    const double cy = H / 2;
    // The bands cover y = 195 to 198 and 202 to 205, leaving a gap around y = 200 for the violet
    // line. They go down before that line so it stays crisp on top.
    addGlow(c, 6, 0.5, [&](cairo_t* k) {
        setRgb(k, magenta);
        cairo_rectangle(k, 20, cy - 5, W - 40, 3);
        cairo_fill(k);
        setRgb(k, cyan);
        cairo_rectangle(k, 20, cy + 2, W - 40, 3);
        cairo_fill(k);
    });
    neonStroke(
        c,
        [&](cairo_t* k) {
            cairo_new_path(k);
            cairo_move_to(k, 20, cy);
            cairo_line_to(k, W - 20, cy);
        },
        violet, 2.2, 1.2);
    neonStroke(
        c,
        [&](cairo_t* k) {
            // cairo_arc draws a line from the current point if there is one, so the path is
            // cleared first to keep the circle free of a stray spoke.
            cairo_new_path(k);
            cairo_arc(k, W / 2, cy, 44, 0, 2 * M_PI);
        },
        violet, 2.0, 1.2);
    neonStroke(
        c,
        [&](cairo_t* k) {
            cairo_new_path(k);
            cairo_arc(k, W / 2, cy, 3.5, 0, 2 * M_PI);
        },
        violet, 1.6, 1.0);
}

// ---- mallets ----------------------------------------------------------------

struct MalletColour {
    // Becomes part of the file names: "yellow" gives yellowMallet.png and
    // Images/yellowMalletGlow.png.
    std::string name;
    Rgb colour;
};
const std::vector<MalletColour>& malletColours() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<MalletColour> colours = {
        {"yellow", yellow}, {"red", red}, {"blue", blue}, {"green", green}};
    return colours;
}

// Five frames that brighten and relax again, so the loop breathes without a jump.
double pulseOf(int frame) { return 0.5 - 0.5 * std::cos(2 * M_PI * frame / 5.0); }

}  // namespace

// Paints from the back forwards: body, pulsing rim, inner ring, knob, highlight, then the edge
// fade. The geometry is the same in all frames; only brightness and glow follow the pulse, so the
// mallet does not appear to change size.
void drawMallet(Canvas& c, int frame, Rgb col) {
    cairo_t* cr = c.cr();
    const double cx = 37.5, cy = 37.5;
    // Frames 0 to 4 give about 0, 0.35, 0.90, 0.90 and 0.35. Frame 5 would be 0 again, which is
    // why a sheet of five frames loops evenly.
    const double p = pulseOf(frame);

    // Body: a dark tinted disc so the ring reads as the rim of a solid mallet.
    cairo_pattern_t* body = cairo_pattern_create_radial(cx - 6, cy - 8, 2, cx, cy, 33);
    // The gradient's inner circle is shifted up and left, so light seems to come from there. The
    // body is darkest at 0.7 and lifts again towards the wall, with a little extra blue in the
    // outer stops.
    cairo_pattern_add_color_stop_rgba(body, 0, col.r * 0.30, col.g * 0.30, col.b * 0.30, 0.95);
    cairo_pattern_add_color_stop_rgba(body, 0.7, col.r * 0.12, col.g * 0.12, col.b * 0.16, 0.95);
    cairo_pattern_add_color_stop_rgba(body, 1, col.r * 0.22, col.g * 0.22, col.b * 0.26, 0.95);
    cairo_set_source(cr, body);
    cairo_arc(cr, cx, cy, 32.5, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(body);

    // Returns a painter for a circle of radius r. The inner lambda has to copy r, because that
    // parameter is gone by the time the painter runs.
    auto ring = [=](double r) {
        return [=](cairo_t* k) {
            cairo_new_path(k);
            cairo_arc(k, cx, cy, r, 0, 2 * M_PI);
        };
    };
    // Outer rim: its outer edge sits at radius 35, the physics radius.
    const Rgb rim = mix(col, white, 0.10 + 0.25 * p);
    // The halo breathes with the pulse: from 1.6 wide at strength 0.55 at rest to about 2.7 wide
    // at strength 0.96 in the two brightest frames.
    addGlow(c, 1.6 + 1.2 * p, 0.55 + 0.45 * p, [&](cairo_t* k) {
        ring(31.5)(k);
        setRgb(k, col);
        cairo_set_line_width(k, 6.5);
        cairo_stroke(k);
    });
    cairo_save(cr);
    ring(31.5)(cr);
    setRgb(cr, mix(col, white, 0.05 + 0.2 * p));
    // Centred on radius 31.5, this line covers 28.5 to 34.5 and so hides the body's edge at 32.5.
    cairo_set_line_width(cr, 6);
    cairo_stroke(cr);
    // cairo_stroke consumed the circle, so the path is built again for the thin bright line along
    // the middle of the rim.
    ring(31.5)(cr);
    setRgb(cr, mix(rim, white, 0.7), 0.55 + 0.45 * p);
    cairo_set_line_width(cr, 1.8);
    cairo_stroke(cr);
    cairo_restore(cr);

    // Inner ring and the knob the player holds.
    neonStroke(c, ring(18.5), col, 1.5, 0.6 + 0.4 * p);
    // Full strength out to radius 6, then fading to nothing at 13, which is also where the fill
    // ends, so no edge shows.
    radialFill(cr, cx, cy, 13, col, [&](double r) { return (0.35 + 0.3 * p) * (1 - smooth(6, 13, r)); });
    // The highlight is offset up and left like the body's, so both seem lit by one lamp. The
    // gradient ends at 9, just past the disc's radius of 8.5.
    cairo_pattern_t* knob = cairo_pattern_create_radial(cx - 3, cy - 3, 1, cx, cy, 9);
    cairo_pattern_add_color_stop_rgb(knob, 0, 1, 1, 1);
    cairo_pattern_add_color_stop_rgb(knob, 0.45, rim.r, rim.g, rim.b);
    cairo_pattern_add_color_stop_rgb(knob, 1, col.r * 0.6, col.g * 0.6, col.b * 0.6);
    cairo_set_source(cr, knob);
    cairo_arc(cr, cx, cy, 8.5, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(knob);

    // Specular sweep on the upper left of the rim.
    cairo_save(cr);
    cairo_new_path(cr);
    // With y pointing down, pi is the left and 1.5 pi the top, so 1.08 pi to 1.42 pi stays within
    // the upper left quarter.
    cairo_arc(cr, cx, cy, 31.5, M_PI * 1.08, M_PI * 1.42);
    setRgb(cr, white, 0.55);
    cairo_set_line_width(cr, 1.6);
    cairo_stroke(cr);
    cairo_restore(cr);

    // Comes last so that it acts on all the layers above. Both radii lie between the rim's outer
    // edge at 34.5 and the frame's edge at 37.5, so the rim keeps its full strength.
    fadeOutsideCircle(c, cx, cy, 35.2, 37.4);
}

namespace {

void drawMalletGlow(Canvas& c, Rgb col) {
    const double cx = 62.5, cy = 62.5;
    const Rgb tint = mix(col, white, 0.15);
    radialFill(c.cr(), cx, cy, 61, tint, [](double r) {
        // A soft ring peaking at radius 34, close to the mallet's rim, over a weaker central fill.
        // The centre gets about 0.28 of alpha and the ring about 0.90. The last factor brings it
        // all to zero at 61, inside the image's half width of 62.5.
        double ringPart = 0.85 * std::exp(-std::pow((r - 34) / 11.0, 2));
        double fill = 0.28 * std::exp(-std::pow(r / 26.0, 2));
        return (ringPart + fill) * (1 - smooth(46, 61, r));
    });
}

}  // namespace

// ---- puck -------------------------------------------------------------------

void drawPuck(Canvas& c, int) {
    cairo_t* cr = c.cr();
    const double cx = 72.5, cy = 72, R = 16.5;
    const Rgb ice = mix(cyan, white, 0.35);
    radialFill(cr, cx, cy, 58, ice, [&](double r) {
        if (r < R) return 0.9;
        // A tight falloff plus a wide one: 0.97 of alpha at the puck's edge, about 0.42 at 6.5
        // units beyond it. The smooth() factor ends the long tail at 58, before the image's edge
        // at 72.
        return (0.75 * std::exp(-(r - R) / 6.5) + 0.22 * std::exp(-(r - R) / 16.0)) * (1 - smooth(40, 58, r));
    });
    cairo_pattern_t* disc = cairo_pattern_create_radial(cx - 4, cy - 5, 1, cx, cy, R);
    cairo_pattern_add_color_stop_rgb(disc, 0, 1, 1, 1);
    cairo_pattern_add_color_stop_rgb(disc, 0.65, 0.90, 0.98, 1.0);
    cairo_pattern_add_color_stop_rgb(disc, 1, 0.62, 0.92, 1.0);
    cairo_set_source(cr, disc);
    cairo_arc(cr, cx, cy, R, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(disc);
    cairo_save(cr);
    // A 1.3-unit line at radius 15.4 reaches 16.05, so the ring stays inside the disc's 16.5.
    cairo_arc(cr, cx, cy, R - 1.1, 0, 2 * M_PI);
    setRgb(cr, cyan, 0.9);
    cairo_set_line_width(cr, 1.3);
    cairo_stroke(cr);
    cairo_arc(cr, cx, cy, 9.5, 0, 2 * M_PI);
    setRgb(cr, cyan, 0.35);
    cairo_set_line_width(cr, 0.9);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// One bead of the fast puck's trail: the puck's cyan light without its disc, a white-hot
// core dying out well inside the edge. Beads laid close along the path read as a streak.
void drawPuckTrail(Canvas& c, int) {
    const double cx = 20, cy = 20;
    const Rgb ice = mix(cyan, white, 0.45);
    radialFill(c.cr(), cx, cy, 19, ice, [](double r) {
        // Alpha is exactly 1 at the centre. From radius 12 outwards only the exponential part is
        // left, about 0.04, and it reaches zero at 19, one unit inside the image's edge.
        return (0.7 * (1 - smooth(4, 12, r)) + 0.3 * std::exp(-r / 6.0)) * (1 - smooth(13, 19, r));
    });
    radialFill(c.cr(), cx, cy, 8, white, [](double r) { return 0.55 * (1 - smooth(2, 8, r)); });
}

namespace {

// ---- border pieces ------------------------------------------------------------

Polyline moved(const Polyline& pts, Point by) {
    Polyline out;
    for (Point p : pts) out.push_back({p.x + by.x, p.y + by.y});
    return out;
}

void drawBorder(Canvas& c, const BorderPiece& piece) {
    cairo_t* cr = c.cr();
    const Point centre{kBorderW / 2, kBorderH / 2};
    // The outline's coordinates are relative to the piece's centre, so half the image size is
    // added to place it on the canvas.
    const Polyline rimLine = moved(unionOutline(piece), centre);
    const Rgb col = sideColour(piece.top);
    auto rim = [&](cairo_t* k) {
        cairo_new_path(k);
        polyPath(k, rimLine, true);
    };

    addGlow(c, 3.2, 0.65, [&](cairo_t* k) {
        rim(k);
        setRgb(k, col);
        cairo_fill_preserve(k);
        cairo_set_line_width(k, 2);
        cairo_stroke(k);
    });
    // Translucent body with light gathering at its walls, like a lit glass tube.
    cairo_save(cr);
    rim(cr);
    setRgb(cr, mix(col, night, 0.62), 0.62);
    // Keeps the path after filling so that cairo_clip can use the same outline. From here to the
    // restore, light drawn along the wall shows only on its inner side.
    cairo_fill_preserve(cr);
    cairo_clip(cr);
    addGlow(c, 2.2, 0.9, [&](cairo_t* k) {
        rim(k);
        setRgb(k, col);
        cairo_set_line_width(k, 3.5);
        cairo_stroke(k);
    });
    const Polyline spine = moved(tubeSpine(piece), centre);
    addGlow(c, 1.4, 0.35, [&](cairo_t* k) {
        cairo_new_path(k);
        polyPath(k, spine, false);
        setRgb(k, white);
        cairo_set_line_width(k, 1.6);
        cairo_stroke(k);
    });
    // Lifts the clip before the rim is drawn, which would otherwise lose the outer half of its
    // line and its glow.
    cairo_restore(cr);
    neonStroke(c, rim, col, 1.1, 0.7);
}

// ---- electric arcs ------------------------------------------------------------

struct Sampled {
    Polyline pts;
    std::vector<double> at;  // arc length at each point
    double length = 0;
};

// Measures a polyline once so that places on it can be found by distance. For (21, 5) to (21, 66),
// `at` becomes {0, 61} and `length` 61. `at` runs parallel to `pts`, and pointAt() needs at least
// two points.
Sampled sample(const Polyline& line) {
    Sampled s;
    s.pts = line;
    s.at.push_back(0);
    for (size_t i = 1; i < line.size(); ++i) {
        s.length += std::hypot(line[i].x - line[i - 1].x, line[i].y - line[i - 1].y);
        s.at.push_back(s.length);
    }
    return s;
}

// Point and unit normal at arc length d along the line.
std::pair<Point, Point> pointAt(const Sampled& s, double d) {
    // Distances off either end land on the end point, so callers may overshoot; the forks in
    // drawCurrent() rely on this.
    d = std::clamp(d, 0.0, s.length);
    size_t i = 1;
    while (i + 1 < s.pts.size() && s.at[i] < d) ++i;
    const Point a = s.pts[i - 1], b = s.pts[i];
    // Two equal neighbouring points make a segment of length zero; the floor avoids dividing by
    // it.
    const double seg = std::max(1e-9, s.at[i] - s.at[i - 1]);
    const double t = (d - s.at[i - 1]) / seg;
    const double dx = (b.x - a.x) / seg, dy = (b.y - a.y) / seg;
    // The second value is the direction turned by a quarter. For a line running straight down the
    // screen, direction (0, 1), it is (-1, 0), which points left.
    return {{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}, {-dy, dx}};
}

// A jagged bolt between arc lengths d0 and d1 along `line`: the jitter is
// largest mid-bolt and pinned at both ends.
Polyline bolt(const Sampled& line, double d0, double d1, double amplitude, Rng& rng) {
    Polyline out;
    // About one step for each 2.5 units, but never fewer than three: a 61-unit bolt gets 24 steps
    // and so 25 points.
    const int n = std::max(3, static_cast<int>((d1 - d0) / 2.5));
    double drift = 0;
    for (int i = 0; i <= n; ++i) {
        const double t = static_cast<double>(i) / n;
        auto [p, nrm] = pointAt(line, d0 + (d1 - d0) * t);
        // Keeps 55 percent of the previous offset and adds a new random push, so neighbouring
        // points lean the same way and the bolt wanders instead of buzzing around the line.
        drift = drift * 0.55 + rng.signedUnit() * amplitude;
        const double pin = std::sin(M_PI * t);
        out.push_back({p.x + nrm.x * drift * pin, p.y + nrm.y * drift * pin});
    }
    return out;
}

void drawBoltLines(Canvas& c, const std::vector<Polyline>& bolts, Rgb col, double strength) {
    // All the bolts go into one path and are stroked together, so places where a fork meets its
    // bolt are not painted twice and do not show as brighter knots.
    auto all = [&](cairo_t* k) {
        cairo_new_path(k);
        for (const Polyline& b : bolts) polyPath(k, b, false);
    };
    addGlow(c, 3.2, 0.8 * strength, [&](cairo_t* k) {
        all(k);
        setRgb(k, col);
        cairo_set_line_width(k, 2.6);
        cairo_stroke(k);
    });
    addGlow(c, 1.0, strength, [&](cairo_t* k) {
        all(k);
        setRgb(k, mix(col, white, 0.4));
        cairo_set_line_width(k, 1.4);
        cairo_stroke(k);
    });
    cairo_t* cr = c.cr();
    cairo_save(cr);
    all(cr);
    // Alpha is capped at 1, while the glows above take the strength as given.
    setRgb(cr, white, std::min(1.0, strength));
    cairo_set_line_width(cr, 0.7);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// Eight frames: a faint charge at rest, an arc racing from the far end of the
// wall round the corner to the goal post, a last flicker, then almost nothing.
// The sprite rests on the first frame before a hit and on the last after it.
void drawCurrent(Canvas& c, const BorderPiece& piece, int frame) {
    const Point centre{kBorderW / 2, kBorderH / 2};
    const Sampled spine = sample(moved(tubeSpine(piece), centre));
    const Rgb col = mix(sideColour(piece.top), white, 0.35);
    // The seed is made from the piece and the frame, so a frame looks the same each time it is
    // drawn, while frames and the corners that differ in side get their own shapes.
    Rng rng(1000 + 37 * static_cast<std::uint64_t>(piece.file.size()) + (piece.top ? 7 : 0) + (piece.left ? 3 : 0) +
            101 * static_cast<std::uint64_t>(frame));
    const double L = spine.length;

    if (frame == 0 || frame == 7) {
        const double a = frame == 0 ? 0.10 : 0.07;
        addGlow(c, 2.0, a, [&](cairo_t* k) {
            cairo_new_path(k);
            polyPath(k, spine.pts, false);
            setRgb(k, col);
            cairo_set_line_width(k, 3);
            cairo_stroke(k);
        });
        return;
    }
    std::vector<Polyline> bolts;
    double strength = 1.0;
    if (frame <= 5) {
        // The head moves evenly over frames 1 to 5: 0.12, 0.34, 0.56, 0.78 and 1.0 of the spine.
        const double head = L * (0.12 + 0.88 * (frame - 1) / 4.0);
        // The bolt is at most 0.55 of the spine long. Up to frame 2 the tail is still held at the
        // start; at frame 4 it has moved on to 0.23.
        const double tail = std::max(0.0, head - L * 0.55);
        bolts.push_back(bolt(spine, tail, head, 3.2, rng));
        // A second, shorter bolt over the leading part makes the arc denser near its head.
        bolts.push_back(bolt(spine, std::max(tail, head - L * 0.3), head, 2.2, rng));
        // Forks flicking off the bolt near its head.
        for (int i = 0; i < 3; ++i) {
            // Can fall below zero in frame 1, where the head is at only 0.12 of the length;
            // pointAt() then uses the start of the spine.
            const double d = head - rng.range(0.0, L * 0.25);
            auto [p, n] = pointAt(spine, d);
            const double side = rng.uniform() < 0.5 ? -1 : 1;
            const double len = rng.range(5, 10);
            Polyline fork{p};
            for (int k = 1; k <= 3; ++k)
                fork.push_back({p.x + n.x * side * len * k / 3 + rng.signedUnit() * 1.5,
                                p.y + n.y * side * len * k / 3 + rng.signedUnit() * 1.5});
            bolts.push_back(fork);
        }
    } else {
        // Frame 6: one calmer bolt along the whole wall at less than half strength, leading into
        // the faint last frame.
        bolts.push_back(bolt(spine, 0, L, 2.0, rng));
        strength = 0.45;
    }
    drawBoltLines(c, bolts, col, strength);
    if (frame <= 5) {
        // Must stay the same formula as above, or the white spot comes loose from the tip of the
        // bolt.
        const double head = L * (0.12 + 0.88 * (frame - 1) / 4.0);
        auto [p, n] = pointAt(spine, head);
        (void)n;
        radialFill(c.cr(), p.x, p.y, 9, white, [](double r) { return 0.85 * std::exp(-r * r / 10.0); });
    }
}

// The small crackle bridging the side wall at the centre line; it loops, so
// every frame is alive, each with its own shape and brightness.
void drawCentreCurrent(Canvas& c, int frame) {
    // Indexed by frame, so its length has to match the six frames given for this sheet in
    // matchImages().
    static constexpr double strength[6] = {1.0, 0.65, 0.9, 0.55, 0.95, 0.75};
    Rng rng(4242 + 17 * static_cast<std::uint64_t>(frame));
    const Sampled line = sample({{21, 5}, {21, 66}});
    // A long bolt over the whole 61 units and a shorter one from 12 to 49. Braced lists are
    // evaluated left to right, so the two take their random numbers in a fixed order.
    std::vector<Polyline> bolts{bolt(line, 0, line.length, 3.6, rng), bolt(line, 12, line.length - 12, 2.4, rng)};
    for (int i = 0; i < 2; ++i) {
        const double d = rng.range(18, 52);
        auto [p, n] = pointAt(line, d);
        // The line runs downwards, so its normal points left: the first spur goes right, to x =
        // 30, and the second left, to x = 12.
        const double side = i == 0 ? -1 : 1;
        bolts.push_back({p,
                         {p.x + n.x * side * 5 + rng.signedUnit(), p.y + rng.range(-4, 4)},
                         {p.x + n.x * side * 9, p.y + rng.range(-6, 6)}});
    }
    drawBoltLines(c, bolts, mix(violet, white, 0.3), strength[frame]);
    radialFill(c.cr(), 21, 35.5, 10, white, [&](double r) { return 0.5 * strength[frame] * std::exp(-r * r / 18); });
    fadeEdges(c, 5);
}

// ---- corner glows -------------------------------------------------------------

void drawCornerGlow(Canvas& c, const BorderPiece& piece) {
    // The glow image is larger than the border image, so the outline is placed at its own centre
    // here. Only glows are drawn, a wide one and a tight one, and no solid shape.
    const Polyline rimLine = moved(unionOutline(piece), pieceCentreInGlow(piece));
    const Rgb col = sideColour(piece.top);
    auto shape = [&](cairo_t* k, double lw) {
        cairo_new_path(k);
        polyPath(k, rimLine, true);
        setRgb(k, col);
        cairo_fill_preserve(k);
        cairo_set_line_width(k, lw);
        cairo_stroke(k);
    };
    addGlow(c, 16, 0.75, [&](cairo_t* k) { shape(k, 12); });
    addGlow(c, 5, 0.55, [&](cairo_t* k) { shape(k, 3); });
    fadeEdges(c, 8);
}

// ---- goal bursts --------------------------------------------------------------

void drawGoalBurst(Canvas& c, int frame, int frames, Rgb col, Rgb accent, std::uint64_t seed) {
    cairo_t* cr = c.cr();
    const double cx = 160, cy = 111.5;
    // Runs from 0 to exactly 1 on the last frame, so `frames` must be at least 2 and match the
    // sheet's frame count.
    const double t = static_cast<double>(frame) / (frames - 1);
    const double fade = 1 - t;
    if (fade <= 0) return;  // the sprite rests on this frame: leave it empty
    // Fast at first, then settling. Halfway, at t = 0.5, it is already 0.78, so the ring's radius
    // is 12 + 60 * 0.78, or about 59 of its final 72.
    const double ease = 1 - std::pow(1 - t, 2.2);
    const double R = 12 + 60 * ease;
    const double sx = 1.35;  // the frame is wide: an elliptic burst fills it

    // Flash at the heart, gone in the first few frames.
    radialFill(cr, cx, cy, 30 + 50 * t, mix(accent, white, 0.5),
               [&](double r) { return std::pow(fade, 7) * std::exp(-r * r / (2 * std::pow(12 + 16 * t, 2))); });

    auto ellipse = [&](cairo_t* k, double r) {
        cairo_save(k);
        cairo_translate(k, cx, cy);
        cairo_scale(k, sx, 1);
        cairo_new_path(k);
        cairo_arc(k, 0, 0, r, 0, 2 * M_PI);
        // The finished path stays as it is when the state is restored, but the pen does not:
        // stroking after the restore gives a line of even width instead of one stretched sideways.
        cairo_restore(k);
    };
    const double ringW = 1.2 + 4.5 * fade;
    addGlow(c, 3 + 4 * t, std::pow(fade, 1.3), [&](cairo_t* k) {
        ellipse(k, R);
        setRgb(k, col);
        cairo_set_line_width(k, ringW * 2);
        cairo_stroke(k);
    });
    cairo_save(cr);
    ellipse(cr, R);
    setRgb(cr, mix(col, white, 0.7), std::pow(fade, 1.5));
    cairo_set_line_width(cr, ringW * 0.45);
    cairo_stroke(cr);
    cairo_restore(cr);

    // Rays and sparks: the same seed for every frame, so they fly, not flicker.
    Rng rng(seed);
    struct Ray {
        double angle, reach, width;
    };
    std::vector<Ray> rays;
    // Rays sit 0.45 radians apart and are shifted by at most 0.12, so neighbours keep their order
    // and a gap.
    for (int i = 0; i < 14; ++i)
        rays.push_back({2 * M_PI * i / 14 + rng.range(-0.12, 0.12), rng.range(1.1, 1.7), rng.range(1.5, 3.0)});
    addGlow(c, 2.5, std::pow(fade, 1.6), [&](cairo_t* k) {
        for (const Ray& ray : rays) {
            const double r0 = R * 0.6, r1 = R * ray.reach;
            const double ca = std::cos(ray.angle), sa = std::sin(ray.angle);
            const double w = ray.width * fade;
            cairo_new_path(k);
            // A slim kite: it starts at 0.6 of the ring's radius, is widest at r1 and closes in a
            // tip 6 units further out. The width shrinks with `fade` while the length grows with
            // R.
            cairo_move_to(k, cx + ca * r0 * sx, cy + sa * r0);
            cairo_line_to(k, cx + (ca * r1 - sa * w) * sx, cy + sa * r1 + ca * w);
            cairo_line_to(k, cx + ca * (r1 + 6) * sx, cy + sa * (r1 + 6));
            cairo_line_to(k, cx + (ca * r1 + sa * w) * sx, cy + sa * r1 - ca * w);
            cairo_close_path(k);
            setRgb(k, mix(col, white, 0.3));
            cairo_fill(k);
        }
    });
    std::vector<std::pair<Polyline, double>> sparks;
    for (int i = 0; i < 46; ++i) {
        // The number and order of random draws must not depend on the frame. A draw made only in
        // some frames would shift all later values, and the sparks would jump.
        const double a = rng.range(0, 2 * M_PI), speed = rng.range(0.45, 1.05), size = rng.range(0.8, 2.0);
        const double flicker = rng.range(0.6, 1.0);
        const double d = R * speed * 1.6;
        const double len = 3 + 9 * fade * speed;
        const double ca = std::cos(a), sa = std::sin(a);
        // The streak trails back towards the centre. In the first frame the slowest spark is 8.6
        // units out with a tail of about 7, so even there it does not cross the middle.
        sparks.push_back({{{cx + ca * d * sx, cy + sa * d}, {cx + ca * (d - len) * sx, cy + sa * (d - len)}},
                          size * (0.5 + fade) * flicker});
    }
    addGlow(c, 2.0, std::pow(fade, 1.2), [&](cairo_t* k) {
        for (auto& [line, w] : sparks) {
            cairo_new_path(k);
            polyPath(k, line, false);
            setRgb(k, accent);
            cairo_set_line_width(k, w * 2);
            cairo_stroke(k);
        }
    });
    cairo_save(cr);
    for (auto& [line, w] : sparks) {
        cairo_new_path(cr);
        polyPath(cr, line, false);
        setRgb(cr, white, std::pow(fade, 1.2));
        cairo_set_line_width(cr, w * 0.7);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
    // Needed because late sparks can get about 120 units above or below the centre, while the
    // image ends at 111.5.
    fadeEdges(c, 10);
}

}  // namespace

std::vector<ImageSpec> matchImages() {
    std::vector<ImageSpec> out;
    out.push_back({"Images/table.png", 320, 400, 1, drawTable});
    out.push_back({"Images/ball.png", 145, 144, 1, drawPuck});
    out.push_back({"Images/puckTrail.png", 40, 40, 1, drawPuckTrail});
    for (const MalletColour& m : malletColours()) {
        // Copied so that the callbacks own their colour and do not refer to the loop variable.
        const Rgb col = m.colour;
        out.push_back({m.name + "Mallet.png", 75, 75, 5, [col](Canvas& c, int f) { drawMallet(c, f, col); }});
        out.push_back(
            {"Images/" + m.name + "MalletGlow.png", 125, 125, 1, [col](Canvas& c, int) { drawMalletGlow(c, col); }});
    }
    for (const BorderPiece& piece : borderPieces()) {
        // The callbacks store this pointer and run long after the loop, so the pieces behind
        // borderPieces() have to outlive the returned list.
        const BorderPiece* p = &piece;
        out.push_back({piece.file + ".png", 117, 221, 1, [p](Canvas& c, int) { drawBorder(c, *p); }});
        // drawCurrent() treats frames 0 and 7 as its resting frames, so the count of 8 cannot
        // change here alone.
        out.push_back({piece.currentFile + ".png", 117, 221, 8, [p](Canvas& c, int f) { drawCurrent(c, *p, f); }});
        out.push_back(
            {"Images/Glow/" + piece.glowFile + ".png", 180, 320, 1, [p](Canvas& c, int) { drawCornerGlow(c, *p); }});
    }
    out.push_back({"Images/current_BetweenBorders.png", 42, 71, 6, drawCentreCurrent});
    out.push_back({"Images/goalAnimation.png", 320, 223, 11,
                   [](Canvas& c, int f) { drawGoalBurst(c, f, 11, cyan, yellow, 11); }});
    // The frame count appears twice, in the sheet and in the callback. If they differ, the burst
    // no longer ends on its empty last frame.
    out.push_back({"Images/goalAnimation2.png", 320, 223, 10,
                   [](Canvas& c, int f) { drawGoalBurst(c, f, 10, magenta, orange, 22); }});
    return out;
}

std::vector<ImageSpec> allImages() {
    std::vector<ImageSpec> all = matchImages();
    // The temporary list lives until the loop ends, so its entries can be moved out. Match images
    // come first, and paths are not checked for duplicates.
    for (ImageSpec& s : screenImages()) all.push_back(std::move(s));
    return all;
}

}  // namespace assetgen
