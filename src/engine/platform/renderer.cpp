#include "engine/platform/renderer.hpp"

#include <SDL_image.h>

#ifdef RK_WEBP_ROWS
#include <webp/decode.h>

#include <fstream>
#include <iterator>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>

namespace rk::engine::platform {

namespace {
constexpr double kPi = 3.14159265358979323846;

// The goal bursts are stored by rows: the colour alone as X.rgb.webp, the alpha of each row of
// frames as a grey PNG, X.a<row>.png. Decoded whole with its alpha, such a sheet needed the
// decoder's buffer of four bytes a pixel for the whole sheet's alpha, even a strip at a time.
constexpr const char* kColourOnly = ".rgb.webp";

// The rotating copy is much slower on the software renderer: use it only when turned.
void copy(SDL_Renderer* r, SDL_Texture* t, const SDL_Rect* src, const SDL_FRect* dst, double angle,
          const SDL_FPoint* c) {
    if (std::fabs(angle) < 1e-6)
        SDL_RenderCopyF(r, t, src, dst);
    else
        SDL_RenderCopyExF(r, t, src, dst, angle, c, SDL_FLIP_NONE);
}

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
using Pixels = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;
Pixels loadPixels(const std::string& file) {
    SDL_Surface* loaded = IMG_Load(file.c_str());
    if (!loaded) return Pixels(nullptr, SDL_FreeSurface);
    if (loaded->format->format == SDL_PIXELFORMAT_ARGB8888) return Pixels(loaded, SDL_FreeSurface);
    if (loaded->format->format == SDL_PIXELFORMAT_ABGR8888 && !SDL_MUSTLOCK(loaded)) {
        // A PNG's RGBA order: swap red and blue where they lie, rather than hold a copy.
        for (int y = 0; y < loaded->h; ++y) {
            Uint32* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(loaded->pixels) + y * loaded->pitch);
            for (int x = 0; x < loaded->w; ++x) {
                const Uint32 p = row[x];
                row[x] = (p & 0xff00ff00u) | ((p & 0xffu) << 16) | ((p >> 16) & 0xffu);
            }
        }
        SDL_Surface* argb = SDL_CreateRGBSurfaceWithFormatFrom(loaded->pixels, loaded->w, loaded->h, 32, loaded->pitch,
                                                               SDL_PIXELFORMAT_ARGB8888);
        if (argb) {
            // The new header owns nothing: keep the old one alive until it goes.
            argb->userdata = loaded;
            return Pixels(argb, [](SDL_Surface* s) {
                auto* owner = static_cast<SDL_Surface*>(s->userdata);
                SDL_FreeSurface(s);
                SDL_FreeSurface(owner);
            });
        }
    }
    Pixels p(SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0), SDL_FreeSurface);
    SDL_FreeSurface(loaded);
    return p;
}

// The asset tool stores pictures as WebP under the name the game asks for with its
// extension changed ("X.png" is "X.webp"); a file of the asked name serves when there
// is no WebP one.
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
void destroyCell(SdlRenderer::Cell& c) {
    if (c.tex) SDL_DestroyTexture(c.tex);
    if (c.scaled.tex) SDL_DestroyTexture(c.scaled.tex);
    if (c.scaled.pixels) SDL_FreeSurface(c.scaled.pixels);
    if (c.pixels) SDL_FreeSurface(c.pixels);
    c = {};
}

}  // namespace

SdlRenderer::Libraries::Libraries() {
#ifdef __GLIBC__
    // Pictures are big blocks freed in any order, some on the reader thread. glibc raises
    // its mapping threshold after each big free and then keeps freed blocks in the heap,
    // where a later small block pins them: memory a picture gave back stayed counted.
    // A fixed threshold maps every big block on its own and unmaps it when freed.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
    ttf = TTF_Init() == 0;
    IMG_Init(IMG_INIT_PNG | IMG_INIT_WEBP);
}

SdlRenderer::Libraries::~Libraries() {
    if (ttf) TTF_Quit();
    IMG_Quit();
}

SdlRenderer::SdlRenderer(SDL_Window* w, const Screen& screen, std::function<void(const std::string&)> log)
    : window(w),
      log_(std::move(log)),
      contentW_(screen.contentWidth),
      contentH_(screen.contentHeight),
      assetsDir_(screen.assetsDir),
      readAhead_(screen.readAhead),
      assetsArriving_(screen.assetsArriving) {
    auto fail = [this] {
        const std::string why = SDL_GetError();
        if (renderer) SDL_DestroyRenderer(renderer);
        if (surface) SDL_FreeSurface(surface);
        throw std::runtime_error("cannot open the display: " + why);
    };
    const int cw = contentW_, ch = contentH_;
    if (!window) {
        // Headless: draw into a surface exactly the size of the content area on the
        // emulated screen, so screenshots have no letterbox bars.
        const int pw = screen.pixelWidth, ph = screen.pixelHeight;
        renderScale = std::min(static_cast<double>(pw) / cw, static_cast<double>(ph) / ch);
        if (renderScale <= 0) renderScale = 1;
        const int sw = std::max(1, static_cast<int>(std::lround(cw * renderScale)));
        const int sh = std::max(1, static_cast<int>(std::lround(ch * renderScale)));
        surface = SDL_CreateRGBSurfaceWithFormat(0, sw, sh, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!surface) fail();
        renderer = SDL_CreateSoftwareRenderer(surface);
        if (!renderer) fail();
        viewport = {0, 0, sw, sh};
    } else {
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        if (!renderer) fail();
        chooseViewport();
    }
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    SDL_RendererInfo info;
    const bool known = SDL_GetRendererInfo(renderer, &info) == 0;
    softwareRenderer = known && (info.flags & SDL_RENDERER_SOFTWARE);
    // SDL's software renderer cannot wait for the display's refresh: it says it does and
    // either does not (drawn every turn, it would draw several times a step) or sleeps in
    // each present on a clock of its own, a frame of lag. The loop paces it by its steps.
    if (window && softwareRenderer) SDL_RenderSetVSync(renderer, 0);
    vsync = known && window && (info.flags & SDL_RENDERER_PRESENTVSYNC) && !softwareRenderer;
}

SdlRenderer::~SdlRenderer() {
    reader.reset();  // what it has not read yet it never will
    if (upload_.tex) SDL_DestroyTexture(upload_.tex);
    for (auto& [k, t] : textures)
        for (Cell& c : t.cells) destroyCell(c);
    for (auto& [k, l] : layers)
        if (l.tex) SDL_DestroyTexture(l.tex);
    textTextures.clear();  // before their renderer
    fonts.clear();         // before SDL_ttf stops
    SDL_DestroyRenderer(renderer);
    if (surface) SDL_FreeSurface(surface);
}

void SdlRenderer::warnOnce(const std::string& msg) {
    if (reported.insert(msg).second && log_) log_(msg);
}

std::string SdlRenderer::assetPath(const std::string& rel) const {
    return (std::filesystem::path(assetsDir_) / rel).string();
}

// The asset tool stores pictures as WebP under the name the game asks for with its
// extension changed ("X.png" is "X.webp"); a file of the asked name serves when there
// is no WebP one.
std::string SdlRenderer::imageFile(const std::string& path) const {
    const auto dot = path.rfind('.');
    if (dot != std::string::npos) {
        std::error_code ec;
        // A sheet stored by rows is found by its colour file.
        for (const char* kind : {".webp", kColourOnly}) {
            std::string webp = assetPath(path.substr(0, dot) + kind);
            if (std::filesystem::is_regular_file(webp, ec)) return webp;
        }
    }
    return assetPath(path);
}

// Letterbox: one scale on both axes, as large as fits, centred.
void SdlRenderer::chooseViewport() {
    if (!window) return;
    int ww = 0, wh = 0;
    SDL_GetRendererOutputSize(renderer, &ww, &wh);
    const double cw = contentW_, ch = contentH_;
    renderScale = std::min(ww / cw, wh / ch);
    const int vw = static_cast<int>(std::lround(cw * renderScale)),
              vh = static_cast<int>(std::lround(ch * renderScale));
    viewport = {(ww - vw) / 2, (wh - vh) / 2, vw, vh};
}

void SdlRenderer::toContent(double px, double py, double& x, double& y) const {
    const double s = renderScale > 0 ? renderScale : 1;
    x = (px - viewport.x) / s;
    y = (py - viewport.y) / s;
}

