// Straight copies on the software renderer: each part scaled once to its drawn size (or, at
// a new size each frame, as it is copied), cut into tiles, and copied run by run by our own
// loops on the target's pixels where they give SDL's.
#include <algorithm>
#include <cstring>
#include <new>

#include "engine/platform/renderer_parts.hpp"

namespace rk::engine::platform {

namespace {

// The part at w by h pixels in a surface over store (copied when it is that size already,
// else scaled linearly, by our scaling or SDL's); null when that fails.
SurfacePtr scaledOver(SDL_Surface* part, Uint32* store, int w, int h, bool ownScaling) {
    SurfacePtr into(SDL_CreateRGBSurfaceWithFormatFrom(store, w, h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888));
    if (!into) return into;
    SDL_SetSurfaceBlendMode(part, SDL_BLENDMODE_NONE);
    const bool ok = w == part->w && h == part->h ? SDL_BlitSurface(part, nullptr, into.get(), nullptr) == 0
                    : ownScaling                 ? stretchInto(part, into.get())
                                                 : SDL_SoftStretchLinear(part, nullptr, into.get(), nullptr) == 0;
    if (!ok) into.reset();
    return into;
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

// A scaled picture copied straight keeps only its runs' pixels when that saves a quarter
// of it or more: the see-through tiles of a sheet's frames and of the borders' currents
// took most of their memory. The copies are the same, run by run.
void packRuns(SdlRenderer::Scaled& s) {
    if (!s.pixels || s.packed) return;
    std::size_t n = 0;
    for (const SdlRenderer::Scaled::Run& r : s.runs) n += static_cast<std::size_t>(r.r.w) * r.r.h;
    if (n * 4 > static_cast<std::size_t>(s.w) * s.h * 3) return;
    std::unique_ptr<Uint32[]> packed(new (std::nothrow) Uint32[std::max<std::size_t>(n, 1)]);
    if (!packed) return;
    std::size_t at = 0;
    for (SdlRenderer::Scaled::Run& r : s.runs) {
        r.at = at;
        for (int y = 0; y < r.r.h; ++y, at += r.r.w)
            std::memcpy(packed.get() + at,
                        static_cast<const Uint8*>(s.pixels->pixels) + (r.r.y + y) * s.pixels->pitch + r.r.x * 4,
                        static_cast<std::size_t>(r.r.w) * 4);
    }
    s.packed = std::move(packed);
    s.pixels.reset();
    s.store.reset();
    s.capacity = 0;
}

}  // namespace

bool fitPart(const Fit& fit, SDL_Surface* part, const SDL_Rect& box, int fw, int fh, SdlRenderer::Scaled& s) {
    // drawCell's sums: the whole cell's drawn size over its pixels, the part's size from it.
    const double kx = fit.w / fw, ky = fit.h / fh;
    const int w = static_cast<int>(static_cast<float>(box.w * kx)),
              h = static_cast<int>(static_cast<float>(box.h * ky));
    if (w <= 0 || h <= 0) return false;
    std::unique_ptr<Uint32[]> store(new (std::nothrow) Uint32[static_cast<std::size_t>(w) * h]);
    if (!store) return false;
    // SDL's own scaling here: ours gives its pixels, but is checked on the main thread.
    SurfacePtr into = scaledOver(part, store.get(), w, h, false);
    if (!into) return false;
    s.runs = findRuns(into.get());
    s.pixels = std::move(into);
    s.store = std::move(store);
    s.capacity = static_cast<std::size_t>(w) * h;
    s.w = w;
    s.h = h;
    packRuns(s);
    return true;
}

// The part at w by h pixels, scaled once: as pixels to copy ourselves, or as a texture
// for SDL to copy (made from the pixels, which then go).
bool SdlRenderer::scalePart(Tex& t, Cell& c, int w, int h, Need need) {
    Scaled& s = c.scaled;
    if (need == Need::Pixels) c.whole = true;
    if (s.w == w && s.h == h) {
        if (need == Need::Runs && (s.pixels || s.packed)) return true;
        if (need == Need::Pixels && s.pixels) return true;
        if (need == Need::Texture && s.tex) return true;
        if (need == Need::Texture && s.pixels) {
            s.tex.reset(SDL_CreateTextureFromSurface(renderer.get(), s.pixels.get()));
            if (!s.tex) return false;
            SDL_SetTextureScaleMode(s.tex.get(), SDL_ScaleModeLinear);  // a turned copy is smoothed
            s.pixels.reset();
            s.store.reset();
            s.capacity = 0;
            return true;
        }
    }
    if (!restorePixels(t, c)) return false;
    s.tex.reset();
    s.pixels.reset();
    // A picture scaled afresh every frame (the puck shrinking into place) keeps its block
    // while the sizes stay above a quarter of it: a new block each frame costs as much as
    // the scaling (every page of it is new).
    std::unique_ptr<Uint32[]> store = std::move(s.store);
    std::size_t capacity = s.capacity;
    const std::size_t size = static_cast<std::size_t>(w) * h;
    if (!store || size > capacity || size * 4 < capacity) {
        store.reset(new (std::nothrow) Uint32[size]);
        capacity = size;
        if (!store) return false;
    }
    s = {};
    SurfacePtr into = scaledOver(c.pixels.get(), store.get(), w, h, ownStretch());
    if (!into) return false;
    s.runs = findRuns(into.get());
    s.pixels = std::move(into);
    s.store = std::move(store);
    s.capacity = capacity;
    s.w = w;
    s.h = h;
    if (partGoesOnceScaled(t, c)) c.pixels.reset();
    if (need == Need::Runs && !c.whole) packRuns(s);
    return need != Need::Texture || scalePart(t, c, w, h, Need::Texture);
}

SDL_Surface* SdlRenderer::directTarget() {
    if (!softwareRenderer || inLayer) return nullptr;
    SDL_Surface* target = window ? SDL_GetWindowSurface(window) : surface.get();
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
        SDL_RenderFlush(renderer.get());
        const BlitKind kind = alpha < 255 ? BlitKind::Faded : t.opaque ? BlitKind::Copy : BlitKind::Blend;
        stretchRect(kind, c.pixels.get(), w, h, target, originX + x0, originY + y0, clip, alpha);
        return;
    }
    if (!scalePart(t, c, w, h, target ? Need::Runs : Need::Texture)) return;
    const Scaled& s = c.scaled;
    if (target) {
        SDL_RenderFlush(renderer.get());  // what SDL still holds goes under
        for (const Scaled::Run& r : s.runs) {
            if (r.maxAlpha * alpha / 255 == 0) continue;  // adds nothing at this fade
            const BlitKind kind = alpha < 255 ? BlitKind::Faded : r.opaque ? BlitKind::Copy : BlitKind::Blend;
            const int x = originX + x0 + r.r.x, y = originY + y0 + r.r.y;
            if (s.packed)
                blitRect(kind, s.packed.get() + r.at, r.r.w * 4, {0, 0, r.r.w, r.r.h}, target, x, y, clip, alpha);
            else
                blitRect(kind, s.pixels.get(), r.r, target, x, y, clip, alpha);
        }
        return;
    }
    SDL_SetTextureAlphaMod(s.tex.get(), alpha);
    for (const Scaled::Run& r : s.runs) {
        if (r.maxAlpha * alpha / 255 == 0) continue;
        SDL_SetTextureBlendMode(s.tex.get(), r.opaque && alpha == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        const SDL_Rect to{x0 + r.r.x, y0 + r.r.y, r.r.w, r.r.h};
        SDL_RenderCopy(renderer.get(), s.tex.get(), &r.r, &to);
    }
}

}  // namespace rk::engine::platform
