// Reading picture files into cells, off the main thread and with no renderer call: the
// variants of a file, WebP and PNG headers, sheets read a frame or a row at a time (the goal
// bursts stored by rows), each cell kept as its visible part only.
#include <SDL_image.h>

#include "engine/platform/renderer_parts.hpp"

#ifdef RK_WEBP_ROWS
#include <webp/decode.h>

#include <fstream>
#include <iterator>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace rk::engine::platform {

namespace {

// An image without a single translucent pixel can be copied without blending, which
// the software renderer does several times faster.
bool isOpaque(SDL_Surface* s) {
    if (!SDL_ISPIXELFORMAT_ALPHA(s->format->format)) return true;
    if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
    bool opaque = true;
    const int bpp = s->format->BytesPerPixel;
    for (int y = 0; y < s->h && opaque; ++y) {
        const Uint8* row = static_cast<const Uint8*>(s->pixels) + y * s->pitch;
        for (int x = 0; x < s->w; ++x) {
            Uint32 px = 0;
            std::memcpy(&px, row + x * bpp, std::min(bpp, 4));
            Uint8 r, g, b, a;
            SDL_GetRGBA(px, s->format, &r, &g, &b, &a);
            if (a != 255) {
                opaque = false;
                break;
            }
        }
    }
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    return opaque;
}

// An image file's pixels as ARGB8888, the target's own format, so software blits need no
// conversion; null when the file cannot be read.
SurfacePtr loadPixels(const std::string& file) {
    SurfacePtr loaded(IMG_Load(file.c_str()));
    if (!loaded || loaded->format->format == SDL_PIXELFORMAT_ARGB8888) return loaded;
    if (loaded->format->format == SDL_PIXELFORMAT_ABGR8888 && !SDL_MUSTLOCK(loaded.get())) {
        // A PNG's RGBA order: swap red and blue where they lie, rather than hold a copy.
        for (int y = 0; y < loaded->h; ++y) {
            Uint32* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(loaded->pixels) + y * loaded->pitch);
            for (int x = 0; x < loaded->w; ++x) {
                const Uint32 p = row[x];
                row[x] = (p & 0xff00ff00u) | ((p & 0xffu) << 16) | ((p >> 16) & 0xffu);
            }
        }
        SurfacePtr argb(SDL_CreateRGBSurfaceWithFormatFrom(loaded->pixels, loaded->w, loaded->h, 32, loaded->pitch,
                                                           SDL_PIXELFORMAT_ARGB8888));
        if (argb) {
            // The new header owns nothing: keep the old one alive until it goes.
            argb->userdata = loaded.release();
            return argb;
        }
    }
    return SurfacePtr(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
}

}  // namespace

