/*
 * Draws onto a cairo image surface through a context scaled so that callers work in content units.
 * Path helpers only add geometry, while colour and stroking belong to the caller. Each glow goes
 * through compositeBlurred, which paints into a scratch Canvas, blurs the raw pixels around the
 * ink with box passes and adds the result to the target. neonStroke and neonText stack such glows
 * under sharp cores. Text relies on one font shared through file-level globals, so loadUiFont must
 * succeed before any text call, and releaseUiFont comes after the last canvas is gone.
 */
#include "draw.hpp"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace assetgen {

Rgb mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

Rgb scaled(Rgb c, double k) { return {c.r * k, c.g * k, c.b * k}; }

Canvas::Canvas(double w, double h, double scale)
    : w_(w),
      h_(h),
      scale_(scale),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(std::lround(w * scale)),
                                          static_cast<int>(std::lround(h * scale)))),
      cr_(cairo_create(surface_)) {
    // cairo hands back an error object rather than null when it cannot allocate, so creating the
    // context above does not crash and this status check is what catches the failure.
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cannot allocate a canvas surface");
    // From here on every coordinate, line width and font size is in content units: at 4x a 2-unit
    // stroke covers 8 pixels. Code that works in pixels has to reset the matrix first.
    cairo_scale(cr_, scale, scale);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
}

Canvas::~Canvas() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

void setRgb(cairo_t* cr, Rgb c, double alpha) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

// Adds a closed outline to the path, clockwise from the top right corner; cairo_arc draws the
// straight side from the end of one corner to the start of the next. The radius is cut to half the
// shorter side, so 20 by 10 with r = 8 uses 5 and gets fully round ends.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    r = std::min({r, w / 2, h / 2});
    // Without a new sub-path the first arc would be joined by a line to whatever point the path
    // last reached.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 1.5 * M_PI);
    cairo_close_path(cr);
}

// Appends to the current path without clearing it, so several polylines can be gathered and
// stroked as one. An empty list adds nothing; a caller that wants a fresh path starts it itself.
void polyPath(cairo_t* cr, const Polyline& pts, bool close) {
    if (pts.empty()) return;
    cairo_move_to(cr, pts[0].x, pts[0].y);
    for (size_t i = 1; i < pts.size(); ++i) cairo_line_to(cr, pts[i].x, pts[i].y);
    if (close) cairo_close_path(cr);
}

void fadeEdges(Canvas& c, double band) {
    cairo_t* cr = c.cr();
    cairo_save(cr);
    // DEST_IN keeps what is already drawn and multiplies it by the source's alpha, so only the
    // alpha of the ramps matters. The two ramps multiply: halfway into the band at a corner leaves
    // 0.5 * 0.5 = 0.25.
    cairo_set_operator(cr, CAIRO_OPERATOR_DEST_IN);
    auto ramp = [&](double x0, double y0, double x1, double y1, double len) {
        cairo_pattern_t* p = cairo_pattern_create_linear(x0, y0, x1, y1);
        cairo_pattern_add_color_stop_rgba(p, 0, 0, 0, 0, 0);
        // Stops are fractions of the length: a band of 5 on a 42-unit side is opaque from 0.119 to
        // 0.881. The band must not exceed half the shorter side, or the two inner stops change
        // places.
        cairo_pattern_add_color_stop_rgba(p, band / len, 0, 0, 0, 1);
        cairo_pattern_add_color_stop_rgba(p, 1 - band / len, 0, 0, 0, 1);
        cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 0);
        cairo_set_source(cr, p);
        cairo_paint(cr);
        cairo_pattern_destroy(p);
    };
    ramp(0, 0, c.w(), 0, c.w());
    ramp(0, 0, 0, c.h(), c.h());
    cairo_restore(cr);
}

