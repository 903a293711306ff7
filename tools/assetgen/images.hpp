#pragma once
// The catalogue of every image the game loads: its path, its size in content
// units (a frame's size for sprite sheets) and how to draw it.
#include <functional>
#include <string>
#include <vector>

#include "draw.hpp"

namespace assetgen {

struct ImageSpec {
    std::string path;  // relative to the assets folder, without the @2x/@4x suffix
    int w = 0, h = 0;  // content units; a frame's size for sheets
    int frames = 1;
    std::function<void(Canvas&, int frame)> draw;
};

// Sheets are a grid with as many columns as fit 1024 units (at least one, at
// most one row's worth of frames); the engine derives the same from the sheet's
// width and the frame size.
int sheetColumns(int frames, int frameW);
int sheetRows(int frames, int frameW);

std::vector<ImageSpec> matchImages();   // table, mallets, puck, borders, currents, glows, goal bursts
std::vector<ImageSpec> screenImages();  // buttons, labels, backgrounds, splashes, house ads

std::vector<ImageSpec> allImages();

// The rink's own art, also drawn into the web page's icons: a mallet frame (75 by 75
// units) and the puck (145 by 144).
void drawMallet(Canvas& c, int frame, Rgb col);
// A gradient from top to bottom over the canvas: each stop is {offset, r, g, b}.
struct GradientStop {
    double at, r, g, b;
};
void paintVerticalGradient(cairo_t* cr, double height, const std::vector<GradientStop>& stops);
// The table's night gradient, violet at the top to blue at the bottom, over the canvas.
void paintTableNight(cairo_t* cr, double height);
void drawPuck(Canvas& c, int frame);
void drawPuckTrail(Canvas& c, int frame);

// The web page's icons, in pixels rather than content units: they have no @2x/@4x
// variants and are not part of the game's own files.
struct WebIcon {
    std::string path;        // relative to the assets folder
    int px = 0;              // width and height
    bool fullBleed = false;  // painted to the corners, for masks the platform applies
};
std::vector<WebIcon> webIcons();
void renderWebIcon(const WebIcon& icon, const std::string& file);
// A .ico file holding one PNG, for the browsers and tools that only ask for /favicon.ico.
void writeIco(const std::string& file, const std::string& pngFile);

}  // namespace assetgen