// A picture's size in content units, from the first file of it there is: a page holds
// the files of one scale only, and may be drawn at another after a turn or a resize.
std::pair<double, double> SdlRenderer::imageSize(const std::string& path) {
    auto it = sizes.find(path);
    if (it != sizes.end()) return it->second;
    std::pair<double, double> s{0, 0};
    for (int v : variantOrder(1)) {
        // PNG and WebP name their size in their first bytes: no need to decode for that.
        const std::string file = imageFile(variantPath(path, v));
        unsigned char head[30] = {};
        FILE* f = std::fopen(file.c_str(), "rb");
        if (!f) continue;
        const size_t got = std::fread(head, 1, sizeof head, f);
        std::fclose(f);
        static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
        s = webpSize(head, got);
        if (got >= 24 && std::memcmp(head, kSignature, 8) == 0 && std::memcmp(head + 12, "IHDR", 4) == 0) {
            auto be = [&](int at) {
                return static_cast<double>((static_cast<unsigned>(head[at]) << 24) | (head[at + 1] << 16) |
                                           (head[at + 2] << 8) | head[at + 3]);
            };
            s = {be(16), be(20)};
        }
        if (s.first <= 0 || s.second <= 0) {
            s = {0, 0};
            if (SDL_Surface* surf = IMG_Load(file.c_str())) {
                s = {static_cast<double>(surf->w), static_cast<double>(surf->h)};
                SDL_FreeSurface(surf);
            }
        }
        if (s.first > 0 && s.second > 0) {
            s = {s.first / v, s.second / v};
            break;
        }
    }
    if (s.first <= 0 || s.second <= 0) {
        s = {0, 0};
        if (assetsArriving()) return s;  // not here yet: asked again later
        warnOnce("missing image: " + path + " (no readable file of it in " + assetsDir_ + ")");
    }
    sizes[path] = s;
    return s;
}

TTF_Font* SdlRenderer::font(const std::string& name, int px) {
    px = std::max(1, px);
    auto key = std::make_pair(name, px);
    auto it = fonts.find(key);
    if (it != fonts.end()) return it->second.get();
    FontPtr f;
    if (libs_.ttf) {
        const std::string file = assetPath("fonts/" + name + ".ttf");
        f.reset(TTF_OpenFont(file.c_str(), px));
        if (!f && name != "default") {
            std::error_code ec;
            warnOnce((std::filesystem::exists(file, ec)
                          ? "font fonts/" + name + ".ttf is corrupt or of an unsupported kind (" +
                                std::string(TTF_GetError()) + ")"
                          : "missing font: fonts/" + name + ".ttf") +
                     ", using the default font");
            f.reset(TTF_OpenFont(assetPath("fonts/default.ttf").c_str(), px));
        }
        if (!f && assetsArriving()) return nullptr;  // not here yet: asked again later
        if (!f) warnOnce("missing font: fonts/default.ttf (" + std::string(TTF_GetError()) + ")");
    }
    return fonts.emplace(key, std::move(f)).first->second.get();
}

std::pair<double, double> SdlRenderer::measureText(const std::string& name, double size, const std::string& text) {
    TTF_Font* f = font(name, static_cast<int>(std::lround(size)));
    if (!f) return {size * 0.6 * text.size(), size};  // a guess keeps layout sane without fonts
    int w = 0, h = 0;
    if (text.empty()) {
        h = TTF_FontHeight(f);
    } else {
        TTF_SizeUTF8(f, text.c_str(), &w, &h);
    }
    return {static_cast<double>(w), static_cast<double>(h)};
}

// ---- Pictures ----

// What a file holds, read and split into cells off the main thread: no renderer calls.
struct SdlRenderer::Decoded {
    int w = 0, h = 0, variant = 1;
    bool opaque = false;
    std::string file;
    std::string problem;  // a file of it that is there and does not decode, and why
    struct Part {
        ImageCell info;
        SDL_Surface* pixels = nullptr;  // the visible part, unless scaled already
        Scaled scaled;                  // scaled to the size it is drawn at, when known
    };
    std::vector<Part> cells;
    void clear() {
        for (Part& c : cells) {
            if (c.pixels) SDL_FreeSurface(c.pixels);
            if (c.scaled.pixels) SDL_FreeSurface(c.scaled.pixels);
        }
        cells.clear();
    }
    ~Decoded() { clear(); }
};