void fadeOutsideCircle(Canvas& c, double cx, double cy, double r0, double r1) {
    cairo_t* cr = c.cr();
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_DEST_IN);
    // Gradients extend their end colours by default, so everything inside r0 is kept whole and
    // everything beyond r1 is cleared, not just the ring between them.
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, r0, cx, cy, r1);
    cairo_pattern_add_color_stop_rgba(p, 0, 0, 0, 0, 1);
    cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 0);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
    cairo_restore(cr);
}

// Samples alphaOf at 49 evenly spaced radii, from 0 to rMax in the caller's units, and lets cairo
// interpolate between them. A sudden jump in alphaOf is therefore smeared over one step, rMax /
// 48. Results outside 0 to 1 are clamped.
void radialFill(cairo_t* cr, double cx, double cy, double rMax, Rgb colour,
                const std::function<double(double)>& alphaOf) {
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, rMax);
    const int stops = 48;
    for (int i = 0; i <= stops; ++i) {
        double t = static_cast<double>(i) / stops;
        cairo_pattern_add_color_stop_rgba(p, t, colour.r, colour.g, colour.b, std::clamp(alphaOf(t * rMax), 0.0, 1.0));
    }
    cairo_save(cr);
    cairo_set_source(cr, p);
    // cairo_save does not set the path aside, so the caller must have no path in progress: it
    // would be joined to this circle and filled with it.
    cairo_arc(cr, cx, cy, rMax, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_pattern_destroy(p);
}

// ---- blur -------------------------------------------------------------------

