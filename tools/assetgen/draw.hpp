#pragma once
// Drawing helpers shared by every image: a canvas in content units over a pixel
// surface at 1x, 2x or 4x, gaussian glows, neon strokes and neon text.
#include <cairo.h>

#include <functional>
#include <string>
#include <vector>

namespace assetgen {

struct Rgb {
    double r = 1, g = 1, b = 1;
};

Rgb mix(Rgb a, Rgb b, double t);
Rgb scaled(Rgb c, double k);

// The one palette all images draw from.
namespace palette {
inline constexpr Rgb cyan{0.16, 0.90, 1.00};
inline constexpr Rgb magenta{1.00, 0.24, 0.78};
inline constexpr Rgb violet{0.68, 0.42, 1.00};
inline constexpr Rgb white{0.96, 0.98, 1.00};
inline constexpr Rgb yellow{1.00, 0.84, 0.16};
inline constexpr Rgb red{1.00, 0.22, 0.32};
inline constexpr Rgb blue{0.26, 0.52, 1.00};
inline constexpr Rgb green{0.22, 1.00, 0.48};
inline constexpr Rgb orange{1.00, 0.56, 0.16};
inline constexpr Rgb night{0.02, 0.03, 0.10};
inline constexpr Rgb dusk{0.10, 0.03, 0.22};
inline constexpr Rgb grey{0.45, 0.47, 0.58};
}  // namespace palette

struct Point {
    double x = 0, y = 0;
};
using Polyline = std::vector<Point>;

// A surface of w by h content units rendered at `scale` pixels per unit.
class Canvas {
public:
    Canvas(double w, double h, double scale);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* cr() const { return cr_; }
    cairo_surface_t* surface() const { return surface_; }
    double w() const { return w_; }
    double h() const { return h_; }
    double scale() const { return scale_; }

private:
    double w_, h_, scale_;
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

using Painter = std::function<void(cairo_t*)>;

// Paints into a scratch layer of the canvas' size, blurs it by `sigma` content
// units and adds it to the canvas: light adds up like light does.
void addGlow(Canvas& c, double sigma, double alpha, const Painter& paint);

// A neon tube along the current path: wide soft halo, tight halo, bright core.
// The path is rebuilt by `path` for each pass since layers do not share paths.
void neonStroke(Canvas& c, const Painter& path, Rgb colour, double width, double glow = 1.0);

// Fades the canvas to transparent over `band` units at its edges (or outside a
// circle), so no glow ends in a hard cut where the image ends.
void fadeEdges(Canvas& c, double band);
void fadeOutsideCircle(Canvas& c, double cx, double cy, double r0, double r1);

// Fills a disc of radius rMax with `colour` whose alpha follows alphaOf(r).
void radialFill(cairo_t* cr, double cx, double cy, double rMax, Rgb colour,
                const std::function<double(double)>& alphaOf);

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
void polyPath(cairo_t* cr, const Polyline& pts, bool close);
void setRgb(cairo_t* cr, Rgb c, double alpha = 1.0);

// Text, drawn with DejaVu Sans Bold loaded straight from its file so no font
// configuration on the machine changes the pixels.
bool loadUiFont(const std::string& path, std::string& error);
void releaseUiFont();
void useUiFont(cairo_t* cr, double size);

struct TextBox {
    double size;   // the font size actually used after fitting
    double x, y;   // baseline origin
    double width;  // ink width
};
// Fits `text` into maxWidth (shrinking from `size`) centred on (cx, cy) by its
// cap height, so labels with and without descenders sit alike.
TextBox fitText(cairo_t* cr, const std::string& text, double size, double cx, double cy, double maxWidth);
void textPath(cairo_t* cr, const std::string& text, const TextBox& box);
// Letters spaced apart by `tracking` units, centred on (cx, cy) by cap height.
void trackedTextPath(cairo_t* cr, const std::string& text, double size, double cx, double cy, double tracking);

struct NeonTextStyle {
    Rgb glow = palette::cyan;
    Rgb core = palette::white;
    double halo = 1.0;     // strength of the wide halo
    double sigma = 0.0;    // wide halo blur; 0 picks one from the size
    bool outline = false;  // hollow neon-sign letters instead of filled ones
};
TextBox neonText(Canvas& c, const std::string& text, double size, double cx, double cy, double maxWidth,
                 const NeonTextStyle& style);

}  // namespace assetgen