namespace {

// The part at w by h pixels in a surface over store (copied when it is that size already,
// else scaled linearly, by our scaling or SDL's); null when that fails.
SDL_Surface* scaledOver(SDL_Surface* part, Uint32* store, int w, int h, bool ownScaling) {
    SDL_Surface* into = SDL_CreateRGBSurfaceWithFormatFrom(store, w, h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!into) return nullptr;
    SDL_SetSurfaceBlendMode(part, SDL_BLENDMODE_NONE);
    const bool ok = w == part->w && h == part->h ? SDL_BlitSurface(part, nullptr, into, nullptr) == 0
                    : ownScaling                 ? stretchInto(part, into)
                                                 : SDL_SoftStretchLinear(part, nullptr, into, nullptr) == 0;
    if (ok) return into;
    SDL_FreeSurface(into);
    return nullptr;
}

// The size a sheet's frame is drawn at, in device pixels (as the drawing computes it), when
// known ahead: its parts are then scaled to it as they are read, and only that is kept.
struct Fit {
    float w = 0, h = 0;
};

// The part of a cell of fw by fh pixels in box, scaled as a drawing of the whole cell at
// fit's size scales it (the same sums, so the same size and pixels).
bool fitPart(const Fit& fit, SDL_Surface* part, const SDL_Rect& box, int fw, int fh, SdlRenderer::Scaled& s);

// The best variant of path there is for want pixels per unit, read whole and split into
// cells of cw by ch pixels of the file made for one unit (0: the whole image). Each cell
// keeps its visible part only: a sheet's see-through margins take no memory.
// The visible parts of the cells of fw by fh pixels in s, row by row, after those in d.
void addCells(SDL_Surface* s, int fw, int fh, SdlRenderer::Decoded& d, const Fit* fit) {
    const int cols = fw > 0 ? s->w / fw : 0;
    std::vector<ImageCell> found = findCells(s, fw, fh);
    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
    for (size_t i = 0; i < found.size(); ++i) {
        const ImageCell& c = found[i];
        SDL_Surface* part = nullptr;
        if (c.box.w > 0) {
            part = SDL_CreateRGBSurfaceWithFormat(0, c.box.w, c.box.h, 32, SDL_PIXELFORMAT_ARGB8888);
            SDL_Rect src{static_cast<int>(i % cols) * fw + c.box.x, static_cast<int>(i / cols) * fh + c.box.y, c.box.w,
                         c.box.h};
            if (part) SDL_BlitSurface(s, &src, part, nullptr);
        }
        SdlRenderer::Decoded::Part p{c, part, {}};
        if (part && fit && fitPart(*fit, part, c.box, fw, fh, p.scaled)) {
            SDL_FreeSurface(part);
            p.pixels = nullptr;
        }
        d.cells.push_back(std::move(p));
    }
}

bool storedByRows(const std::string& file) {
    const std::size_t n = std::strlen(kColourOnly);
    return file.size() > n && file.compare(file.size() - n, n, kColourOnly) == 0;
}

// The alpha of a row of frames, w by h, from its grey PNG; the reason when it cannot be read.
std::string readAlpha(const std::string& colourFile, int row, int w, int h, Pixels& grey) {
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
bool readSheetByRows(const std::string& file, int fw, int fh, SdlRenderer::Decoded& d, const Fit* fit) {
    const bool byRows = storedByRows(file);
    if (fw <= 0 || fh <= 0) return false;
#ifndef RK_WEBP_ROWS
    if (!byRows) return false;
#endif
    auto fail = [&d, byRows](const std::string& why) {
        d.clear();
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
    const int span = fw;
#else
    // No decoder of our own here: the colour is read whole.
    Pixels whole = loadPixels(file);
    if (!whole) return fail(file + " is corrupt or of an unsupported kind (" + IMG_GetError() + ")");
    w = whole->w;
    h = whole->h;
    const int span = w;
#endif
    const int rows = h / fh;
    if (rows < 1 || w % fw != 0 || h % fh != 0)
        return byRows && fail(file + " is " + std::to_string(w) + "x" + std::to_string(h) + ", not a sheet of " +
                              std::to_string(fw) + "x" + std::to_string(fh) + " frames");
    if (!byRows && rows < 2) return false;
    bool opaque = true;
    for (int row = 0; row < rows; ++row) {
        const int y0 = row * fh;
        Pixels grey(nullptr, SDL_FreeSurface);
        if (byRows)
            if (std::string why = readAlpha(file, row, w, fh, grey); !why.empty()) return fail(why);
        for (int x0 = 0; x0 < w; x0 += span) {
#ifdef RK_WEBP_ROWS
            // Two pixels more on each side (the crop's corner even), so that the colours at
            // the frame's edges come out as in the whole picture.
            const int top = std::max(0, y0 - 2) & ~1, bottom = std::min(h, y0 + fh + 2);
            const int left = std::max(0, x0 - 2) & ~1, right = std::min(w, x0 + fw + 2);
            Pixels strip(SDL_CreateRGBSurfaceWithFormat(0, right - left, bottom - top, 32, SDL_PIXELFORMAT_ARGB8888),
                         SDL_FreeSurface);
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
            Pixels frames(SDL_CreateRGBSurfaceWithFormatFrom(at, span, fh, 32, pitch, SDL_PIXELFORMAT_ARGB8888),
                          SDL_FreeSurface);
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

std::shared_ptr<SdlRenderer::Decoded> decodePicture(const std::function<std::string(const std::string&)>& where,
                                                    const std::string& path, int want, double cw, double ch,
                                                    std::optional<Fit> fit = std::nullopt) {
    auto d = std::make_shared<SdlRenderer::Decoded>();
    for (int v : variantOrder(want)) {
        const std::string file = where(variantPath(path, v));
        if (storedByRows(file) && (cw <= 0 || ch <= 0)) {
            if (d->problem.empty()) d->problem = file + " is a sheet of frames, asked for as a picture";
            continue;
        }
        if (readSheetByRows(file, static_cast<int>(std::lround(cw * v)), static_cast<int>(std::lround(ch * v)), *d,
                            fit ? &*fit : nullptr)) {
            d->variant = v;
            break;
        }
        if (storedByRows(file)) continue;  // its reason is in problem
        Pixels surf = loadPixels(file);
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

// Software: once scaled, a sheet's frames and every big picture keep only the scaled copy.
// A part needed again (another size, a turned copy) is read again, once, and kept then; a
// picture already drawn at changing sizes (the puck, shrinking in again after each goal)
// keeps it from the start.
constexpr int kBigPart = 512 * 1024;
bool partGoesOnceScaled(const SdlRenderer::Tex& t, const SdlRenderer::Cell& c) {
    if (t.reread || !c.pixels || c.resized) return false;
    return t.cells.size() > 1 || c.pixels->w * c.pixels->h * 4 >= kBigPart;
}

std::string pictureKey(const std::string& path, int want, double cw, double ch) {
    return path + "#" + std::to_string(want) + "#" + std::to_string(cw) + "x" + std::to_string(ch);
}

// Whether the tiles of a scaled picture are see-through, opaque or neither: copies
// leave out the first and do not blend the second.
constexpr int kTile = 16;
std::vector<SdlRenderer::Scaled::Run> findRuns(SDL_Surface* s) {
    std::vector<SdlRenderer::Scaled::Run> runs;
    for (int ty = 0; ty < s->h; ty += kTile) {
        const int th = std::min(kTile, s->h - ty);
        SdlRenderer::Scaled::Run run{{0, ty, 0, th}, 0, false};
        auto flush = [&] {
            if (run.r.w > 0) runs.push_back(run);
            run.r.w = 0;
            run.maxAlpha = 0;
        };
        for (int tx = 0; tx < s->w; tx += kTile) {
            const int tw = std::min(kTile, s->w - tx);
            Uint8 hi = 0, lo = 255;
            for (int y = ty; y < ty + th; ++y) {
                const Uint32* row =
                    reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
                for (int x = tx; x < tx + tw; ++x) {
                    const Uint8 a = static_cast<Uint8>(row[x] >> 24);
                    hi = std::max(hi, a);
                    lo = std::min(lo, a);
                }
            }
            if (hi == 0) {
                flush();
                continue;
            }
            const bool opaque = lo == 255;
            if (run.r.w > 0 && run.opaque != opaque) flush();
            if (run.r.w == 0) {
                run.r.x = tx;
                run.opaque = opaque;
            }
            run.r.w = tx + tw - run.r.x;
            run.maxAlpha = std::max(run.maxAlpha, hi);
        }
        flush();
    }
    return runs;
}

bool fitPart(const Fit& fit, SDL_Surface* part, const SDL_Rect& box, int fw, int fh, SdlRenderer::Scaled& s) {
    // drawCell's sums: the whole cell's drawn size over its pixels, the part's size from it.
    const double kx = fit.w / fw, ky = fit.h / fh;
    const int w = static_cast<int>(static_cast<float>(box.w * kx)),
              h = static_cast<int>(static_cast<float>(box.h * ky));
    if (w <= 0 || h <= 0) return false;
    std::unique_ptr<Uint32[]> store(new (std::nothrow) Uint32[static_cast<std::size_t>(w) * h]);
    if (!store) return false;
    // SDL's own scaling here: ours gives its pixels, but is checked on the main thread.
    SDL_Surface* into = scaledOver(part, store.get(), w, h, false);
    if (!into) return false;
    s.runs = findRuns(into);
    s.pixels = into;
    s.store = std::move(store);
    s.capacity = static_cast<std::size_t>(w) * h;
    s.w = w;
    s.h = h;
    return true;
}

// A browser build without threads reads each picture when it is first drawn.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool kReaderThread = false;
#else
constexpr bool kReaderThread = true;
#endif

#ifdef __EMSCRIPTEN__
// The page's decoder (web/pictures.js): the browser decodes a sheet stored by rows in a
// worker, and its frames' visible parts come back one by one.
EM_JS(int, jsReadSheet, (const char* file, int fw, int fh, int cols, int rows, int byRows),
      { return Module.rkReadSheet ? Module.rkReadSheet(UTF8ToString(file), fw, fh, cols, rows, byRows) : 0; });
EM_JS(int, jsSheetFrame, (int* out), { return Module.rkSheetFrame ? Module.rkSheetFrame(out) : 0; });
EM_JS(void, jsSheetRows, (void* to, int y, int rows), { Module.rkSheetRows(to, y, rows); });
EM_JS(void, jsSheetDone, (), { Module.rkSheetDone(); });
EM_JS(void, jsDropSheet, (int id), {
    if (Module.rkDropSheet) Module.rkDropSheet(id);
});
#endif

}  // namespace

// The page: a picture asked for ahead is decoded by the browser off the main thread
// (web/pictures.js), and its cells are made textures one each drawn frame. A goal sheet
// (stored by rows) draws the frames that are in and leaves out the rest, so no frame waits
// for it; a picture drawn before any of it came is read on the spot, as before. False when
// the page cannot (the picture is then read when first drawn).
bool SdlRenderer::readInPage(const std::string& key, const std::string& path, double frameW, double frameH, int want) {
#ifdef __EMSCRIPTEN__
    if (softwareRenderer) return false;
    for (int v : variantOrder(want)) {
        const std::string file = imageFile(variantPath(path, v));
        const bool byRows = storedByRows(file);
        if (byRows && (frameW <= 0 || frameH <= 0)) return false;
        unsigned char head[30] = {};
        FILE* f = std::fopen(file.c_str(), "rb");
        if (!f) continue;
        const size_t got = std::fread(head, 1, sizeof head, f);
        std::fclose(f);
        const auto [w, h] = webpSize(head, got);
        if (w <= 0 || h <= 0) return false;  // not WebP: read by SDL_image
        const int fw = frameW > 0 ? static_cast<int>(std::lround(frameW * v)) : static_cast<int>(w);
        const int fh = frameH > 0 ? static_cast<int>(std::lround(frameH * v)) : static_cast<int>(h);
        const int cols = fw > 0 ? static_cast<int>(w) / fw : 0, rows = fh > 0 ? static_cast<int>(h) / fh : 0;
        if (cols < 1 || rows < 1 || cols * fw != w || rows * fh != h) return false;  // the renderer names it
        const int id = jsReadSheet(file.c_str(), fw, fh, cols, rows, byRows ? 1 : 0);
        if (id <= 0) return false;
        Tex t;
        t.w = static_cast<int>(w);
        t.h = static_cast<int>(h);
        t.variant = v;
        t.file = file;
        t.path = path;
        t.frameW = frameW;
        t.frameH = frameH;
        t.cw = fw;
        t.ch = fh;
        t.preloaded = sweeps;
        t.pageRead = id;
        t.arriving = cols * rows;
        t.cells.resize(static_cast<std::size_t>(cols) * rows);
        textures[key] = std::move(t);
        return true;
    }
#else
    (void)key, (void)path, (void)frameW, (void)frameH, (void)want;
#endif
    return false;
}

// The cells of pictures the page decodes, made textures a strip of rows (a quarter of a
// megabyte) at a time while the frame has time, so that no drawn frame waits on an upload
// (a goal frame is up to 4 MB); a cell is drawn once all of it is in.
void SdlRenderer::takeArrivedFrames() {
#ifdef __EMSCRIPTEN__
    // Strips while the frame has time for them (one at least): a slow phone takes a strip a
    // frame, a fast one many.
    constexpr double kBudgetMs = 4;
    const double start = emscripten_get_now();
    while (takeArrivedStrip() && emscripten_get_now() - start < kBudgetMs) {
    }
#endif
}

bool SdlRenderer::takeArrivedStrip() {
#ifdef __EMSCRIPTEN__
    constexpr std::size_t kUploadBytes = 256u << 10;
    int got[7] = {};
    if (!jsSheetFrame(got)) return false;
    Tex* t = nullptr;
    std::string key;
    for (auto& [k, tex] : textures)
        if (tex.pageRead == got[0] && tex.arriving > 0) {
            t = &tex;
            key = k;
        }
    if (got[1] < 0) {  // the browser could not: read it here when first drawn
        if (upload_.tex) SDL_DestroyTexture(upload_.tex);
        upload_ = {};
        if (t) {
            for (Cell& c : t->cells) destroyCell(c);
            textures.erase(key);
        }
        return true;
    }
    const SDL_Rect box{got[2], got[3], got[4], got[5]};
    auto done = [&] {
        jsSheetDone();
        if (upload_.tex) SDL_DestroyTexture(upload_.tex);
        upload_ = {};
        if (t && --t->arriving == 0) t->pageRead = 0;
    };
    if (!t || got[1] >= static_cast<int>(t->cells.size()) || box.w <= 0 || box.h <= 0) {
        if (t && got[1] < static_cast<int>(t->cells.size())) t->cells[got[1]].info.sameTurned = 1;  // nothing to turn
        done();
        return true;
    }
    t->opaque = got[6] != 0;
    if (upload_.id != got[0] || upload_.index != got[1]) {
        if (upload_.tex) SDL_DestroyTexture(upload_.tex);
        // RGBA bytes, as the browser gives them.
        upload_ = {got[0], got[1], 0,
                   SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, box.w, box.h)};
    }
    const int rows =
        std::clamp(static_cast<int>(kUploadBytes / (static_cast<std::size_t>(box.w) * 4)), 1, box.h - upload_.y);
    strip_.resize(static_cast<std::size_t>(box.w) * rows * 4);
    const SDL_Rect part{0, upload_.y, box.w, rows};
    jsSheetRows(strip_.data(), upload_.y, rows);
    if (!upload_.tex || SDL_UpdateTexture(upload_.tex, &part, strip_.data(), box.w * 4) != 0) {
        // No room for it: the picture is read here when first drawn.
        done();
        for (Cell& cell : t->cells) destroyCell(cell);
        textures.erase(key);
        jsDropSheet(got[0]);
        return true;
    }
    upload_.y += rows;
    if (upload_.y < box.h) return true;
    Cell& c = t->cells[got[1]];
    c.tex = upload_.tex;
    SDL_SetTextureScaleMode(c.tex, SDL_ScaleModeLinear);
    c.info.box = box;
    upload_.tex = nullptr;
    done();
    return true;
#else
    return false;
#endif
}

// The page's pictures on their way, but for the goal sheets: those draw what is in.
int SdlRenderer::picturesArriving() const {
    int n = 0;
    for (const auto& [key, t] : textures) n += t.pageRead > 0 && t.arriving > 0 && !storedByRows(t.file);
    return n;
}

void SdlRenderer::preload(const std::string& path, double frameW, double frameH, double scaleX, double scaleY) {
    if (!renderer || (!readAhead_ && !drawnOnce)) return;
    const int want = renderScale >= 3 ? 4 : (renderScale >= 1.5 ? 2 : 1);
    const std::string key = pictureKey(path, want, frameW, frameH);
    if (auto it = textures.find(key); it != textures.end()) {
        it->second.preloaded = sweeps;
        return;
    }
    // No thread to read on: the page's decoder takes a big sheet, the rest is read when first drawn.
    if (!kReaderThread) {
        readInPage(key, path, frameW, frameH, want);
        return;
    }
    if (pending.count(key)) return;
    auto where = [this](const std::string& rel) { return imageFile(rel); };
    // Software: a sheet's frames drawn at a scale known ahead are scaled to it here, off the
    // main thread, as drawing them would (the part then goes, as it would once drawn).
    std::optional<Fit> fit;
    if (softwareRenderer && frameW > 0 && frameH > 0 && scaleX > 0 && scaleY > 0)
        fit = Fit{static_cast<float>(frameW * (renderScale * scaleX)),
                  static_cast<float>(frameH * (renderScale * scaleY))};
    std::packaged_task<std::shared_ptr<Decoded>()> task(
        [where, path, want, frameW, frameH, fit] { return decodePicture(where, path, want, frameW, frameH, fit); });
    pending[key] = task.get_future().share();
    if (!reader) {
        reader = std::make_unique<Reader>();
        // An SDL thread: what SDL keeps for each thread (its error text) goes when it ends.
        reader->thread = SDL_CreateThread(
            [](void* r) {
                static_cast<Reader*>(r)->run();
                return 0;
            },
            "picture reader", reader.get());
    }
    if (!reader->thread) {
        task();  // no thread to be had: read it now
        return;
    }
    {
        std::lock_guard<std::mutex> lock(reader->m);
        reader->queue.emplace_back(key, std::move(task));
    }
    reader->cv.notify_one();
}

void SdlRenderer::Reader::run() {
    for (;;) {
        std::packaged_task<std::shared_ptr<Decoded>()> task;
        {
            std::unique_lock<std::mutex> lock(m);
            cv.wait(lock, [this] { return stop || !queue.empty(); });
            if (stop) return;
            task = std::move(queue.front().second);
            queue.pop_front();
        }
        task();
    }
}

std::optional<std::packaged_task<std::shared_ptr<SdlRenderer::Decoded>()>> SdlRenderer::Reader::take(
    const std::string& key) {
    std::lock_guard<std::mutex> lock(m);
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (it->first != key) continue;
        auto task = std::move(it->second);
        queue.erase(it);
        return task;
    }
    return std::nullopt;
}

SdlRenderer::Reader::~Reader() {
    {
        std::lock_guard<std::mutex> lock(m);
        stop = true;
        queue.clear();
    }
    cv.notify_one();
    if (thread) SDL_WaitThread(thread, nullptr);
}

namespace {
// The cell's part put back in its cell, so that it turns about the whole cell's centre.
Pixels wholeCell(SDL_Surface* part, const SDL_Rect& box, int cw, int ch) {
    Pixels whole(SDL_CreateRGBSurfaceWithFormat(0, cw, ch, 32, SDL_PIXELFORMAT_ARGB8888), SDL_FreeSurface);
    if (!whole) return whole;
    SDL_FillRect(whole.get(), nullptr, 0);
    SDL_Rect at = box;
    SDL_SetSurfaceBlendMode(part, SDL_BLENDMODE_NONE);
    SDL_BlitSurface(part, nullptr, whole.get(), &at);
    return whole;
}

// Whether a cell looks the same turned (1) or not (0), judged on a thread of its own over
// a copy of the whole cell; no answer to wait for when there is nothing to judge.
std::shared_future<int> judgeOnThread(const SdlRenderer::Cell& c, int cw, int ch) {
    auto whole = std::make_shared<Pixels>(wholeCell(c.pixels, c.info.box, cw, ch));
    if (!*whole) return {};
    return std::async(std::launch::async,
                      [whole] {
                          return looksSameTurned(whole->get(), SDL_Rect{0, 0, (*whole)->w, (*whole)->h}) ? 1 : 0;
                      })
        .share();
}

}  // namespace

// A round picture (one square cell) may be drawn turned: whether it looks the same turned
// takes about a frame's time to judge, so a thread of its own judges it when it is read.
void SdlRenderer::judgeAhead(Tex& t) {
    if (!kReaderThread || !reader || !softwareRenderer || t.cells.size() != 1 ||
        std::abs(t.cw - t.ch) > std::max(t.cw, t.ch) / 50)
        return;
    const Cell& c = t.cells[0];
    if (c.info.sameTurned >= 0 || !c.pixels) return;
    t.turnedAhead = judgeOnThread(c, t.cw, t.ch);
}

// Whether the cell looks the same turned: judged ahead, or here.
void SdlRenderer::judgeLater(Tex& t, Cell& c) {
    if (!kReaderThread || c.judging.valid() || (t.turnedAhead.valid() && t.cells.size() == 1) || !c.pixels) return;
    c.judging = judgeOnThread(c, t.cw, t.ch);
}

void SdlRenderer::judgeTurned(Tex& t, Cell& c) {
    if (c.judging.valid()) {
        c.info.sameTurned = c.judging.get();
        c.judging = {};
        return;
    }
    if (t.turnedAhead.valid() && t.cells.size() == 1) {
        c.info.sameTurned = t.turnedAhead.get();
        t.turnedAhead = {};
        return;
    }
    if (!restorePixels(t, c)) return;
    Pixels whole = wholeCell(c.pixels, c.info.box, t.cw, t.ch);
    c.info.sameTurned = whole && looksSameTurned(whole.get(), SDL_Rect{0, 0, t.cw, t.ch}) ? 1 : 0;
}

SdlRenderer::Tex* SdlRenderer::texture(const std::string& path, double frameW, double frameH) {
    // The @2x file from 1.5 pixels per unit, the @4x file from 3.
    const int want = renderScale >= 3 ? 4 : (renderScale >= 1.5 ? 2 : 1);
    const std::string key = pictureKey(path, want, frameW, frameH);
    auto it = textures.find(key);
#ifdef __EMSCRIPTEN__
    // Asked for ahead and none of it in yet: read here, unless it is a sheet stored by rows
    // (a goal burst), which draws the frames that are in.
    if (it != textures.end() && it->second.pageRead > 0 &&
        it->second.arriving == static_cast<int>(it->second.cells.size()) && !storedByRows(it->second.file)) {
        jsDropSheet(it->second.pageRead);
        textures.erase(it);
        it = textures.end();
    }
#endif
    if (it != textures.end()) return it->second.cells.empty() ? nullptr : &it->second;
    std::shared_ptr<Decoded> d;
    bool preloaded = false;
    if (auto p = pending.find(key); p != pending.end()) {
        // Needed now: read it here unless the reader has begun it.
        if (auto task = reader ? reader->take(key) : std::nullopt) (*task)();
        d = p->second.get();
        pending.erase(p);
        preloaded = true;
    } else {
        d = decodePicture([this](const std::string& rel) { return imageFile(rel); }, path, want, frameW, frameH);
#ifdef __EMSCRIPTEN__
        EM_ASM({
            if (Module.rkPictures) Module.rkPictures.onSpot++;
        });
#endif
    }
    Tex t;
    t.w = d->w;
    t.h = d->h;
    t.variant = d->variant;
    t.opaque = d->opaque;
    t.file = d->file;
    t.path = path;
    t.frameW = frameW;
    t.frameH = frameH;
    t.cw = frameW > 0 ? static_cast<int>(std::lround(frameW * d->variant)) : d->w;
    t.ch = frameH > 0 ? static_cast<int>(std::lround(frameH * d->variant)) : d->h;
    if (preloaded) t.preloaded = sweeps;
    for (Decoded::Part& part : d->cells) {
        Cell c;
        c.info = part.info;
        c.pixels = std::exchange(part.pixels, nullptr);
        c.scaled = std::move(part.scaled);
        part.scaled = {};
        t.cells.push_back(std::move(c));
    }
    d->cells.clear();
    if (t.cells.empty() && assetsArriving()) return nullptr;  // not here yet: asked again later
    // Named by the file that was read, or that was there and could not be.
    if (!d->problem.empty())
        warnOnce("image " + d->problem + (t.cells.empty() ? "" : "; drawn from " + t.file));
    else if (t.cells.empty())
        warnOnce("missing image: " + path + " (no file of it in " + assetsDir_ + ")");
    Tex& stored = textures[key] = std::move(t);
    judgeAhead(stored);
    return stored.cells.empty() ? nullptr : &stored;
}

void SdlRenderer::sweep(const std::set<std::string>& shown, const std::set<std::uint64_t>& liveLayers) {
    for (auto it = textures.begin(); it != textures.end();) {
        const std::string path = it->first.substr(0, it->first.find('#'));
        if (shown.count(path) || it->second.preloaded == sweeps) {
            ++it;
            continue;
        }
#ifdef __EMSCRIPTEN__
        if (it->second.pageRead > 0) jsDropSheet(it->second.pageRead);
#endif
        for (Cell& c : it->second.cells) destroyCell(c);
        it = textures.erase(it);
    }
    for (auto it = layers.begin(); it != layers.end();) {
        if (liveLayers.count(it->first)) {
            ++it;
            continue;
        }
        if (it->second.tex) SDL_DestroyTexture(it->second.tex);
        it = layers.erase(it);
    }
    ++sweeps;
#ifdef __GLIBC__
    malloc_trim(0);  // what the removed scene alone used goes back to the system
#endif
}

bool SdlRenderer::readAgain(const std::string& path) const {
    for (const auto& [key, t] : textures)
        if (t.path == path && t.reread) return true;
    return false;
}

bool SdlRenderer::holdsPicture(const std::string& path) const {
    for (const auto& [key, t] : textures)
        if (t.path == path) return true;
    return false;
}

void SdlRenderer::forget(std::uint64_t key) {
    textTextures.erase(key);
    if (auto l = layers.find(key); l != layers.end()) {
        if (l->second.tex) SDL_DestroyTexture(l->second.tex);
        layers.erase(l);
    }
}

void SdlRenderer::beginFrame() {
    takeArrivedFrames();
    drawnOnce = true;
    drawnAny = false;
    chooseViewport();
    // The clear waits for the first drawing: an opaque layer over the whole output makes
    // it needless, and it costs a full frame's writing.
    clearPending = true;
    SDL_RenderSetViewport(renderer, &viewport);
    originX = viewport.x;
    originY = viewport.y;
    SDL_Rect clip{0, 0, viewport.w, viewport.h};
    SDL_RenderSetClipRect(renderer, &clip);
}

void SdlRenderer::clearOnce() {
    if (!clearPending || inLayer) return;
    clearPending = false;
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderSetViewport(renderer, nullptr);
    SDL_RenderClear(renderer);
    SDL_RenderSetViewport(renderer, &viewport);
    SDL_Rect clip{0, 0, viewport.w, viewport.h};
    SDL_RenderSetClipRect(renderer, &clip);
}

void SdlRenderer::endFrame() {
    clearOnce();
    SDL_RenderSetClipRect(renderer, nullptr);
    if (window) SDL_RenderPresent(renderer);
    // SDL rescales finger events into the viewport set when they arrive, while input
    // maps them over the whole output: between frames, leave the whole output set.
    SDL_RenderSetViewport(renderer, nullptr);
}

// Only an opaque layer at the bottom of the frame draws exactly what the group would:
// anything else is drawn directly.
LayerUse SdlRenderer::beginLayer(std::uint64_t key, std::uint64_t state) {
    if (inLayer || drawnAny) return LayerUse::Unavailable;
    // The picture depends on the content area's pixel size too.
    for (int v : {viewport.w, viewport.h}) state = (state ^ static_cast<std::uint64_t>(v)) * 1099511628211ull;
    Layer& l = layers[key];
    if (!l.tex || l.w != viewport.w || l.h != viewport.h) {
        if (l.tex) SDL_DestroyTexture(l.tex);
        l.tex = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, viewport.w, viewport.h);
        l.w = viewport.w;
        l.h = viewport.h;
        l.state = ~state;
        if (!l.tex) {
            layers.erase(key);
            return LayerUse::Unavailable;
        }
        SDL_SetTextureBlendMode(l.tex, SDL_BLENDMODE_NONE);
    }
    if (l.state == state) {
        endLayer(key);
        return LayerUse::Current;
    }
    l.state = state;
    ++l.draws;
    drawInto(l.tex);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_Rect clip{0, 0, l.w, l.h};
    SDL_RenderSetClipRect(renderer, &clip);
    originX = originY = 0;
    inLayer = true;
    return LayerUse::Redraw;
}

// Back to the screen, if drawing went into the layer, and the layer copied onto it.
void SdlRenderer::endLayer(std::uint64_t key) {
    Layer& l = layers[key];
    if (inLayer) {
        inLayer = false;
        backToScreen();
    }
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer, &ow, &oh);
    if (viewport.x == 0 && viewport.y == 0 && viewport.w == ow && viewport.h == oh)
        clearPending = false;  // the layer covers every pixel
    else
        clearOnce();
    const SDL_Rect whole{0, 0, l.w, l.h};
    SDL_RenderCopy(renderer, l.tex, nullptr, &whole);
    drawnAny = true;
}

void SdlRenderer::fillRect(const FRect& r, Rgba c) {
    clearOnce();
    drawnAny = true;
    SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a);
    const SDL_FRect rect{r.x, r.y, r.w, r.h};
    SDL_RenderFillRectF(renderer, &rect);
}

void SdlRenderer::fillQuad(const FPoint (&corners)[4], Rgba c) {
    clearOnce();
    drawnAny = true;
    SDL_Vertex v[4];
    for (int i = 0; i < 4; ++i) {
        v[i].position = {corners[i].x, corners[i].y};
        v[i].color = {c.r, c.g, c.b, c.a};
        v[i].tex_coord = {0, 0};
    }
    const int idx[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(renderer, nullptr, v, 4, idx, 6);
}

// A picture that cannot be loaded shows as a half-clear magenta box.
void SdlRenderer::drawPicture(Tex* tex, int index, const Placement& p, std::uint8_t alpha) {
    clearOnce();
    drawnAny = true;
    const SDL_FRect dst{p.dst.x, p.dst.y, p.dst.w, p.dst.h};
    if (!tex) {
        SDL_SetRenderDrawColor(renderer, 255, 0, 255, alpha / 2);
        SDL_RenderFillRectF(renderer, &dst);
        return;
    }
    drawCell(*tex, index, dst, p.angle, SDL_FPoint{p.pivot.x, p.pivot.y}, p.similar, p.body, alpha);
}

void SdlRenderer::drawImage(const std::string& path, const Placement& p, std::uint8_t alpha) {
    drawPicture(texture(path), 0, p, alpha);
}

void SdlRenderer::drawFrame(const std::string& path, double frameW, double frameH, int frame, const Placement& p,
                            std::uint8_t alpha) {
    drawPicture(texture(path, frameW, frameH), frame, p, alpha);
}

void SdlRenderer::drawText(std::uint64_t key, unsigned version, const std::string& fontName, int px,
                           const std::string& text, Rgba color, const Placement& p, std::uint8_t alpha) {
    clearOnce();
    drawnAny = true;
    auto& tt = textTextures[key];
    if (!tt.tex || tt.version != version || tt.px != px) {
        tt.tex.reset();
        if (TTF_Font* f = font(fontName, px)) {
            SDL_Color c{color.r, color.g, color.b, 255};
            if (SDL_Surface* s = TTF_RenderUTF8_Blended(f, text.c_str(), c)) {
                tt.tex.reset(SDL_CreateTextureFromSurface(renderer, s));
                SDL_FreeSurface(s);
                if (tt.tex) SDL_SetTextureBlendMode(tt.tex.get(), SDL_BLENDMODE_BLEND);
            }
        }
        tt.version = version;
        tt.px = px;
    }
    if (!tt.tex) return;
    SDL_SetTextureAlphaMod(tt.tex.get(), static_cast<Uint8>(alpha * color.a / 255));
    const SDL_FRect dst{p.dst.x, p.dst.y, p.dst.w, p.dst.h};
    const SDL_FPoint pivot{p.pivot.x, p.pivot.y};
    copy(renderer, tt.tex.get(), nullptr, &dst, p.angle, &pivot);
}

// Draws one cell of a picture (the whole image or a sheet's frame) into dst, the place of
// the whole cell, turned by angle about pivot (relative to dst's corner). Only the cell's
// visible part is copied, and a cell that looks the same turned is copied straight,
// centred where the turn would take its centre. On the software renderer a straight copy
// goes through the part scaled once to its drawn size.
void SdlRenderer::drawCell(Tex& t, int index, SDL_FRect dst, double angle, SDL_FPoint pivot, bool similar, bool body,
                           Uint8 alpha) {
    if (index < 0 || index >= static_cast<int>(t.cells.size())) return;
    Cell& c = t.cells[index];
    if (c.info.box.w == 0) return;
    const double kx = dst.w / t.cw, ky = dst.h / t.ch;
    // A body's frame (the computer's animated mallet) is judged off this thread while it is
    // still drawn straight, before its part may go: judged when first turned, it would stop
    // the frame (and read its sheet again).
    if (softwareRenderer && std::fabs(angle) < 1e-6 && body && similar && c.info.sameTurned < 0) judgeLater(t, c);
    if (softwareRenderer && std::fabs(angle) >= 1e-6 && similar && std::fabs(kx - ky) <= 1e-6 * kx) {
        if (c.info.sameTurned < 0) judgeTurned(t, c);
        if (c.info.sameTurned == 1) {
            const double rad = angle * kPi / 180, cs = std::cos(rad), sn = std::sin(rad);
            const double px = dst.x + pivot.x, py = dst.y + pivot.y;
            const double ox = dst.w / 2.0 - pivot.x, oy = dst.h / 2.0 - pivot.y;
            dst.x = static_cast<float>(px + cs * ox - sn * oy - dst.w / 2.0);
            dst.y = static_cast<float>(py + sn * ox + cs * oy - dst.h / 2.0);
            angle = 0;
        }
    }
    const ImageCell& i = c.info;
    const SDL_FRect part{static_cast<float>(dst.x + i.box.x * kx), static_cast<float>(dst.y + i.box.y * ky),
                         static_cast<float>(i.box.w * kx), static_cast<float>(i.box.h * ky)};
    if (softwareRenderer && std::fabs(angle) < 1e-6) {
        drawScaled(t, c, part, alpha);
        return;
    }
    const SDL_FPoint partPivot{static_cast<float>(pivot.x - i.box.x * kx), static_cast<float>(pivot.y - i.box.y * ky)};
    const SDL_BlendMode blend = t.opaque && alpha == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
    if (softwareRenderer) {
        // Turned: SDL scales the part to the drawn size before it turns it; handed the part
        // at that size already, it only turns it.
        if (blend == SDL_BLENDMODE_BLEND && drawTurnedOwn(t, c, part, angle, partPivot, alpha)) return;
        if (!scalePart(t, c, static_cast<int>(part.w), static_cast<int>(part.h), false)) return;
        if (blend == SDL_BLENDMODE_BLEND && drawTurnedKept(c, part, angle, partPivot, alpha)) return;
        SDL_SetTextureAlphaMod(c.scaled.tex, alpha);
        SDL_SetTextureBlendMode(c.scaled.tex, blend);
        copy(renderer, c.scaled.tex, nullptr, &part, angle, &partPivot);
        return;
    }
    if (!c.tex) {
        if (!restorePixels(t, c)) return;
        c.tex = SDL_CreateTextureFromSurface(renderer, c.pixels);
        if (!c.tex) return;
        SDL_SetTextureScaleMode(c.tex, SDL_ScaleModeLinear);
        // The texture is all that is drawn from now on (a page's heap never shrinks).
        SDL_FreeSurface(c.pixels);
        c.pixels = nullptr;
    }
    SDL_SetTextureAlphaMod(c.tex, alpha);
    SDL_SetTextureBlendMode(c.tex, blend);
    copy(renderer, c.tex, nullptr, &part, angle, &partPivot);
}

// Drawing on the screen again, in the content area, after drawing into a texture.
void SdlRenderer::backToScreen() {
    SDL_SetRenderTarget(renderer, nullptr);
    SDL_RenderSetViewport(renderer, &viewport);
    originX = viewport.x;
    originY = viewport.y;
    const SDL_Rect clip{0, 0, viewport.w, viewport.h};
    SDL_RenderSetClipRect(renderer, &clip);
}

// Drawing into tex, the whole of it (back with backToScreen).
bool SdlRenderer::drawInto(SDL_Texture* tex) {
    if (SDL_SetRenderTarget(renderer, tex) != 0) return false;
    SDL_RenderSetViewport(renderer, nullptr);
    SDL_RenderSetClipRect(renderer, nullptr);
    return true;
}

// What SDL draws turning tex (w by h, turned by angle about pivot) onto a clear picture,
// the copy's corner at (x, y) in it: SDL puts a turned copy on the target by blending
// just that, the copy's place cut to whole pixels. Null when SDL cannot.
SurfacePtr SdlRenderer::turnedBySdl(SDL_Texture* tex, float w, float h, double angle, SDL_FPoint pivot, int& x,
                                    int& y) {
    // Room for the corners turned either way about the pivot, and a pixel more.
    const double rad = angle * kPi / 180, cs = std::cos(rad), sn = std::fabs(std::sin(rad));
    double lo[2] = {0, 0}, hi[2] = {0, 0};
    for (double cx : {0.0, static_cast<double>(w)})
        for (double cy : {0.0, static_cast<double>(h)})
            for (double s : {sn, -sn}) {
                const double ux = cx - pivot.x, uy = cy - pivot.y;
                const double tx = pivot.x + cs * ux - s * uy, ty = pivot.y + s * ux + cs * uy;
                lo[0] = std::min(lo[0], tx), hi[0] = std::max(hi[0], tx);
                lo[1] = std::min(lo[1], ty), hi[1] = std::max(hi[1], ty);
            }
    x = static_cast<int>(std::floor(lo[0])) - 2;
    y = static_cast<int>(std::floor(lo[1])) - 2;
    const int bw = static_cast<int>(std::ceil(hi[0])) + 2 - x, bh = static_cast<int>(std::ceil(hi[1])) + 2 - y;
    SurfacePtr out(SDL_CreateRGBSurfaceWithFormat(0, bw, bh, 32, SDL_PIXELFORMAT_ARGB8888));
    SDL_Texture* into = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, bw, bh);
    bool ok = out && into && drawInto(into);
    if (ok) {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 0);
        SDL_RenderClear(renderer);
        SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_NONE);
        SDL_SetTextureAlphaMod(tex, 255);
        const SDL_FRect at{static_cast<float>(-x), static_cast<float>(-y), w, h};
        ok = SDL_RenderCopyExF(renderer, tex, nullptr, &at, angle, &pivot, SDL_FLIP_NONE) == 0 &&
             SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, out->pixels, out->pitch) == 0;
    }
    if (into) SDL_DestroyTexture(into);
    backToScreen();
    if (!ok) out.reset();
    return out;
}

