// Turned copies: whether a round picture looks the same turned (then it is copied
// straight), our own exact turn into kept room, and SDL's turn where ours differs, each
// checked once against SDL's own turned copy.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <future>

#include "engine/platform/renderer_parts.hpp"

namespace rk::engine::platform {

namespace {

// The cell's part put back in its cell, so that it turns about the whole cell's centre.
SurfacePtr wholeCell(SDL_Surface* part, const SDL_Rect& box, int cw, int ch) {
    SurfacePtr whole(SDL_CreateRGBSurfaceWithFormat(0, cw, ch, 32, SDL_PIXELFORMAT_ARGB8888));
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
    auto whole = std::make_shared<SurfacePtr>(wholeCell(c.pixels.get(), c.info.box, cw, ch));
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
    SurfacePtr whole = wholeCell(c.pixels.get(), c.info.box, t.cw, t.ch);
    c.info.sameTurned = whole && looksSameTurned(whole.get(), SDL_Rect{0, 0, t.cw, t.ch}) ? 1 : 0;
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
    TexturePtr into(SDL_CreateTexture(renderer.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, bw, bh));
    bool ok = out && into && drawInto(into.get());
    if (ok) {
        SDL_SetRenderDrawColor(renderer.get(), 0, 0, 0, 0);
        SDL_RenderClear(renderer.get());
        SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_NONE);
        SDL_SetTextureAlphaMod(tex, 255);
        const SDL_FRect at{static_cast<float>(-x), static_cast<float>(-y), w, h};
        ok = SDL_RenderCopyExF(renderer.get(), tex, nullptr, &at, angle, &pivot, SDL_FLIP_NONE) == 0 &&
             SDL_RenderReadPixels(renderer.get(), nullptr, SDL_PIXELFORMAT_ARGB8888, out->pixels, out->pitch) == 0;
    }
    into.reset();
    backToScreen();
    if (!ok) out.reset();
    return out;
}

namespace {
constexpr int kCheckW = 23, kCheckH = 17, kCheckSide = 64;  // the noisy picture, the ground it goes on
}  // namespace

// Whether ours, a turned copy of a noisy picture blended onto a copy of a noisy ground by
// our copies, gives what SDL's turned copy gives on this machine, in every case.
bool SdlRenderer::turnsAsSdl(Uint32 seed, const std::vector<TurnCase>& cases, const TurnedByUs& ours) {
    constexpr int kW = kCheckW, kH = kCheckH, kT = kCheckSide;
    SurfacePtr src(SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888));
    SurfacePtr ground(SDL_CreateRGBSurfaceWithFormat(0, kT, kT, 32, SDL_PIXELFORMAT_ARGB8888));
    SurfacePtr mine(SDL_CreateRGBSurfaceWithFormat(0, kT, kT, 32, SDL_PIXELFORMAT_ARGB8888));
    SurfacePtr theirs(SDL_CreateRGBSurfaceWithFormat(0, kT, kT, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!src || !ground || !mine || !theirs) return false;
    fillNoise(src.get(), seed);
    fillNoise(ground.get(), seed, 0xff000000u);
    TexturePtr tex(SDL_CreateTextureFromSurface(renderer.get(), src.get()));
    TexturePtr direct(SDL_CreateTexture(renderer.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, kT, kT));
    if (!tex || !direct) return false;
    SDL_SetTextureScaleMode(tex.get(), SDL_ScaleModeLinear);
    bool same = true;
    for (const TurnCase& k : cases) {
        std::memcpy(mine->pixels, ground->pixels, static_cast<size_t>(ground->pitch) * kT);
        if (!ours(k, tex.get(), src.get(), mine.get())) return false;
        SDL_UpdateTexture(direct.get(), nullptr, ground->pixels, ground->pitch);
        same = same && drawInto(direct.get());
        if (same) {
            SDL_SetTextureBlendMode(tex.get(), SDL_BLENDMODE_BLEND);
            SDL_SetTextureAlphaMod(tex.get(), k.alpha);
            same =
                SDL_RenderCopyExF(renderer.get(), tex.get(), nullptr, &k.at, k.angle, &k.pivot, SDL_FLIP_NONE) == 0 &&
                SDL_RenderReadPixels(renderer.get(), nullptr, SDL_PIXELFORMAT_ARGB8888, theirs->pixels,
                                     theirs->pitch) == 0;
        }
        backToScreen();
        for (int row = 0; row < kT && same; ++row)
            same = std::memcmp(static_cast<Uint8*>(mine->pixels) + row * mine->pitch,
                               static_cast<Uint8*>(theirs->pixels) + row * theirs->pitch, kT * 4) == 0;
    }
    return same;
}

// Whether a turned copy SDL made, kept and blended on by our copies, gives SDL's turned
// copy: faded and not, about an odd pivot.
bool SdlRenderer::ownTurnedCopies() {
    if (turnMatches >= 0) return turnMatches == 1;
    turnMatches = 0;
    const std::vector<TurnCase> cases = {{{20.6f, 19.2f, kCheckW, kCheckH}, 33.3, {11.5f, 8.5f}, 255},
                                         {{17.1f, 23.9f, kCheckW, kCheckH}, 201.7, {3.2f, 14.0f}, 130}};
    const bool same =
        turnsAsSdl(77, cases, [this](const TurnCase& k, SDL_Texture* tex, SDL_Surface*, SDL_Surface* onto) {
            int x = 0, y = 0;
            SurfacePtr turned = turnedBySdl(tex, kCheckW, kCheckH, k.angle, k.pivot, x, y);
            if (!turned) return false;
            blitRect(k.alpha < 255 ? BlitKind::Faded : BlitKind::Blend, turned.get(), {0, 0, turned->w, turned->h},
                     onto, static_cast<int>(k.at.x) + x, static_cast<int>(k.at.y) + y, {0, 0, kCheckSide, kCheckSide},
                     k.alpha);
            return true;
        });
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
    if (!k.pixels) k.pixels = turnedBySdl(c.scaled.tex.get(), part.w, part.h, angle, pivot, k.x, k.y);
    if (!k.pixels) return false;
    SDL_RenderFlush(renderer.get());
    // SDL's place for the copy: cut towards zero.
    const int x = static_cast<int>(originX + part.x), y = static_cast<int>(originY + part.y);
    const SDL_Rect clip{originX, originY, viewport.w, viewport.h};
    blitRect(alpha < 255 ? BlitKind::Faded : BlitKind::Blend, k.pixels.get(), {0, 0, k.pixels->w, k.pixels->h}, target,
             x + k.x, y + k.y, clip, alpha);
    return true;
}

// Whether our turn, blended on by our copies, gives SDL's turned copy: the kept copies'
// cases and one more.
bool SdlRenderer::ownTurns() {
    if (ownTurnMatches >= 0) return ownTurnMatches == 1;
    ownTurnMatches = 0;
    SurfacePtr turned(SDL_CreateRGBSurfaceWithFormat(0, kCheckSide, kCheckSide, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!turned) return false;
    const std::vector<TurnCase> cases = {{{20.6f, 19.2f, kCheckW, kCheckH}, 33.3, {11.5f, 8.5f}, 255},
                                         {{17.1f, 23.9f, kCheckW, kCheckH}, 201.7, {3.2f, 14.0f}, 130},
                                         {{21.0f, 20.4f, kCheckW, kCheckH}, -47.25, {11.5f, 8.5f}, 255}};
    const bool same =
        turnsAsSdl(91, cases, [&turned](const TurnCase& k, SDL_Texture*, SDL_Surface* src, SDL_Surface* onto) {
            TurnBox box;
            if (!turnedBox(kCheckW, kCheckH, k.angle, k.pivot, box) || box.w > kCheckSide || box.h > kCheckSide)
                return false;
            turnInto(src, k.angle, k.pivot, box, static_cast<Uint32*>(turned->pixels), turned->pitch / 4);
            blitRect(k.alpha < 255 ? BlitKind::Faded : BlitKind::Blend, turned.get(), {0, 0, box.w, box.h}, onto,
                     static_cast<int>(k.at.x) + box.x, static_cast<int>(k.at.y) + box.y, {0, 0, kCheckSide, kCheckSide},
                     k.alpha);
            return true;
        });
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
    if (!scalePart(t, c, w, h, Need::Pixels) || !c.scaled.pixels) return false;
    SurfacePtr& room = turnRoom;
    if (!room || room->w < box.w || room->h < box.h) {
        // Room for any turn about this pivot: the farthest corner from it, either way.
        const double reach = std::hypot(std::max(pivot.x, w - pivot.x), std::max(pivot.y, h - pivot.y));
        const int side = std::max({box.w, box.h, static_cast<int>(std::ceil(2 * reach)) + 4});
        room.reset(SDL_CreateRGBSurfaceWithFormat(0, side, side, 32, SDL_PIXELFORMAT_ARGB8888));
        if (!room) return false;
    }
    turnInto(c.scaled.pixels.get(), angle, pivot, box, static_cast<Uint32*>(room->pixels), room->pitch / 4);
    SDL_RenderFlush(renderer.get());
    // SDL's place for the copy: its corner cut towards zero, then the viewport's offset.
    const int x = static_cast<int>(part.x) + originX + box.x, y = static_cast<int>(part.y) + originY + box.y;
    const SDL_Rect clip{originX, originY, viewport.w, viewport.h};
    blitRect(alpha < 255 ? BlitKind::Faded : BlitKind::Blend, room.get(), {0, 0, box.w, box.h}, target, x, y, clip,
             alpha);
    return true;
}

}  // namespace rk::engine::platform