// The pixel size a WebP file names in its first 30 bytes (simple lossy, lossless or
// extended form), or 0x0.
std::pair<double, double> webpSize(const unsigned char* h, size_t got) {
    if (got < 30 || std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WEBP", 4) != 0) return {0, 0};
    auto le = [&](int at, int bytes) {
        unsigned v = 0;
        for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | h[at + i];
        return v;
    };
    if (std::memcmp(h + 12, "VP8X", 4) == 0) return {le(24, 3) + 1.0, le(27, 3) + 1.0};
    if (std::memcmp(h + 12, "VP8L", 4) == 0 && h[20] == 0x2f) {
        const unsigned bits = le(21, 4);
        return {(bits & 0x3fff) + 1.0, ((bits >> 14) & 0x3fff) + 1.0};
    }
    if (std::memcmp(h + 12, "VP8 ", 4) == 0) return {le(26, 2) & 0x3fff, le(28, 2) & 0x3fff};
    return {0, 0};
}

// The variants to try for a wanted one: it, then the smaller ones, then the larger
// (a page holds one scale's files; drawn smaller after a turn, it uses those).
std::vector<int> variantOrder(int want) {
    std::vector<int> order;
    for (int v = want; v >= 1; v /= 2) order.push_back(v);
    for (int v = want * 2; v <= 4; v *= 2) order.push_back(v);
    return order;
}

std::string variantPath(const std::string& path, int variant) {
    if (variant == 1) return path;
    auto dot = path.rfind('.');
    if (dot == std::string::npos) return path + "@" + std::to_string(variant) + "x";
    return path.substr(0, dot) + "@" + std::to_string(variant) + "x" + path.substr(dot);
}

namespace {

// The best variant of path there is for want pixels per unit, read whole and split into
// cells of cw by ch pixels of the file made for one unit (0: the whole image). Each cell
// keeps its visible part only: a sheet's see-through margins take no memory.
// The visible parts of the cells of fw by fh pixels in s, row by row, after those in d.
// The colour of a big ARGB8888 part that has one colour throughout.
constexpr int kBigUniform = 256 * 1024;
std::optional<Uint32> oneColour(SDL_Surface* s) {
    if (s->w * s->h * 4 < kBigUniform || SDL_MUSTLOCK(s)) return std::nullopt;
    const Uint32 first = *static_cast<const Uint32*>(s->pixels);
    for (int y = 0; y < s->h; ++y) {
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x)
            if (row[x] != first) return std::nullopt;
    }
    return first;
}

void addCells(SDL_Surface* s, int fw, int fh, SdlRenderer::Decoded& d, const Fit* fit) {
    const int cols = fw > 0 ? s->w / fw : 0;
    std::vector<ImageCell> found = findCells(s, fw, fh);
    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
    for (size_t i = 0; i < found.size(); ++i) {
        const ImageCell& c = found[i];
        SdlRenderer::Decoded::Part p{c, nullptr, {}};
        if (c.box.w > 0) {
            p.pixels.reset(SDL_CreateRGBSurfaceWithFormat(0, c.box.w, c.box.h, 32, SDL_PIXELFORMAT_ARGB8888));
            SDL_Rect src{static_cast<int>(i % cols) * fw + c.box.x, static_cast<int>(i / cols) * fh + c.box.y, c.box.w,
                         c.box.h};
            if (p.pixels) SDL_BlitSurface(s, &src, p.pixels.get(), nullptr);
        }
        if (p.pixels && fit && fitPart(*fit, p.pixels.get(), c.box, fw, fh, p.scaled)) p.pixels.reset();
        if (const std::optional<Uint32> one = p.pixels ? oneColour(p.pixels.get()) : std::nullopt) {
            p.uniform = one;
            p.pixels.reset();
        }
        d.cells.push_back(std::move(p));
    }
}

}  // namespace

SurfacePtr uniformPart(Uint32 colour, const SDL_Rect& box) {
    SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, box.w, box.h, 32, SDL_PIXELFORMAT_ARGB8888));
    if (s) SDL_FillRect(s.get(), nullptr, colour);
    return s;
}

bool storedByRows(const std::string& file) {
    const std::size_t n = std::strlen(kColourOnly);
    return file.size() > n && file.compare(file.size() - n, n, kColourOnly) == 0;
}