namespace {

// Box widths whose three passes approximate a gaussian of the given sigma.
std::vector<int> boxRadii(double sigma) {
    // A box of width w has variance (w * w - 1) / 12, and variances add over passes. The code
    // picks the odd widths on either side of the ideal, odd so that a box centres on a pixel, and
    // uses the narrow one m times. Sigma 2 gives an ideal of 4.12, widths 3 and 5 and m = 2, so
    // the radii returned are 1, 1, 2.
    const int n = 3;
    double wIdeal = std::sqrt(12.0 * sigma * sigma / n + 1.0);
    int wl = static_cast<int>(std::floor(wIdeal));
    if (wl % 2 == 0) --wl;
    int wu = wl + 2;
    double mIdeal = (12.0 * sigma * sigma - n * wl * wl - 4.0 * n * wl - 3.0 * n) / (-4.0 * wl - 4.0);
    int m = static_cast<int>(std::lround(mIdeal));
    std::vector<int> radii;
    for (int i = 0; i < n; ++i) radii.push_back(((i < m ? wl : wu) - 1) / 2);
    return radii;
}

// One horizontal box pass over rows of 4-channel floats, zero beyond the edges.
void boxRows(const std::vector<float>& in, std::vector<float>& out, int w, int h, int r) {
    // The divisor is the full box width even where the box hangs over an edge, which is what makes
    // the outside count as zero. `in` and `out` must be different buffers, since old input is
    // still subtracted after output has been written.
    const float k = 1.0f / static_cast<float>(2 * r + 1);
    for (int y = 0; y < h; ++y) {
        const float* src = &in[static_cast<size_t>(y) * w * 4];
        float* dst = &out[static_cast<size_t>(y) * w * 4];
        float sum[4] = {0, 0, 0, 0};
        for (int x = 0; x <= std::min(r, w - 1); ++x)
            for (int ch = 0; ch < 4; ++ch) sum[ch] += src[x * 4 + ch];
        for (int x = 0; x < w; ++x) {
            for (int ch = 0; ch < 4; ++ch) dst[x * 4 + ch] = sum[ch] * k;
            // The sum covers x - r to x + r, so moving on costs one addition and one subtraction
            // whatever the radius. With r = 1, after writing x = 0 pixel 2 is added and pixel -1
            // is skipped, leaving pixels 0 to 2 for x = 1.
            int add = x + r + 1, sub = x - r;
            if (add < w)
                for (int ch = 0; ch < 4; ++ch) sum[ch] += src[add * 4 + ch];
            if (sub >= 0)
                for (int ch = 0; ch < 4; ++ch) sum[ch] -= src[sub * 4 + ch];
        }
    }
}

// The vertical pass walks rows too, keeping one running sum per column, which
// stays in cache where a column walk would not.
void boxColumns(const std::vector<float>& in, std::vector<float>& out, int w, int h, int r) {
    const float k = 1.0f / static_cast<float>(2 * r + 1);
    const size_t row = static_cast<size_t>(w) * 4;
    std::vector<float> sum(row, 0.0f);
    for (int y = 0; y <= std::min(r, h - 1); ++y)
        for (size_t i = 0; i < row; ++i) sum[i] += in[y * row + i];
    for (int y = 0; y < h; ++y) {
        float* dst = &out[y * row];
        for (size_t i = 0; i < row; ++i) dst[i] = sum[i] * k;
        int add = y + r + 1, sub = y - r;
        if (add < h)
            for (size_t i = 0; i < row; ++i) sum[i] += in[add * row + i];
        if (sub >= 0)
            for (size_t i = 0; i < row; ++i) sum[i] -= in[sub * row + i];
    }
}

struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // half-open
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

// Blurs only the rectangle `r` of the surface; pixels outside it must be clear.
void blurRegion(cairo_surface_t* s, PixelRect r, double sigmaPx) {
    // cairo must finish pending drawing before the pixels are touched directly, and must be told
    // afterwards with mark_dirty, or it may work from stale contents.
    cairo_surface_flush(s);
    const int w = r.x1 - r.x0, h = r.y1 - r.y0;
    const int stride = cairo_image_surface_get_stride(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    std::vector<float> a(static_cast<size_t>(w) * h * 4), b(a.size());
    for (int y = 0; y < h; ++y) {
        // The stride is in bytes, so the row offset is applied before the cast to 32-bit pixels.
        // ARGB32 holds alpha in the top byte of a native-endian word, with colour already
        // multiplied by alpha, so all four channels can be blurred alike.
        const auto* px = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y + r.y0) * stride) + r.x0;
        for (int x = 0; x < w; ++x) {
            uint32_t v = px[x];
            float* d = &a[(static_cast<size_t>(y) * w + x) * 4];
            d[0] = static_cast<float>((v >> 24) & 255);
            d[1] = static_cast<float>((v >> 16) & 255);
            d[2] = static_cast<float>((v >> 8) & 255);
            d[3] = static_cast<float>(v & 255);
        }
    }
    // A gaussian separates into rows and columns. Each swap leaves the newest result in `a`, so
    // `a` is the one read back whatever the number of passes.
    for (int rad : boxRadii(sigmaPx)) {
        boxRows(a, b, w, h, rad);
        std::swap(a, b);
    }
    for (int rad : boxRadii(sigmaPx)) {
        boxColumns(a, b, w, h, rad);
        std::swap(a, b);
    }
    for (int y = 0; y < h; ++y) {
        auto* px = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y + r.y0) * stride) + r.x0;
        for (int x = 0; x < w; ++x) {
            const float* d = &a[(static_cast<size_t>(y) * w + x) * 4];
            // The running float sums can end slightly below zero, which would wrap to a huge value
            // if cast to unsigned without the clamp.
            auto q = [](float f) { return static_cast<uint32_t>(std::clamp(std::lround(f), 0l, 255l)); };
            uint32_t al = q(d[0]);
            // Premultiplied colour may never exceed alpha, rounding or not.
            uint32_t rr = std::min(q(d[1]), al), g = std::min(q(d[2]), al), bl = std::min(q(d[3]), al);
            px[x] = (al << 24) | (rr << 16) | (g << 8) | bl;
        }
    }
    cairo_surface_mark_dirty(s);
}

