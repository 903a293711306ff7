/*
 * Turns Cairo surfaces and single 8-bit channels into PNG files through libpng. Both public
 * writers first copy their input into a tightly packed buffer, build a table of row pointers into
 * it and hand that to one shared routine, which owns the file and the libpng state. Failures there
 * surface as exceptions naming the path.
 */
#include "png.hpp"

#include <png.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

namespace assetgen {

std::vector<std::uint8_t> straightRgba(cairo_surface_t* surface) {
    // Pending drawing must be finished before the pixel memory is read directly.
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);

    // Cairo stores premultiplied native-endian words.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        // Rows are located by stride, which may be larger than w * 4, while the output has no
        // gaps.
        const auto* px = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        std::uint8_t* out = &rgba[static_cast<std::size_t>(y) * w * 4];
        for (int x = 0; x < w; ++x) {
            const std::uint32_t v = px[x];
            const unsigned a = v >> 24;
            // Undoes the premultiplication with rounding: colour 64 at alpha 128 gives (16320 +
            // 64) / 128 = 128. Fully transparent pixels become black, which also avoids dividing
            // by zero.
            auto un = [a](unsigned c) { return a == 0 ? 0u : (c * 255 + a / 2) / a; };
            out[x * 4 + 0] = static_cast<std::uint8_t>(un((v >> 16) & 255));
            out[x * 4 + 1] = static_cast<std::uint8_t>(un((v >> 8) & 255));
            out[x * 4 + 2] = static_cast<std::uint8_t>(un(v & 255));
            out[x * 4 + 3] = static_cast<std::uint8_t>(a);
        }
    }
    return rgba;
}

namespace {
// Rows of 8-bit samples of the given PNG colour type into path.
void writeRows(const std::string& path, int w, int h, int colourType, const std::vector<png_bytep>& rows) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file) throw std::runtime_error("cannot write " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw std::runtime_error("cannot start the PNG writer for " + path);
    }
    // libpng reports errors by jumping back here, so this must be set before the calls below. The
    // branch frees the libpng state, and the exception then closes the file through its owner.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("cannot write " + path);
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Every file ships in the web page's download: the best filter per row pays for itself.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_set_compression_level(png, 6);
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(rows.data()));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Data may still sit in the stdio buffer, so a full disk might show up only at this flush.
    if (std::fflush(file.get()) != 0) throw std::runtime_error("cannot write " + path);
}
}  // namespace

void writePng(const std::string& path, cairo_surface_t* surface) {
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    std::vector<std::uint8_t> rgba = straightRgba(surface);
    std::vector<png_bytep> rows(static_cast<std::size_t>(h));
    // The rows point into rgba, which must stay alive and unresized until writeRows returns.
    for (int y = 0; y < h; ++y) rows[y] = &rgba[static_cast<std::size_t>(y) * w * 4];
    writeRows(path, w, h, PNG_COLOR_TYPE_RGB_ALPHA, rows);
}

void writeGreyPng(const std::string& path, const std::uint8_t* pixels, int w, int h, std::size_t stride, int step) {
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(w) * h);
    std::vector<png_bytep> rows(static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        rows[y] = &grey[static_cast<std::size_t>(y) * w];
        // Picks one sample per pixel: with stride 64 and step 4, the sample at x 3, y 2 is byte
        // 128 + 12 = 140. Starting pixels at a later byte selects another channel.
        for (int x = 0; x < w; ++x) rows[y][x] = pixels[y * stride + static_cast<std::size_t>(x) * step];
    }
    writeRows(path, w, h, PNG_COLOR_TYPE_GRAY, rows);
}

}  // namespace assetgen