// Whether a turned copy kept and blended on by our copies gives what SDL's turned copy
// gives, on this machine: a noisy picture, faded and not, about an odd pivot.
bool SdlRenderer::ownTurnedCopies() {
    if (turnMatches >= 0) return turnMatches == 1;
    turnMatches = 0;
    constexpr int kW = 23, kH = 17, kT = 64;
    Uint32 seed = 77;
    SurfacePtr src(SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888));
    SurfacePtr ground(SDL_CreateRGBSurfaceWithFormat(0, kT, kT, 32, SDL_PIXELFORMAT_ARGB8888));
    SurfacePtr ours(SDL_CreateRGBSurfaceWithFormat(0, kT, kT, 32, SDL_PIXELFORMAT_ARGB8888));
    SurfacePtr theirs(SDL_CreateRGBSurfaceWithFormat(0, kT, kT, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!src || !ground || !ours || !theirs) return false;
    fillNoise(src.get(), seed);
    fillNoise(ground.get(), seed, 0xff000000u);
    TexturePtr tex(SDL_CreateTextureFromSurface(renderer, src.get()));
    TexturePtr direct(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, kT, kT));
    if (!tex || !direct) return false;
    SDL_SetTextureScaleMode(tex.get(), SDL_ScaleModeLinear);
    struct Case {
        SDL_FRect at;
        double angle;
        SDL_FPoint pivot;
        Uint8 alpha;
    };
    const Case cases[] = {{{20.6f, 19.2f, kW, kH}, 33.3, {11.5f, 8.5f}, 255},
                          {{17.1f, 23.9f, kW, kH}, 201.7, {3.2f, 14.0f}, 130}};
    bool same = true;
    for (const Case& k : cases) {
        int x = 0, y = 0;
        SurfacePtr turned = turnedBySdl(tex.get(), kW, kH, k.angle, k.pivot, x, y);
        std::memcpy(ours->pixels, ground->pixels, static_cast<size_t>(ground->pitch) * kT);
        if (!turned) return false;
        blitRect(k.alpha < 255 ? BlitKind::Faded : BlitKind::Blend, turned.get(), {0, 0, turned->w, turned->h},
                 ours.get(), static_cast<int>(k.at.x) + x, static_cast<int>(k.at.y) + y, {0, 0, kT, kT}, k.alpha);
        SDL_UpdateTexture(direct.get(), nullptr, ground->pixels, ground->pitch);
        same = same && drawInto(direct.get());
        if (same) {
            SDL_SetTextureBlendMode(tex.get(), SDL_BLENDMODE_BLEND);
            SDL_SetTextureAlphaMod(tex.get(), k.alpha);
            same =
                SDL_RenderCopyExF(renderer, tex.get(), nullptr, &k.at, k.angle, &k.pivot, SDL_FLIP_NONE) == 0 &&
                SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, theirs->pixels, theirs->pitch) == 0;
        }
        backToScreen();
        for (int row = 0; row < kT && same; ++row)
            same = std::memcmp(static_cast<Uint8*>(ours->pixels) + row * ours->pitch,
                               static_cast<Uint8*>(theirs->pixels) + row * theirs->pitch, kT * 4) == 0;
    }
    turnMatches = same ? 1 : 0;
    return same;
}

