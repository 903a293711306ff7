#include "engine/platform/renderer.hpp"

#include <SDL_image.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

namespace rk::engine {

#ifdef __EMSCRIPTEN__
namespace web {
void canvasSize(int& width, int& height);  // in web.cpp
}  // namespace web
#endif

namespace {
constexpr double kPi = 3.14159265358979323846;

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
    Pixels p(SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0), SDL_FreeSurface);
    SDL_FreeSurface(loaded);
    return p;
}

std::string variantPath(const std::string& path, int variant) {
    if (variant == 1) return path;
    auto dot = path.rfind('.');
    if (dot == std::string::npos) return path + "@" + std::to_string(variant) + "x";
    return path.substr(0, dot) + "@" + std::to_string(variant) + "x" + path.substr(dot);
}
}  // namespace

Runtime::Platform::~Platform() {
    for (SDL_GameController* c : controllers) SDL_GameControllerClose(c);
    for (auto& [k, t] : textures)
        if (t.tex) SDL_DestroyTexture(t.tex);
    for (auto& [k, t] : textTextures)
        if (t.tex) SDL_DestroyTexture(t.tex);
    for (auto& [k, f] : fonts)
        if (f) TTF_CloseFont(f);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (surface) SDL_FreeSurface(surface);
    if (window) SDL_DestroyWindow(window);
    if (ttfReady) TTF_Quit();
    IMG_Quit();
}

void Runtime::Platform::warnOnce(const std::string& msg) {
    if (reported.insert(msg).second) rt.log(msg);
}

