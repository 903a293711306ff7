#pragma once
// What a picture's pixels let the renderer skip: the see-through margins of each cell,
// and turning a picture that looks the same turned. On the software renderer a turned
// copy costs ten times a straight one.
#include <SDL.h>

#include <vector>

namespace rk::engine::platform {

struct ImageCell {
    SDL_Rect box{0, 0, 0, 0};  // the visible part, relative to the cell; w == 0: nothing visible
    int sameTurned = -1;       // 1: looks the same turned about its centre, 0: not, -1: not known yet
};

// Splits an ARGB8888 surface into cells of cw by ch pixels, row by row, and finds each
// cell's visible box.
std::vector<ImageCell> findCells(SDL_Surface* s, int cw, int ch);

// Whether the cell, turned about its centre by any angle, shows the same pixels to within
// the blur of resampling.
bool looksSameTurned(SDL_Surface* s, const SDL_Rect& cell);

}  // namespace rk::engine::platform