// The box around every pixel that is not fully clear.
PixelRect inkBounds(cairo_surface_t* s) {
    cairo_surface_flush(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    // Starts inside out, so a surface without ink comes back as an empty() rectangle and the first
    // inked row sets all four sides.
    PixelRect r{w, h, 0, 0};
    for (int y = 0; y < h; ++y) {
        const auto* px = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        int x = 0;
        while (x < w && px[x] == 0) ++x;
        if (x == w) continue;
        // The backward scan needs no bound of its own: the row is known to hold a pixel that is
        // not clear.
        int xe = w;
        while (px[xe - 1] == 0) --xe;
        r.x0 = std::min(r.x0, x);
        r.x1 = std::max(r.x1, xe);
        r.y0 = std::min(r.y0, y);
        r.y1 = y + 1;
    }
    return r;
}

}  // namespace

// ---- glows ------------------------------------------------------------------

namespace {

// Blurs what `paint` draws by sigma content units (three box passes, close to
// a gaussian) and composites it onto the canvas.
void compositeBlurred(Canvas& c, double sigma, double alpha, const Painter& paint, cairo_operator_t op) {
    // Same size and scale as the target, so the layer's pixels line up one to one with the canvas,
    // and the painter can draw in content units.
    Canvas layer(c.w(), c.h(), c.scale());
    paint(layer.cr());
    // Blur and composite only around what was painted: most glows are small
    // against a 4x canvas.
    PixelRect r = inkBounds(layer.surface());
    if (r.empty()) return;
    const double sigmaPx = sigma * c.scale();
    const int w = cairo_image_surface_get_width(layer.surface()), h = cairo_image_surface_get_height(layer.surface());
    // Wide blurs lose nothing at a lower resolution: blur at 1/2 or 1/4 size
    // and scale back up, keeping at least two pixels of sigma.
    int k = 1;
    while (k < 4 && sigmaPx / (2 * k) >= 2.0) k *= 2;
    // k is now 1, 2 or 4. A sigma of 6 pixels stops at 2, since 6 / 4 = 1.5 is under two; 64
    // pixels reaches 4. Sizes round up so a partly covered last pixel is kept: 145 pixels at k = 4
    // become 37.
    const int sw = (w + k - 1) / k, sh = (h + k - 1) / k;
    // Room for the blur to spread, in reduced pixels. A reduced sigma of 3 gives ceil(9.6) + 2 =
    // 12, while its box radii 2, 2 and 3 reach only 7, so nothing is cut off.
    const int grow = static_cast<int>(std::ceil(3.2 * sigmaPx / k)) + 2;
    PixelRect rs{std::max(0, r.x0 / k - grow), std::max(0, r.y0 / k - grow), std::min(sw, (r.x1 + k - 1) / k + grow),
                 std::min(sh, (r.y1 + k - 1) / k + grow)};
    cairo_surface_t* blurred = layer.surface();
    cairo_surface_t* small = nullptr;
    if (k > 1) {
        small = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sw, sh);
        cairo_t* sc = cairo_create(small);
        cairo_scale(sc, 1.0 / k, 1.0 / k);
        cairo_set_source_surface(sc, layer.surface(), 0, 0);
        cairo_pattern_set_filter(cairo_get_source(sc), CAIRO_FILTER_GOOD);
        cairo_paint(sc);
        cairo_destroy(sc);
        blurred = small;
    }
    // Below 0.3 pixels the layer is composited sharp.
    if (sigmaPx >= 0.3) blurRegion(blurred, rs, sigmaPx / k);
    cairo_t* cr = c.cr();
    cairo_save(cr);
    // The blurred surface is measured in pixels, so the canvas' content scale must not apply
    // again. A clip set by the caller stays in force, which drawBorder relies on to keep glows
    // inside a shape.
    cairo_identity_matrix(cr);
    cairo_rectangle(cr, rs.x0 * k, rs.y0 * k, (rs.x1 - rs.x0) * k, (rs.y1 - rs.y0) * k);
    cairo_clip(cr);
    cairo_set_operator(cr, op);
    cairo_scale(cr, k, k);
    cairo_set_source_surface(cr, blurred, 0, 0);
    // The filter belongs to the source pattern, so it can only be set after the source.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
    if (small) cairo_surface_destroy(small);
}

}  // namespace