bool Runtime::Platform::init(std::string& error) {
    if (TTF_Init() == 0) ttfReady = true;
    IMG_Init(IMG_INIT_PNG);
    const int cw = rt.contentWidth(), ch = rt.contentHeight();
    if (rt.headless()) {
        // Headless: draw into a surface exactly the size of the content area on the
        // emulated screen, so screenshots have no letterbox bars.
        const int pw = rt.device().pixelWidth, ph = rt.device().pixelHeight;
        renderScale = std::min(static_cast<double>(pw) / cw, static_cast<double>(ph) / ch);
        if (renderScale <= 0) renderScale = 1;
        const int sw = std::max(1, static_cast<int>(std::lround(cw * renderScale)));
        const int sh = std::max(1, static_cast<int>(std::lround(ch * renderScale)));
        surface = SDL_CreateRGBSurfaceWithFormat(0, sw, sh, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!surface) {
            error = SDL_GetError();
            return false;
        }
        renderer = SDL_CreateSoftwareRenderer(surface);
        if (!renderer) {
            error = SDL_GetError();
            return false;
        }
        viewport = {0, 0, sw, sh};
    } else {
#ifdef __EMSCRIPTEN__
        // The page's CSS sizes the canvas (the whole browser window); SDL follows it and
        // backs it with device pixels.
        int cssW = 0, cssH = 0;
        web::canvasSize(cssW, cssH);
        window = SDL_CreateWindow(rt.config().windowTitle.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, cssW,
                                  cssH, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
#else
        window = SDL_CreateWindow(rt.config().windowTitle.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  rt.device().pixelWidth, rt.device().pixelHeight,
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
#endif
        if (!window) {
            error = SDL_GetError();
            return false;
        }
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        if (!renderer) {
            error = SDL_GetError();
            return false;
        }
        chooseViewport();
    }
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    SDL_RendererInfo info;
    softwareRenderer = SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
    return true;
}

// Letterbox: one scale on both axes, as large as fits, centred.
void Runtime::Platform::chooseViewport() {
    if (!window) return;
    int ww = 0, wh = 0;
    SDL_GetRendererOutputSize(renderer, &ww, &wh);
    const double cw = rt.contentWidth(), ch = rt.contentHeight();
    renderScale = std::min(ww / cw, wh / ch);
    const int vw = static_cast<int>(std::lround(cw * renderScale)),
              vh = static_cast<int>(std::lround(ch * renderScale));
    viewport = {(ww - vw) / 2, (wh - vh) / 2, vw, vh};
}

std::pair<double, double> Runtime::Platform::imageSize(const std::string& path) {
    auto it = sizes.find(path);
    if (it != sizes.end()) return it->second;
    std::pair<double, double> s{0, 0};
    SDL_Surface* surf = IMG_Load(rt.assetPath(path).c_str());
    if (surf) {
        s = {static_cast<double>(surf->w), static_cast<double>(surf->h)};
        SDL_FreeSurface(surf);
    } else {
        warnOnce("missing image: " + path + " (" + IMG_GetError() + ")");
    }
    sizes[path] = s;
    return s;
}

TTF_Font* Runtime::Platform::font(const std::string& name, int px) {
    px = std::max(1, px);
    auto key = std::make_pair(name, px);
    auto it = fonts.find(key);
    if (it != fonts.end()) return it->second;
    TTF_Font* f = nullptr;
    if (ttfReady) {
        f = TTF_OpenFont(rt.assetPath("fonts/" + name + ".ttf").c_str(), px);
        if (!f && name != "default") {
            warnOnce("missing font: " + name + ", using the default font");
            f = TTF_OpenFont(rt.assetPath("fonts/default.ttf").c_str(), px);
        }
        if (!f) warnOnce("missing font: fonts/default.ttf (" + std::string(TTF_GetError()) + ")");
    }
    fonts[key] = f;
    return f;
}

std::pair<double, double> Runtime::Platform::measureText(const std::string& name, double size,
                                                         const std::string& text) {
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

Runtime::Platform::Tex* Runtime::Platform::texture(const std::string& path) {
    // The @2x file from 1.5 pixels per unit, the @4x file from 3.
    int want = renderScale >= 3 ? 4 : (renderScale >= 1.5 ? 2 : 1);
    const std::string key = path + "#" + std::to_string(want);
    auto it = textures.find(key);
    if (it != textures.end()) return it->second.tex ? &it->second : nullptr;
    Tex t;
    for (int v = want; v >= 1; v /= 2) {
        const std::string file = rt.assetPath(variantPath(path, v));
        Pixels surf = loadPixels(file);
        if (!surf) continue;
        t.tex = SDL_CreateTextureFromSurface(renderer, surf.get());
        t.w = surf->w;
        t.h = surf->h;
        t.variant = v;
        t.opaque = isOpaque(surf.get());
        t.file = file;
        if (softwareRenderer) t.cells[{surf->w, surf->h}] = findCells(surf.get(), surf->w, surf->h);
        if (t.tex) {
            SDL_SetTextureBlendMode(t.tex, SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(t.tex, SDL_ScaleModeLinear);
        }
        break;
    }
    if (!t.tex) warnOnce("missing image: " + path);
    textures[key] = t;
    return t.tex ? &textures[key] : nullptr;
}

void Runtime::Platform::forget(const Node* n) {
    auto it = textTextures.find(n);
    if (it != textTextures.end()) {
        if (it->second.tex) SDL_DestroyTexture(it->second.tex);
        textTextures.erase(it);
    }
}

void Runtime::Platform::render() {
    if (!renderer) return;
    chooseViewport();
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderSetViewport(renderer, nullptr);
    SDL_RenderClear(renderer);
    SDL_RenderSetViewport(renderer, &viewport);
    SDL_Rect clip{0, 0, viewport.w, viewport.h};
    SDL_RenderSetClipRect(renderer, &clip);
    Affine root{renderScale, 0, 0, renderScale, 0, 0};
    drawNode(*rt.stageNode(), root, 1.0);
    SDL_RenderSetClipRect(renderer, nullptr);
    if (window) SDL_RenderPresent(renderer);
    // SDL rescales finger events into the viewport set when they arrive, while input
    // maps them over the whole output: between frames, leave the whole output set.
    SDL_RenderSetViewport(renderer, nullptr);
}

void Runtime::Platform::drawNode(const Node& n, const Affine& parentM, double parentAlpha) {
    if (!n.visible) return;
    const double alpha = parentAlpha * n.alpha;
    const Affine m = parentM * n.localTransform();
    if (n.type == NodeType::Group) {
        if (alpha <= 0) return;
        for (auto& c : n.children) drawNode(*c, m, alpha);
        return;
    }
    if (alpha <= 0) return;
    const double sx = std::hypot(m.a, m.b), sy = std::hypot(m.c, m.d);
    if (sx < 1e-9 || sy < 1e-9) return;
    const double angle = std::atan2(m.b, m.a) * 180.0 / kPi;
    double l, t, r, b;
    n.localBox(l, t, r, b);
    // The reference point lands at (m.tx, m.ty); the box is rotated about it.
    SDL_FRect dst{static_cast<float>(m.tx + l * sx), static_cast<float>(m.ty + t * sy),
                  static_cast<float>((r - l) * sx), static_cast<float>((b - t) * sy)};
    SDL_FPoint centre{static_cast<float>(-l * sx), static_cast<float>(-t * sy)};
    const Uint8 a8 = static_cast<Uint8>(std::lround(std::clamp(alpha, 0.0, 1.0) * 255));
    if (a8 == 0) return;  // a fade that has all but ended still costs a full blend
    // Turning and uniform scaling only: a picture that looks the same turned may then be
    // drawn unturned.
    const bool similar = std::fabs(sx - sy) <= 1e-6 * sx && std::fabs(m.a * m.c + m.b * m.d) <= 1e-6 * sx * sy;
    switch (n.type) {
        case NodeType::Rect: {
            if (n.color.a * a8 / 255 == 0) return;
            SDL_SetRenderDrawColor(renderer, n.color.r, n.color.g, n.color.b, static_cast<Uint8>(n.color.a * a8 / 255));
            if (std::fabs(angle) < 1e-6) {
                // Snap both edges to pixels, so rectangles that touch leave no hairline
                // between them at fractional scales.
                const float x0 = std::round(dst.x), y0 = std::round(dst.y);
                const SDL_FRect snapped{x0, y0, std::round(dst.x + dst.w) - x0, std::round(dst.y + dst.h) - y0};
                SDL_RenderFillRectF(renderer, &snapped);
            } else {
                SDL_Vertex v[4];
                const double xs[4] = {l, r, r, l}, ys[4] = {t, t, b, b};
                for (int i = 0; i < 4; ++i) {
                    double px, py;
                    m.apply(xs[i], ys[i], px, py);
                    v[i].position = {static_cast<float>(px), static_cast<float>(py)};
                    v[i].color = {n.color.r, n.color.g, n.color.b, static_cast<Uint8>(n.color.a * a8 / 255)};
                    v[i].tex_coord = {0, 0};
                }
                const int idx[6] = {0, 1, 2, 0, 2, 3};
                SDL_RenderGeometry(renderer, nullptr, v, 4, idx, 6);
            }
            return;
        }
        case NodeType::Image: {
            Tex* tex = texture(n.path);
            if (!tex) {
                SDL_SetRenderDrawColor(renderer, 255, 0, 255, a8 / 2);
                SDL_RenderFillRectF(renderer, &dst);
                return;
            }
            SDL_SetTextureAlphaMod(tex->tex, a8);
            SDL_SetTextureBlendMode(tex->tex, tex->opaque && a8 == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
            drawCell(*tex, SDL_Rect{0, 0, tex->w, tex->h}, 0, dst, angle, centre, similar);
            return;
        }
        case NodeType::Sprite: {
            Tex* tex = texture(n.path);
            if (!tex) {
                SDL_SetRenderDrawColor(renderer, 255, 0, 255, a8 / 2);
                SDL_RenderFillRectF(renderer, &dst);
                return;
            }
            const int fw = static_cast<int>(std::lround(n.frameW * tex->variant));
            const int fh = static_cast<int>(std::lround(n.frameH * tex->variant));
            const int cols = std::max(1, fw > 0 ? tex->w / fw : 1);
            const int f = n.sheetFrame();
            SDL_Rect src{(f % cols) * fw, (f / cols) * fh, fw, fh};
            SDL_SetTextureAlphaMod(tex->tex, a8);
            drawCell(*tex, src, f, dst, angle, centre, similar);
            return;
        }
        case NodeType::Text: {
            if (n.text.empty()) return;
            // Rasterise at the drawn pixel size, so text stays sharp on dense screens.
            const int px = std::max(1, static_cast<int>(std::lround(n.fontSize * sy)));
            auto& tt = textTextures[&n];
            if (!tt.tex || tt.version != n.textVersion || tt.px != px) {
                if (tt.tex) SDL_DestroyTexture(tt.tex);
                tt.tex = nullptr;
                TTF_Font* f = font(n.font, px);
                if (f) {
                    SDL_Color c{n.color.r, n.color.g, n.color.b, 255};
                    SDL_Surface* s = TTF_RenderUTF8_Blended(f, n.text.c_str(), c);
                    if (s) {
                        tt.tex = SDL_CreateTextureFromSurface(renderer, s);
                        SDL_FreeSurface(s);
                        if (tt.tex) SDL_SetTextureBlendMode(tt.tex, SDL_BLENDMODE_BLEND);
                    }
                }
                tt.version = n.textVersion;
                tt.px = px;
            }
            if (!tt.tex) return;
            SDL_SetTextureAlphaMod(tt.tex, static_cast<Uint8>(a8 * n.color.a / 255));
            copy(renderer, tt.tex, nullptr, &dst, angle, &centre);
            return;
        }
        default:
            return;
    }
}

std::vector<ImageCell>* Runtime::Platform::cellsOf(Tex& t, int cw, int ch) {
    if (!softwareRenderer || cw <= 0 || ch <= 0) return nullptr;
    auto it = t.cells.find({cw, ch});
    if (it == t.cells.end()) {
        // A sheet's frames are known only once a sprite draws it: read the file again.
        Pixels surf = loadPixels(t.file);
        it = t.cells.emplace(std::make_pair(cw, ch), findCells(surf.get(), cw, ch)).first;
    }
    return it->second.empty() ? nullptr : &it->second;
}

// Draws one cell of a texture (a whole image or a sheet's frame) into dst, the place of
// the whole cell, turned by angle about pivot (relative to dst's corner). On the software
// renderer only the cell's visible box is copied, and a cell that looks the same turned
// is copied straight, centred where the turn would take its centre.
void Runtime::Platform::drawCell(Tex& t, const SDL_Rect& cell, int index, SDL_FRect dst, double angle, SDL_FPoint pivot,
                                 bool similar) {
    std::vector<ImageCell>* cells = cellsOf(t, cell.w, cell.h);
    if (!cells || index < 0 || index >= static_cast<int>(cells->size())) {
        copy(renderer, t.tex, &cell, &dst, angle, &pivot);
        return;
    }
    ImageCell& c = (*cells)[index];
    if (c.box.w == 0) return;
    const double kx = dst.w / cell.w, ky = dst.h / cell.h;
    if (std::fabs(angle) >= 1e-6 && similar && std::fabs(kx - ky) <= 1e-6 * kx) {
        if (c.sameTurned < 0) c.sameTurned = looksSameTurned(loadPixels(t.file).get(), cell) ? 1 : 0;
        if (c.sameTurned == 1) {
            const double rad = angle * kPi / 180, cs = std::cos(rad), sn = std::sin(rad);
            const double px = dst.x + pivot.x, py = dst.y + pivot.y;
            const double ox = dst.w / 2.0 - pivot.x, oy = dst.h / 2.0 - pivot.y;
            dst.x = static_cast<float>(px + cs * ox - sn * oy - dst.w / 2.0);
            dst.y = static_cast<float>(py + sn * ox + cs * oy - dst.h / 2.0);
            angle = 0;
        }
    }
    const SDL_Rect src{cell.x + c.box.x, cell.y + c.box.y, c.box.w, c.box.h};
    const SDL_FRect part{static_cast<float>(dst.x + c.box.x * kx), static_cast<float>(dst.y + c.box.y * ky),
                         static_cast<float>(c.box.w * kx), static_cast<float>(c.box.h * ky)};
    const SDL_FPoint partPivot{static_cast<float>(pivot.x - c.box.x * kx), static_cast<float>(pivot.y - c.box.y * ky)};
    copy(renderer, t.tex, &src, &part, angle, &partPivot);
}

bool Runtime::Platform::screenshot(const std::string& path) {
    render();
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, viewport.w, viewport.h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!out) return false;
    SDL_RenderSetViewport(renderer, nullptr);
    bool ok = SDL_RenderReadPixels(renderer, &viewport, SDL_PIXELFORMAT_ARGB8888, out->pixels, out->pitch) == 0;
    std::error_code ec;
    auto parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    ok = ok && IMG_SavePNG(out, path.c_str()) == 0;
    SDL_FreeSurface(out);
    return ok;
}

}  // namespace rk::engine
