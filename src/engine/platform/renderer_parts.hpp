#pragma once
// What the renderer's files share, and nothing outside them uses: the decoded picture, the
// file variants, and the few helpers more than one of its jobs calls.
#include <SDL.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/renderer.hpp"

namespace rk::engine::platform {

constexpr double kPi = 3.14159265358979323846;

// The goal bursts are stored by rows: the colour alone as X.rgb.webp, the alpha of each row of
// frames as a grey PNG, X.a<row>.png. Decoded whole with its alpha, such a sheet needed the
// decoder's buffer of four bytes a pixel for the whole sheet's alpha, even a strip at a time.
constexpr const char* kColourOnly = ".rgb.webp";

// A browser build without threads reads each picture when it is first drawn.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool kReaderThread = false;
#else
constexpr bool kReaderThread = true;
#endif

// What a file holds, read and split into cells off the main thread: no renderer calls.
struct SdlRenderer::Decoded {
    int w = 0, h = 0, variant = 1;
    bool opaque = false;
    std::string file;
    std::string problem;  // a file of it that is there and does not decode, and why
    struct Part {
        ImageCell info;
        SurfacePtr pixels;              // the visible part, unless scaled already
        Scaled scaled;                  // scaled to the size it is drawn at, when known
        std::optional<Uint32> uniform;  // in place of pixels: a big part of one colour throughout
        bool absent = false;            // not read: only another frame was asked for
    };
    std::vector<Part> cells;
};

// The size a sheet's frame is drawn at, in device pixels (as the drawing computes it), when
// known ahead: its parts are then scaled to it as they are read, and only that is kept.
struct Fit {
    float w = 0, h = 0;
};

// ---- Decoding (renderer_decode.cpp) ----

// The pixel size a WebP file names in its first 30 bytes (simple lossy, lossless or
// extended form), or 0x0.
std::pair<double, double> webpSize(const unsigned char* h, size_t got);
// The variants to try for a wanted one: it, then the smaller ones, then the larger.
std::vector<int> variantOrder(int want);
// path with "@2x" or "@4x" before its extension (variant 1: path itself).
std::string variantPath(const std::string& path, int variant);
// A sheet's colour file, stored by rows (its alpha in a PNG a row of frames).
bool storedByRows(const std::string& file);
// The best variant of path there is for want pixels per unit, split into cells of cw by ch
// content units (0: the whole image); where tells the file of a variant's path. With fit,
// each cell keeps only its part scaled to that drawn size. With only (a sheet read a frame
// at a time), that frame alone is read and the others are absent.
std::shared_ptr<SdlRenderer::Decoded> decodePicture(const std::function<std::string(const std::string&)>& where,
                                                    const std::string& path, int want, double cw, double ch,
                                                    std::optional<Fit> fit = std::nullopt, int only = -1);

// The part of a cell held as one colour, made whole again (the same pixels it had).
SurfacePtr uniformPart(Uint32 colour, const SDL_Rect& box);

// ---- Software copies (renderer_copy.cpp) ----

// The part of a cell of fw by fh pixels in box, scaled as a drawing of the whole cell at
// fit's size scales it (the same sums, so the same size and pixels).
bool fitPart(const Fit& fit, SDL_Surface* part, const SDL_Rect& box, int fw, int fh, SdlRenderer::Scaled& s);

// ---- The frame (renderer.cpp) ----

// The rotating copy is much slower on the software renderer: used only when turned.
void renderCopy(SDL_Renderer* r, SDL_Texture* t, const SDL_Rect* src, const SDL_FRect* dst, double angle,
                const SDL_FPoint* c);

// ---- The page (renderer_page.cpp) ----

// The page's decoder stops reading, or lets go of, the picture it numbered id.
void dropPageSheet(int id);
// The page: WebGL's check of a texture drawn into answered without a wait once known.
void keepTargetChecks();

}  // namespace rk::engine::platform
