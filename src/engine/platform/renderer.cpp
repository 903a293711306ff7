// The renderer itself: its libraries, its target (a window or an offscreen picture), the
// letterbox, the frame, rectangles, and each cell handed to the copy that draws it.
// The other jobs are in the renderer_*.cpp files beside it.
#include "engine/platform/renderer_parts.hpp"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace rk::engine::platform {

// The rotating copy is much slower on the software renderer: use it only when turned.
void renderCopy(SDL_Renderer* r, SDL_Texture* t, const SDL_Rect* src, const SDL_FRect* dst, double angle,
                const SDL_FPoint* c) {
    if (std::fabs(angle) < 1e-6)
        SDL_RenderCopyF(r, t, src, dst);
    else
        SDL_RenderCopyExF(r, t, src, dst, angle, c, SDL_FLIP_NONE);
}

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
    auto fail = [] { throw std::runtime_error(std::string("cannot open the display: ") + SDL_GetError()); };
    const int cw = contentW_, ch = contentH_;
    if (!window) {
        // Headless: draw into a surface exactly the size of the content area on the
        // emulated screen, so screenshots have no letterbox bars.
        const int pw = screen.pixelWidth, ph = screen.pixelHeight;
        renderScale = std::min(static_cast<double>(pw) / cw, static_cast<double>(ph) / ch);
        if (renderScale <= 0) renderScale = 1;
        const int sw = std::max(1, static_cast<int>(std::lround(cw * renderScale)));
        const int sh = std::max(1, static_cast<int>(std::lround(ch * renderScale)));
        surface.reset(SDL_CreateRGBSurfaceWithFormat(0, sw, sh, 32, SDL_PIXELFORMAT_ARGB8888));
        if (!surface) fail();
        renderer.reset(SDL_CreateSoftwareRenderer(surface.get()));
        if (!renderer) fail();
        viewport = {0, 0, sw, sh};
    } else {
        renderer.reset(SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC));
        if (!renderer) renderer.reset(SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE));
        if (!renderer) fail();
        chooseViewport();
    }
    SDL_SetRenderDrawBlendMode(renderer.get(), SDL_BLENDMODE_BLEND);
    SDL_RendererInfo info;
    const bool known = SDL_GetRendererInfo(renderer.get(), &info) == 0;
    softwareRenderer = known && (info.flags & SDL_RENDERER_SOFTWARE);
    // SDL's software renderer cannot wait for the display's refresh: it says it does and
    // either does not (drawn every turn, it would draw several times a step) or sleeps in
    // each present on a clock of its own, a frame of lag. The loop paces it by its steps.
    if (window && softwareRenderer) SDL_RenderSetVSync(renderer.get(), 0);
    vsync = known && window && (info.flags & SDL_RENDERER_PRESENTVSYNC) && !softwareRenderer;
    if (!softwareRenderer) keepTargetChecks();
}

SdlRenderer::~SdlRenderer() {
    reader.reset();  // what it has not read yet it never will
    // Textures before their renderer, the renderer before its surface, fonts before SDL_ttf stops.
    upload_ = {};
    textures.clear();
    layers.clear();
    textTextures.clear();
    turnRoom.reset();
    renderer.reset();
    surface.reset();
    fonts.clear();
}

void SdlRenderer::warnOnce(const std::string& msg) {
    if (reported.insert(msg).second && log_) log_(msg);
}