// A turned copy on the software renderer: SDL turns the part afresh on every copy (the
// biggest cost of a frame at the largest sizes). Drawn at the same turn, size and pivot
// twice running, the part is turned once by SDL and kept, and blended on by our copies.
bool SdlRenderer::drawTurnedKept(Cell& c, const SDL_FRect& part, double angle, SDL_FPoint pivot, Uint8 alpha) {
    Cell::Turned& k = c.turned;
    if (k.angle != angle || k.w != part.w || k.h != part.h || k.pivotX != pivot.x || k.pivotY != pivot.y) {
        k.pixels.reset();
        k.angle = angle;
        k.w = part.w;
        k.h = part.h;
        k.pivotX = pivot.x;
        k.pivotY = pivot.y;
        return false;
    }
    SDL_Surface* target = directTarget();
    if (!target || !ownTurnedCopies()) return false;
    if (!k.pixels) k.pixels = turnedBySdl(c.scaled.tex, part.w, part.h, angle, pivot, k.x, k.y);
    if (!k.pixels) return false;
    SDL_RenderFlush(renderer);
    // SDL's place for the copy: cut towards zero.
    const int x = static_cast<int>(originX + part.x), y = static_cast<int>(originY + part.y);
    const SDL_Rect clip{originX, originY, viewport.w, viewport.h};
    blitRect(alpha < 255 ? BlitKind::Faded : BlitKind::Blend, k.pixels.get(), {0, 0, k.pixels->w, k.pixels->h}, target,
             x + k.x, y + k.y, clip, alpha);
    return true;
}

