#pragma once
#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

// Straight (not premultiplied) RGBA bytes of an ARGB32 surface, row after row.
std::vector<std::uint8_t> straightRgba(cairo_surface_t* surface);

// Writes an ARGB32 surface as an 8-bit RGBA PNG. Ours rather than cairo's so we
// choose the filter and compression: cairo's defaults spend most of the run
// squeezing a few per cent out of mostly transparent 4x sheets.
// Throws std::runtime_error naming the path on failure.
void writePng(const std::string& path, cairo_surface_t* surface);

// Writes one 8-bit channel as a grey PNG: w by h samples, step bytes apart in a row and
// stride bytes from row to row. Throws std::runtime_error naming the path on failure.
void writeGreyPng(const std::string& path, const std::uint8_t* pixels, int w, int h, std::size_t stride, int step);

}  // namespace assetgen