void addGlow(Canvas& c, double sigma, double alpha, const Painter& paint) {
    compositeBlurred(c, sigma, alpha, paint, CAIRO_OPERATOR_ADD);
}

// Only the wide halo follows `glow`. Width 2 with glow 1 gives a wide halo of sigma 5.2, a tight
// one of sigma 1.8, a 2-unit tinted line and a 0.84-unit nearly white centre. `path` should only
// build geometry, since colour and width are set after it.
void neonStroke(Canvas& c, const Painter& path, Rgb colour, double width, double glow) {
    addGlow(c, width * 2.6 * glow, 0.85, [&](cairo_t* cr) {
        path(cr);
        setRgb(cr, colour);
        cairo_set_line_width(cr, width * 2.0);
        cairo_stroke(cr);
    });
    addGlow(c, width * 0.9, 0.9, [&](cairo_t* cr) {
        path(cr);
        setRgb(cr, colour);
        cairo_set_line_width(cr, width * 1.3);
        cairo_stroke(cr);
    });
    cairo_t* cr = c.cr();
    cairo_save(cr);
    path(cr);
    setRgb(cr, mix(colour, palette::white, 0.45));
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
    // Stroking consumed the path, so it is built again for the thinner centre line.
    path(cr);
    setRgb(cr, mix(colour, palette::white, 0.88));
    cairo_set_line_width(cr, width * 0.42);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// ---- text -------------------------------------------------------------------

namespace {

FT_Library ftLibrary = nullptr;
FT_Face ftFace = nullptr;
cairo_font_face_t* uiFace = nullptr;
// cairo identifies the attached data by this key's address; its value is not used.
const cairo_user_data_key_t faceKey{};

// DejaVu Sans' cap height as a fraction of the em.
constexpr double capHeight = 0.729;

}  // namespace

bool loadUiFont(const std::string& path, std::string& error) {
    if (FT_Init_FreeType(&ftLibrary) != 0) {
        error = "cannot start FreeType";
        return false;
    }
    if (FT_New_Face(ftLibrary, path.c_str(), 0, &ftFace) != 0) {
        error = "cannot open font " + path;
        return false;
    }
    uiFace = cairo_ft_font_face_create_for_ft_face(ftFace, 0);
    // cairo may keep the face past our release; it frees the FreeType face itself.
    cairo_font_face_set_user_data(uiFace, &faceKey, ftFace, [](void* f) { FT_Done_Face(static_cast<FT_Face>(f)); });
    return cairo_font_face_status(uiFace) == CAIRO_STATUS_SUCCESS;
}

void releaseUiFont() {
    if (uiFace) cairo_font_face_destroy(uiFace);
    uiFace = nullptr;
    // Drops the fonts cairo still caches, so the face's destroy callback runs while the FreeType
    // library exists. It requires that no cairo object is still in use, and has to come before
    // FT_Done_FreeType.
    cairo_debug_reset_static_data();
    if (ftLibrary) FT_Done_FreeType(ftLibrary);
    ftLibrary = nullptr;
}

void useUiFont(cairo_t* cr, double size) {
    cairo_set_font_face(cr, uiFace);
    cairo_set_font_size(cr, size);
    // Unhinted outlines scale exactly, so the 1x, 2x and 4x files match in shape.
    cairo_font_options_t* opt = cairo_font_options_create();
    cairo_font_options_set_hint_style(opt, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(opt, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(opt, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr, opt);
    cairo_font_options_destroy(opt);
}

// Returns the placement and leaves `cr` set to the fitted font. Width grows in proportion to size
// with hinting off, so one correction is enough: 200 units at size 20 with a limit of 150 gives
// size 15. Measuring again yields the bearing and width at that size.
TextBox fitText(cairo_t* cr, const std::string& text, double size, double cx, double cy, double maxWidth) {
    useUiFont(cr, size);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, text.c_str(), &ext);
    if (ext.width > maxWidth) {
        size *= maxWidth / ext.width;
        useUiFont(cr, size);
        cairo_text_extents(cr, text.c_str(), &ext);
    }
    TextBox box;
    box.size = size;
    box.width = ext.width;
    // Centres the ink, not the advance: a bearing of 2 and a width of 40 around cx = 100 start at
    // 78, so the ink runs from 80 to 120.
    box.x = cx - (ext.x_bearing + ext.width / 2);
    box.y = cy + size * capHeight / 2;
    return box;
}

void textPath(cairo_t* cr, const std::string& text, const TextBox& box) {
    useUiFont(cr, box.size);
    cairo_move_to(cr, box.x, box.y);
    cairo_text_path(cr, text.c_str());
}

// Measures and places one byte at a time, so the text has to be single-byte characters. Centring
// uses advances plus the gaps between letters: three letters have two gaps.
void trackedTextPath(cairo_t* cr, const std::string& text, double size, double cx, double cy, double tracking) {
    useUiFont(cr, size);
    double total = 0;
    std::vector<double> advances;
    for (char ch : text) {
        const char s[2] = {ch, 0};
        cairo_text_extents_t e;
        cairo_text_extents(cr, s, &e);
        advances.push_back(e.x_advance);
        total += e.x_advance;
    }
    total += tracking * static_cast<double>(text.size() - 1);
    double x = cx - total / 2;
    for (size_t i = 0; i < text.size(); ++i) {
        const char s[2] = {text[i], 0};
        cairo_move_to(cr, x, cy + size * capHeight / 2);
        cairo_text_path(cr, s);
        x += advances[i] + tracking;
    }
}

TextBox neonText(Canvas& c, const std::string& text, double size, double cx, double cy, double maxWidth,
                 const NeonTextStyle& style) {
    TextBox box = fitText(c.cr(), text, size, cx, cy, maxWidth);
    // Blur and line widths come from the fitted size, so a label that had to shrink keeps its
    // proportions: size 30 gives a sigma of 4.8.
    const double sigma = style.sigma > 0 ? style.sigma : box.size * 0.16;
    auto letters = [&](cairo_t* cr) { textPath(cr, text, box); };
    if (style.outline) {
        // The floor keeps small tubes visible: size 10 would give 0.55 and gets 0.8, while size 30
        // gets 1.65.
        const double lw = std::max(0.8, box.size * 0.055);
        cairo_t* cr = c.cr();
        cairo_save(cr);
        letters(cr);
        setRgb(cr, style.glow, 0.16);
        cairo_fill(cr);
        cairo_restore(cr);
        addGlow(c, sigma, 0.9 * style.halo, [&](cairo_t* cr2) {
            letters(cr2);
            setRgb(cr2, style.glow);
            cairo_set_line_width(cr2, lw * 2.5);
            cairo_stroke(cr2);
        });
        neonStroke(c, letters, style.glow, lw, 0.6);
        return box;
    }
    addGlow(c, sigma, 0.95 * style.halo, [&](cairo_t* cr) {
        letters(cr);
        setRgb(cr, style.glow);
        cairo_fill(cr);
    });
    addGlow(c, std::max(0.5, box.size * 0.045), 0.7, [&](cairo_t* cr) {
        letters(cr);
        setRgb(cr, style.glow);
        cairo_fill(cr);
    });
    // The core goes on last with the normal operator, so the glows do not wash out the letters'
    // own colour.
    cairo_t* cr = c.cr();
    cairo_save(cr);
    letters(cr);
    setRgb(cr, style.core);
    cairo_fill(cr);
    cairo_restore(cr);
    return box;
}

}  // namespace assetgen
