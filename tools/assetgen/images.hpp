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

}  // namespace assetgen