namespace {

// The alpha of a row of frames, w by h, from its grey PNG; the reason when it cannot be read.
std::string readAlpha(const std::string& colourFile, int row, int w, int h, SurfacePtr& grey) {
    const std::string file =
        colourFile.substr(0, colourFile.size() - std::strlen(kColourOnly)) + ".a" + std::to_string(row) + ".png";
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return file + " is missing";
    grey.reset(IMG_Load(file.c_str()));
    // Grey PNGs read as 8-bit pictures with a grey palette; anything else is read by its red.
    const bool indexed = grey && grey->format->palette && grey->format->BytesPerPixel == 1;
    if (grey && !indexed) grey.reset(SDL_ConvertSurfaceFormat(grey.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    if (!grey) return file + " is corrupt or of an unsupported kind (" + IMG_GetError() + ")";
    if (grey->w != w || grey->h != h)
        return file + " is " + std::to_string(grey->w) + "x" + std::to_string(grey->h) + ", not " + std::to_string(w) +
               "x" + std::to_string(h);
    return {};
}

// The alpha from x0 on in grey put into the frames' pixels.
void putAlpha(SDL_Surface* grey, int x0, SDL_Surface* frames) {
    const bool indexed = grey->format->BytesPerPixel == 1;
    Uint8 level[256] = {};
    if (indexed)
        for (int i = 0; i < grey->format->palette->ncolors && i < 256; ++i)
            level[i] = grey->format->palette->colors[i].r;
    for (int y = 0; y < frames->h; ++y) {
        const Uint8* a = static_cast<const Uint8*>(grey->pixels) + y * grey->pitch;
        Uint32* p = reinterpret_cast<Uint32*>(static_cast<Uint8*>(frames->pixels) + y * frames->pitch);
        for (int x = 0; x < frames->w; ++x) {
            const Uint32 v = indexed ? level[a[x0 + x]] : (reinterpret_cast<const Uint32*>(a)[x0 + x] >> 16) & 0xffu;
            p[x] = (p[x] & 0xffffffu) | v << 24;
        }
    }
}

#ifdef RK_WEBP_ROWS
// A big WebP sheet is decoded a frame at a time, through the decoder's cropping.
constexpr size_t kBigSheet = 4u << 20;
#endif

// A sheet read and split into cells a frame at a time (native builds: a big WebP sheet, or
// one stored by rows), or a row of frames at a time (the web: one stored by rows, its colour
// read whole), the alpha of a sheet stored by rows put in row by row. False when the file is
// not such a sheet, or with the reason in d.problem when it does not read: then it is read whole.
bool readSheetByRows(const std::string& file, int fw, int fh, SdlRenderer::Decoded& d, const Fit* fit, int only) {
    const bool byRows = storedByRows(file);
    if (fw <= 0 || fh <= 0) return false;
#ifndef RK_WEBP_ROWS
    if (!byRows) return false;
#endif
    auto fail = [&d, byRows](const std::string& why) {
        d.cells.clear();
        if (byRows && d.problem.empty()) d.problem = why;  // else it is read whole
        return false;
    };
    int w = 0, h = 0;
#ifdef RK_WEBP_ROWS
    std::ifstream in(file, std::ios::binary);
    if (!in) return byRows && fail(file + " is missing");
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!WebPGetInfo(bytes.data(), bytes.size(), &w, &h))
        return byRows && fail(file + " is corrupt or of an unsupported kind (not a WebP picture)");
    if (!byRows && static_cast<size_t>(w) * h * 4 < kBigSheet) return false;
    int span = fw;
#else
    // No decoder of our own here: the colour is read whole.
    SurfacePtr whole = loadPixels(file);
    if (!whole) return fail(file + " is corrupt or of an unsupported kind (" + IMG_GetError() + ")");
    w = whole->w;
    h = whole->h;
    int span = w;
#endif
    const int rows = h / fh;
    if (rows < 1 || w % fw != 0 || h % fh != 0)
        return byRows && fail(file + " is " + std::to_string(w) + "x" + std::to_string(h) + ", not a sheet of " +
                              std::to_string(fw) + "x" + std::to_string(fh) + " frames");
    if (!byRows && rows < 2) return false;
    const int cols = w / fw;
    // One frame alone where each is read by itself.
    if (span != fw || only >= rows * cols) only = -1;
#ifdef RK_WEBP_ROWS
    // Read whole, a crop takes as many frames as keep its pixels small: each costs the
    // decoder about as much as the whole width of its rows.
    if (only < 0)
        span = fw * std::clamp(static_cast<int>(kBigSheet / (static_cast<size_t>(fw) * (fh + 4) * 4)), 1, cols);
#endif
    bool opaque = true;
    for (int row = 0; row < rows; ++row) {
        const int y0 = row * fh;
        SurfacePtr grey;
        if (only >= 0 && only / cols != row) {
            d.cells.resize(d.cells.size() + cols);
            for (int i = 0; i < cols; ++i) d.cells[d.cells.size() - 1 - i].absent = true;
            continue;
        }
        if (byRows)
            if (std::string why = readAlpha(file, row, w, fh, grey); !why.empty()) return fail(why);
        for (int x0 = 0; x0 < w; x0 += span) {
            const int wide = std::min(span, w - x0);
            if (only >= 0 && only % cols != x0 / fw) {
                d.cells.emplace_back().absent = true;
                continue;
            }
#ifdef RK_WEBP_ROWS
            // Two pixels more on each side (the crop's corner even), so that the colours at
            // the frame's edges come out as in the whole picture.
            const int top = std::max(0, y0 - 2) & ~1, bottom = std::min(h, y0 + fh + 2);
            const int left = std::max(0, x0 - 2) & ~1, right = std::min(w, x0 + wide + 2);
            SurfacePtr strip(
                SDL_CreateRGBSurfaceWithFormat(0, right - left, bottom - top, 32, SDL_PIXELFORMAT_ARGB8888));
            WebPDecoderConfig config;
            if (!strip || !WebPInitDecoderConfig(&config)) return fail("out of memory reading " + file);
            config.options.use_cropping = 1;
            config.options.crop_left = left;
            config.options.crop_top = top;
            config.options.crop_width = right - left;
            config.options.crop_height = bottom - top;
            config.output.colorspace = SDL_BYTEORDER == SDL_LIL_ENDIAN ? MODE_BGRA : MODE_ARGB;  // ARGB8888
            config.output.is_external_memory = 1;
            config.output.u.RGBA.rgba = static_cast<std::uint8_t*>(strip->pixels);
            config.output.u.RGBA.stride = strip->pitch;
            config.output.u.RGBA.size = static_cast<size_t>(strip->pitch) * strip->h;
            if (WebPDecode(bytes.data(), bytes.size(), &config) != VP8_STATUS_OK)
                return fail(file + " is corrupt or of an unsupported kind (it does not decode)");
            Uint8* at = static_cast<std::uint8_t*>(strip->pixels) + static_cast<size_t>(y0 - top) * strip->pitch +
                        static_cast<size_t>(x0 - left) * 4;
            const int pitch = strip->pitch;
#else
            Uint8* at = static_cast<Uint8*>(whole->pixels) + static_cast<size_t>(y0) * whole->pitch;
            const int pitch = whole->pitch;
#endif
            SurfacePtr frames(SDL_CreateRGBSurfaceWithFormatFrom(at, wide, fh, 32, pitch, SDL_PIXELFORMAT_ARGB8888));
            if (!frames) return fail("out of memory reading " + file);
            if (grey) putAlpha(grey.get(), x0, frames.get());
            opaque = opaque && isOpaque(frames.get());
            addCells(frames.get(), fw, fh, d, fit);
        }
    }
    d.w = w;
    d.h = h;
    d.opaque = opaque;
    d.file = file;
    return true;
}

}  // namespace

std::shared_ptr<SdlRenderer::Decoded> decodePicture(const std::function<std::string(const std::string&)>& where,
                                                    const std::string& path, int want, double cw, double ch,
                                                    std::optional<Fit> fit, int only) {
    auto d = std::make_shared<SdlRenderer::Decoded>();
    for (int v : variantOrder(want)) {
        const std::string file = where(variantPath(path, v));
        if (storedByRows(file) && (cw <= 0 || ch <= 0)) {
            if (d->problem.empty()) d->problem = file + " is a sheet of frames, asked for as a picture";
            continue;
        }
        if (readSheetByRows(file, static_cast<int>(std::lround(cw * v)), static_cast<int>(std::lround(ch * v)), *d,
                            fit ? &*fit : nullptr, only)) {
            d->variant = v;
            break;
        }
        if (storedByRows(file)) continue;  // its reason is in problem
        SurfacePtr surf = loadPixels(file);
        if (!surf) {
            std::error_code ec;
            if (d->problem.empty() && std::filesystem::exists(file, ec))
                d->problem = variantPath(path, v) + " is corrupt or of an unsupported kind (" + IMG_GetError() + ")";
            continue;
        }
        d->w = surf->w;
        d->h = surf->h;
        d->variant = v;
        d->opaque = isOpaque(surf.get());
        d->file = file;
        const int fw = cw > 0 ? static_cast<int>(std::lround(cw * v)) : surf->w;
        const int fh = ch > 0 ? static_cast<int>(std::lround(ch * v)) : surf->h;
        addCells(surf.get(), fw, fh, *d, fit ? &*fit : nullptr);
        break;
    }
    return d;
}

}  // namespace rk::engine::platform