// Whether our turn, blended on by our copies, gives SDL's turned copy on this machine: the
// cases of the kept copies' check.
bool SdlRenderer::ownTurns() {
    if (ownTurnMatches >= 0) return ownTurnMatches == 1;
    ownTurnMatches = 0;
    constexpr int kW = 23, kH = 17, kT = 64;
    Uint32 seed = 91;
    SurfacePtr src(SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888));
    SurfacePtr ground(SDL_CreateRGBSurfaceWithFormat(0, kT, kT, 32, SDL_PIXELFORMAT_ARGB8888));
    SurfacePtr ours(SDL_CreateRGBSurfaceWithFormat(0, kT, kT, 32, SDL_PIXELFORMAT_ARGB8888));
    SurfacePtr theirs(SDL_CreateRGBSurfaceWithFormat(0, kT, kT, 32, SDL_PIXELFORMAT_ARGB8888));
    SurfacePtr turned(SDL_CreateRGBSurfaceWithFormat(0, kT, kT, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!src || !ground || !ours || !theirs || !turned) return false;
    fillNoise(src.get(), seed);
    fillNoise(ground.get(), seed, 0xff000000u);
    TexturePtr tex(SDL_CreateTextureFromSurface(renderer, src.get()));
    TexturePtr direct(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, kT, kT));
    if (!tex || !direct) return false;
    SDL_SetTextureScaleMode(tex.get(), SDL_ScaleModeLinear);
    struct Case {
        SDL_FRect at;
        double angle;
        SDL_FPoint pivot;
        Uint8 alpha;
    };
    const Case cases[] = {{{20.6f, 19.2f, kW, kH}, 33.3, {11.5f, 8.5f}, 255},
                          {{17.1f, 23.9f, kW, kH}, 201.7, {3.2f, 14.0f}, 130},
                          {{21.0f, 20.4f, kW, kH}, -47.25, {11.5f, 8.5f}, 255}};
    bool same = true;
    for (const Case& k : cases) {
        TurnBox box;
        if (!turnedBox(kW, kH, k.angle, k.pivot, box) || box.w > kT || box.h > kT) return false;
        turnInto(src.get(), k.angle, k.pivot, box, static_cast<Uint32*>(turned->pixels), turned->pitch / 4);
        std::memcpy(ours->pixels, ground->pixels, static_cast<size_t>(ground->pitch) * kT);
        blitRect(k.alpha < 255 ? BlitKind::Faded : BlitKind::Blend, turned.get(), {0, 0, box.w, box.h}, ours.get(),
                 static_cast<int>(k.at.x) + box.x, static_cast<int>(k.at.y) + box.y, {0, 0, kT, kT}, k.alpha);
        SDL_UpdateTexture(direct.get(), nullptr, ground->pixels, ground->pitch);
        same = same && drawInto(direct.get());
        if (same) {
            SDL_SetTextureBlendMode(tex.get(), SDL_BLENDMODE_BLEND);
            SDL_SetTextureAlphaMod(tex.get(), k.alpha);
            same =
                SDL_RenderCopyExF(renderer, tex.get(), nullptr, &k.at, k.angle, &k.pivot, SDL_FLIP_NONE) == 0 &&
                SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, theirs->pixels, theirs->pitch) == 0;
        }
        backToScreen();
        for (int row = 0; row < kT && same; ++row)
            same = std::memcmp(static_cast<Uint8*>(ours->pixels) + row * ours->pitch,
                               static_cast<Uint8*>(theirs->pixels) + row * theirs->pitch, kT * 4) == 0;
    }
    ownTurnMatches = same ? 1 : 0;
    return same;
}