// Letterbox: one scale on both axes, as large as fits, centred.
void SdlRenderer::chooseViewport() {
    if (!window) return;
    int ww = 0, wh = 0;
    SDL_GetRendererOutputSize(renderer.get(), &ww, &wh);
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

void SdlRenderer::beginFrame() {
    takeArrivedFrames();
    drawnOnce = true;
    drawnAny = false;
    chooseViewport();
    // The clear waits for the first drawing: an opaque layer over the whole output makes
    // it needless, and it costs a full frame's writing.
    clearPending = true;
    SDL_RenderSetViewport(renderer.get(), &viewport);
    originX = viewport.x;
    originY = viewport.y;
    SDL_Rect clip{0, 0, viewport.w, viewport.h};
    SDL_RenderSetClipRect(renderer.get(), &clip);
}

void SdlRenderer::clearOnce() {
    if (!clearPending || inLayer) return;
    clearPending = false;
    SDL_SetRenderDrawColor(renderer.get(), 0, 0, 0, 255);
    SDL_RenderSetViewport(renderer.get(), nullptr);
    SDL_RenderClear(renderer.get());
    SDL_RenderSetViewport(renderer.get(), &viewport);
    SDL_Rect clip{0, 0, viewport.w, viewport.h};
    SDL_RenderSetClipRect(renderer.get(), &clip);
}

void SdlRenderer::endFrame() {
    clearOnce();
    SDL_RenderSetClipRect(renderer.get(), nullptr);
    if (window) SDL_RenderPresent(renderer.get());
    if (reader) reader->drawn();
    // SDL rescales finger events into the viewport set when they arrive, while input
    // maps them over the whole output: between frames, leave the whole output set.
    SDL_RenderSetViewport(renderer.get(), nullptr);
}

void SdlRenderer::fillRect(const FRect& r, Rgba c) {
    clearOnce();
    drawnAny = true;
    SDL_SetRenderDrawColor(renderer.get(), c.r, c.g, c.b, c.a);
    const SDL_FRect rect{r.x, r.y, r.w, r.h};
    SDL_RenderFillRectF(renderer.get(), &rect);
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
    SDL_RenderGeometry(renderer.get(), nullptr, v, 4, idx, 6);
}

// A picture that cannot be loaded shows as a half-clear magenta box.
void SdlRenderer::drawPicture(Tex* tex, int index, const Placement& p, std::uint8_t alpha) {
    clearOnce();
    drawnAny = true;
    const SDL_FRect dst{p.dst.x, p.dst.y, p.dst.w, p.dst.h};
    if (!tex) {
        SDL_SetRenderDrawColor(renderer.get(), 255, 0, 255, alpha / 2);
        SDL_RenderFillRectF(renderer.get(), &dst);
        return;
    }
    drawCell(*tex, index, dst, p.angle, SDL_FPoint{p.pivot.x, p.pivot.y}, p.similar, p.body, alpha);
}

void SdlRenderer::drawImage(const std::string& path, const Placement& p, std::uint8_t alpha) {
    drawPicture(texture(path), 0, p, alpha);
}

void SdlRenderer::drawFrame(const std::string& path, double frameW, double frameH, int frame, const Placement& p,
                            std::uint8_t alpha) {
    if (stillReading(path, frameW, frameH)) return;
    drawPicture(texture(path, frameW, frameH, frame), frame, p, alpha);
}

// Draws one cell of a picture (the whole image or a sheet's frame) into dst, the place of
// the whole cell, turned by angle about pivot (relative to dst's corner). Only the cell's
// visible part is copied, and a cell that looks the same turned is copied straight,
// centred where the turn would take its centre. On the software renderer a straight copy
// goes through the part scaled once to its drawn size.
void SdlRenderer::drawCell(Tex& t, int index, SDL_FRect dst, double angle, SDL_FPoint pivot, bool similar, bool body,
                           Uint8 alpha) {
    if (index < 0 || index >= static_cast<int>(t.cells.size())) return;
    if (t.cells[index].absent && !takeRest(t)) {
        // Not read yet: the nearest frame that is stands in for it.
        int near = -1;
        for (int i = 0; i < static_cast<int>(t.cells.size()); ++i)
            if (!t.cells[i].absent && (near < 0 || std::abs(i - index) < std::abs(near - index))) near = i;
        if (near < 0) return;
        index = near;
    }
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
        if (!scalePart(t, c, static_cast<int>(part.w), static_cast<int>(part.h), Need::Texture)) return;
        if (blend == SDL_BLENDMODE_BLEND && drawTurnedKept(c, part, angle, partPivot, alpha)) return;
        SDL_SetTextureAlphaMod(c.scaled.tex.get(), alpha);
        SDL_SetTextureBlendMode(c.scaled.tex.get(), blend);
        renderCopy(renderer.get(), c.scaled.tex.get(), nullptr, &part, angle, &partPivot);
        return;
    }
    if (!c.tex) {
        if (!restorePixels(t, c)) return;
        c.tex.reset(SDL_CreateTextureFromSurface(renderer.get(), c.pixels.get()));
        if (!c.tex) return;
        SDL_SetTextureScaleMode(c.tex.get(), SDL_ScaleModeLinear);
        // The texture is all that is drawn from now on (a page's heap never shrinks).
        c.pixels.reset();
    }
    SDL_SetTextureAlphaMod(c.tex.get(), alpha);
    SDL_SetTextureBlendMode(c.tex.get(), blend);
    renderCopy(renderer.get(), c.tex.get(), nullptr, &part, angle, &partPivot);
}

// Drawing on the screen again, in the content area, after drawing into a texture.
void SdlRenderer::backToScreen() {
    SDL_SetRenderTarget(renderer.get(), nullptr);
    SDL_RenderSetViewport(renderer.get(), &viewport);
    originX = viewport.x;
    originY = viewport.y;
    const SDL_Rect clip{0, 0, viewport.w, viewport.h};
    SDL_RenderSetClipRect(renderer.get(), &clip);
}

// Drawing into tex, the whole of it (back with backToScreen).
bool SdlRenderer::drawInto(SDL_Texture* tex) {
    if (SDL_SetRenderTarget(renderer.get(), tex) != 0) return false;
    SDL_RenderSetViewport(renderer.get(), nullptr);
    SDL_RenderSetClipRect(renderer.get(), nullptr);
    return true;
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
    SurfacePtr out(SDL_CreateRGBSurfaceWithFormat(0, viewport.w, viewport.h, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!out) return false;
    SDL_RenderSetViewport(renderer.get(), nullptr);
    bool ok = SDL_RenderReadPixels(renderer.get(), &viewport, SDL_PIXELFORMAT_ARGB8888, out->pixels, out->pitch) == 0;
    png.clear();
    SDL_RWops* rw = ok ? openMemoryStream(png) : nullptr;
    return rw && IMG_SavePNG_RW(out.get(), rw, 1) == 0;
}

}  // namespace rk::engine::platform
