#pragma once
#include <cairo.h>

#include <string>
#include <vector>

namespace assetgen {

// How a picture was stored, for the quality report.
struct Stored {
    bool lossy = false;
    int quality = 0;    // the lossy quality kept, 0 when lossless
    double ssim = 1.0;  // of the lossy pixels against the drawn ones (1 when lossless)
    std::size_t bytes = 0;
};

// Writes an ARGB32 surface as WebP. With lossyQuality 0 it is lossless. Otherwise the
// lossy file is tried at that quality and then higher ones, and kept only when its
// structural similarity to the drawn pixels reaches kMinSsim and it is smaller than
// the lossless file; else the lossless file is written.
// Throws std::runtime_error naming the path on failure.
Stored writeWebp(const std::string& path, cairo_surface_t* surface, int lossyQuality);

// Reads a WebP file into a new ARGB32 surface (for the contact sheet), its alpha from the
// grey PNGs of its rows when given; a surface in an error state when it cannot be read.
cairo_surface_t* readWebp(const std::string& path, const std::vector<std::string>& alphaPaths = {});

// Stores a lossy WebP picture with alpha as two: its colour alone (the same lossy data)
// in colourPath and its alpha as one grey PNG per band of rowHeight pixel rows, so that
// a reader never needs the decoder's buffer for the whole picture's alpha. Checks that the
// colour alone decodes as in the whole file. Throws std::runtime_error on failure.
void splitByRows(const std::string& path, const std::string& colourPath, int rowHeight,
                 const std::vector<std::string>& alphaPaths);

// Glows and backgrounds judged on premultiplied RGBA, each channel on its own; the
// lowest channel counts.
constexpr double kMinSsim = 0.98;

// Mean structural similarity of two straight RGBA images of the same size over 8x8
// windows (every 4 pixels) that hold any visible pixel; the lowest of the four
// premultiplied channels.
double ssimRgba(const unsigned char* a, const unsigned char* b, int w, int h);

}  // namespace assetgen