// A turned copy on the software renderer made by our own turn, SDL's sums, in room the
// renderer keeps (grown only for a larger part): no allocation and no SDL call a frame.
bool SdlRenderer::drawTurnedOwn(Tex& t, Cell& c, const SDL_FRect& part, double angle, SDL_FPoint pivot, Uint8 alpha) {
    SDL_Surface* target = directTarget();
    const int w = static_cast<int>(part.w), h = static_cast<int>(part.h);
    TurnBox box;
    if (!target || w < 2 || h < 2 || !turnedBox(w, h, angle, pivot, box) || !ownTurns()) return false;
    if (!scalePart(t, c, w, h, true) || !c.scaled.pixels) return false;
    SurfacePtr& room = turnRoom;
    if (!room || room->w < box.w || room->h < box.h) {
        // Room for any turn about this pivot: the farthest corner from it, either way.
        const double reach = std::hypot(std::max(pivot.x, w - pivot.x), std::max(pivot.y, h - pivot.y));
        const int side = std::max({box.w, box.h, static_cast<int>(std::ceil(2 * reach)) + 4});
        room.reset(SDL_CreateRGBSurfaceWithFormat(0, side, side, 32, SDL_PIXELFORMAT_ARGB8888));
        if (!room) return false;
    }
    turnInto(c.scaled.pixels, angle, pivot, box, static_cast<Uint32*>(room->pixels), room->pitch / 4);
    SDL_RenderFlush(renderer);
    // SDL's place for the copy: its corner cut towards zero, then the viewport's offset.
    const int x = static_cast<int>(part.x) + originX + box.x, y = static_cast<int>(part.y) + originY + box.y;
    const SDL_Rect clip{originX, originY, viewport.w, viewport.h};
    blitRect(alpha < 255 ? BlitKind::Faded : BlitKind::Blend, room.get(), {0, 0, box.w, box.h}, target, x, y, clip,
             alpha);
    return true;
}

// The cell's visible part, read again from the file when it was let go.
bool SdlRenderer::restorePixels(Tex& t, Cell& c) {
    if (c.pixels) return true;
    auto d =
        decodePicture([this](const std::string& rel) { return imageFile(rel); }, t.path, t.variant, t.frameW, t.frameH);
    t.reread = true;
    for (size_t i = 0; i < t.cells.size() && i < d->cells.size(); ++i) {
        if (t.cells[i].pixels) continue;
        t.cells[i].pixels = std::exchange(d->cells[i].pixels, nullptr);
    }
    return c.pixels != nullptr;
}

// The part at w by h pixels, scaled once: as pixels to copy ourselves, or as a texture
// for SDL to copy (made from the pixels, which then go).
bool SdlRenderer::scalePart(Tex& t, Cell& c, int w, int h, bool asPixels) {
    Scaled& s = c.scaled;
    if (s.w == w && s.h == h) {
        if (asPixels ? s.pixels != nullptr : s.tex != nullptr) return true;
        if (!asPixels && s.pixels) {
            s.tex = SDL_CreateTextureFromSurface(renderer, s.pixels);
            if (!s.tex) return false;
            SDL_SetTextureScaleMode(s.tex, SDL_ScaleModeLinear);  // a turned copy is smoothed
            SDL_FreeSurface(s.pixels);
            s.pixels = nullptr;
            s.store.reset();
            s.capacity = 0;
            return true;
        }
    }
    if (!restorePixels(t, c)) return false;
    if (s.tex) SDL_DestroyTexture(s.tex);
    if (s.pixels) SDL_FreeSurface(s.pixels);
    // A picture scaled afresh every frame (the puck shrinking into place) keeps its block
    // while the sizes stay above a quarter of it: a new block each frame costs as much as
    // the scaling (every page of it is new).
    std::unique_ptr<Uint32[]> store = std::move(s.store);
    std::size_t capacity = s.capacity;
    const std::size_t need = static_cast<std::size_t>(w) * h;
    if (!store || need > capacity || need * 4 < capacity) {
        store.reset(new (std::nothrow) Uint32[need]);
        capacity = need;
        if (!store) return false;
    }
    s = {};
    SDL_Surface* into = scaledOver(c.pixels, store.get(), w, h, ownStretch());
    if (!into) return false;
    s.runs = findRuns(into);
    s.pixels = into;
    s.store = std::move(store);
    s.capacity = capacity;
    s.w = w;
    s.h = h;
    if (partGoesOnceScaled(t, c)) {
        SDL_FreeSurface(c.pixels);
        c.pixels = nullptr;
    }
    return asPixels || scalePart(t, c, w, h, false);
}

SDL_Surface* SdlRenderer::directTarget() {
    if (!softwareRenderer || inLayer) return nullptr;
    SDL_Surface* target = window ? SDL_GetWindowSurface(window) : surface;
    if (!target || SDL_MUSTLOCK(target)) return nullptr;
    const Uint32 f = target->format->format;
    auto known = directFormats.find(f);
    if (known == directFormats.end()) {
        const bool ok = (f == SDL_PIXELFORMAT_ARGB8888 || f == SDL_PIXELFORMAT_RGB888) &&
                        blitMatchesSdl(BlitKind::Blend, f) && blitMatchesSdl(BlitKind::Faded, f);
        known = directFormats.emplace(f, ok).first;
    }
    return known->second ? target : nullptr;
}

bool SdlRenderer::ownStretch() {
    if (stretchMatches < 0) stretchMatches = stretchMatchesSdl() ? 1 : 0;
    return stretchMatches == 1;
}

// A picture drawn at a new size every frame (the puck shrinking into place) or enlarged
// far past its own pixels is scaled as it is copied, and only where it shows: scaled whole
// first, it cost a frame's time at the largest sizes. Drawn at one size twice running, it
// is scaled once and kept (as is any other picture when first drawn).
bool SdlRenderer::stretchOnTarget(Tex& t, Cell& c, int w, int h) {
    const bool changing = c.askedW != w || c.askedH != h, wasDrawn = c.askedW != 0;
    c.askedW = w;
    c.askedH = h;
    const Scaled& s = c.scaled;
    if ((s.w == w && s.h == h) || !ownStretch() || !restorePixels(t, c)) return false;
    const bool enlarged = static_cast<double>(w) * h > 4.0 * c.pixels->w * c.pixels->h;
    const bool asCopied = changing && (enlarged || wasDrawn);
    c.resized = c.resized || asCopied;
    return asCopied;
}

// A straight copy on the software renderer: the part scaled once to the size it is drawn
// (the renderer would scale it the same way on every copy), then copied tile run by tile
// run, leaving out what is see-through at this alpha and not blending what is opaque,
// by our own copies onto the target's pixels where they give SDL's.
void SdlRenderer::drawScaled(Tex& t, Cell& c, const SDL_FRect& part, Uint8 alpha) {
    // The renderer's own rounding of a copy's place and size: towards zero.
    const int x0 = static_cast<int>(originX + part.x) - originX, y0 = static_cast<int>(originY + part.y) - originY;
    const int w = static_cast<int>(part.w), h = static_cast<int>(part.h);
    if (w <= 0 || h <= 0) return;
    SDL_Surface* target = directTarget();
    const SDL_Rect clip{originX, originY, viewport.w, viewport.h};
    if (target && stretchOnTarget(t, c, w, h)) {
        SDL_RenderFlush(renderer);
        const BlitKind kind = alpha < 255 ? BlitKind::Faded : t.opaque ? BlitKind::Copy : BlitKind::Blend;
        stretchRect(kind, c.pixels, w, h, target, originX + x0, originY + y0, clip, alpha);
        return;
    }
    if (!scalePart(t, c, w, h, target != nullptr)) return;
    const Scaled& s = c.scaled;
    if (target) {
        SDL_RenderFlush(renderer);  // what SDL still holds goes under
        for (const Scaled::Run& r : s.runs) {
            if (r.maxAlpha * alpha / 255 == 0) continue;  // adds nothing at this fade
            const BlitKind kind = alpha < 255 ? BlitKind::Faded : r.opaque ? BlitKind::Copy : BlitKind::Blend;
            blitRect(kind, s.pixels, r.r, target, originX + x0 + r.r.x, originY + y0 + r.r.y, clip, alpha);
        }
        return;
    }
    SDL_SetTextureAlphaMod(s.tex, alpha);
    for (const Scaled::Run& r : s.runs) {
        if (r.maxAlpha * alpha / 255 == 0) continue;
        SDL_SetTextureBlendMode(s.tex, r.opaque && alpha == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        const SDL_Rect to{x0 + r.r.x, y0 + r.r.y, r.r.w, r.r.h};
        SDL_RenderCopy(renderer, s.tex, &r.r, &to);
    }
}

namespace {
// An SDL stream into memory, so that the picture is written to its file in one go.
struct MemoryStream {
    std::string* bytes;
    std::size_t at = 0;
};
MemoryStream& stream(SDL_RWops* rw) { return *static_cast<MemoryStream*>(rw->hidden.unknown.data1); }

SDL_RWops* openMemoryStream(std::string& bytes) {
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) return nullptr;
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->hidden.unknown.data1 = new MemoryStream{&bytes};
    rw->size = [](SDL_RWops* r) -> Sint64 { return static_cast<Sint64>(stream(r).bytes->size()); };
    rw->seek = [](SDL_RWops* r, Sint64 offset, int whence) -> Sint64 {
        MemoryStream& m = stream(r);
        const Sint64 base = whence == RW_SEEK_SET   ? 0
                            : whence == RW_SEEK_CUR ? static_cast<Sint64>(m.at)
                                                    : static_cast<Sint64>(m.bytes->size());
        if (base + offset < 0) return -1;
        m.at = static_cast<std::size_t>(base + offset);
        return static_cast<Sint64>(m.at);
    };
    rw->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
    rw->write = [](SDL_RWops* r, const void* p, size_t size, size_t n) -> size_t {
        MemoryStream& m = stream(r);
        const std::size_t len = size * n;
        if (m.bytes->size() < m.at + len) m.bytes->resize(m.at + len);
        std::memcpy(m.bytes->data() + m.at, p, len);
        m.at += len;
        return n;
    };
    rw->close = [](SDL_RWops* r) -> int {
        delete &stream(r);
        SDL_FreeRW(r);
        return 0;
    };
    return rw;
}
}  // namespace

bool SdlRenderer::screenshotPng(std::string& png) {
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, viewport.w, viewport.h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!out) return false;
    SDL_RenderSetViewport(renderer, nullptr);
    bool ok = SDL_RenderReadPixels(renderer, &viewport, SDL_PIXELFORMAT_ARGB8888, out->pixels, out->pitch) == 0;
    png.clear();
    SDL_RWops* rw = ok ? openMemoryStream(png) : nullptr;
    ok = rw && IMG_SavePNG_RW(out, rw, 1) == 0;
    SDL_FreeSurface(out);
    return ok;
}

}  // namespace rk::engine::platform
