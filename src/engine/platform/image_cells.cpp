#include "engine/platform/image_cells.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace rk::engine::platform {
namespace {

inline Uint32 pixelAt(SDL_Surface* s, int x, int y) {
    return reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch)[x];
}

// Premultiplied, so that the colour of a see-through pixel does not count.
struct Premul {
    float r = 0, g = 0, b = 0, a = 0;
};
inline Premul premul(Uint32 p) {
    const float a = static_cast<float>(p >> 24);
    const float k = a / 255.0f;
    return {static_cast<float>((p >> 16) & 255) * k, static_cast<float>((p >> 8) & 255) * k,
            static_cast<float>(p & 255) * k, a};
}

// A cell read all over (a small one, compared at every pixel) is premultiplied once.
class CellView {
public:
    CellView(SDL_Surface* s, const SDL_Rect& c, bool whole) : s_(s), c_(c) {
        if (!whole) return;
        px_.resize(static_cast<size_t>(c.w) * c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) px_[static_cast<size_t>(y) * c.w + x] = premul(pixelAt(s, c.x + x, c.y + y));
    }
    Premul at(int x, int y) const {
        if (x < 0 || y < 0 || x >= c_.w || y >= c_.h) return {};
        if (px_.empty()) return premul(pixelAt(s_, c_.x + x, c_.y + y));
        return px_[static_cast<size_t>(y) * c_.w + x];
    }
    Premul bilinear(double x, double y) const {
        const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
        const float ux = static_cast<float>(x - ix), uy = static_cast<float>(y - iy);
        const Premul p00 = at(ix, iy), p10 = at(ix + 1, iy), p01 = at(ix, iy + 1), p11 = at(ix + 1, iy + 1);
        auto mix = [&](float a, float b, float c, float d) {
            return (a * (1 - ux) + b * ux) * (1 - uy) + (c * (1 - ux) + d * ux) * uy;
        };
        return {mix(p00.r, p10.r, p01.r, p11.r), mix(p00.g, p10.g, p01.g, p11.g), mix(p00.b, p10.b, p01.b, p11.b),
                mix(p00.a, p10.a, p01.a, p11.a)};
    }

private:
    SDL_Surface* s_;
    SDL_Rect c_;
    std::vector<Premul> px_;
};

}  // namespace

std::vector<ImageCell> findCells(SDL_Surface* s, int cw, int ch) {
    std::vector<ImageCell> cells;
    if (!s || cw <= 0 || ch <= 0 || s->format->format != SDL_PIXELFORMAT_ARGB8888) return cells;
    const int cols = s->w / cw, rows = s->h / ch;
    if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < cols; ++col) {
            int x0 = cw, y0 = ch, x1 = -1, y1 = -1;
            for (int y = 0; y < ch; ++y) {
                for (int x = 0; x < cw; ++x) {
                    if ((pixelAt(s, col * cw + x, row * ch + y) >> 24) == 0) continue;
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y);
                }
            }
            ImageCell c;
            if (x1 >= 0)
                c.box = {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
            else
                c.sameTurned = 1;  // nothing to turn
            cells.push_back(c);
        }
    }
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    return cells;
}

bool looksSameTurned(SDL_Surface* s, const SDL_Rect& cell) {
    if (!s || s->format->format != SDL_PIXELFORMAT_ARGB8888 || cell.w <= 0 || cell.h <= 0) return false;
    // Resampling smears an antialiased edge by tens of levels at single pixels: compare
    // both sides through a 3 by 3 blur, which keeps a detail of three pixels or more at
    // full strength. A detail that turns with the picture then stands out at one place,
    // or a broad shading that turns with it over the cell.
    constexpr float kMaxPixel = 48, kMaxMean = 2.5f;
    if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
    const double cx = (cell.w - 1) / 2.0, cy = (cell.h - 1) / 2.0;
    // Every pixel of a small cell; on big ones a sample is plenty.
    const int step = std::max(1, std::min(cell.w, cell.h) / 100);
    // Samples this close share most of their blurs' pixels: each is read once.
    const bool dense = step <= 2;
    const CellView v(s, cell, dense);
    // The unturned side of each sample, through the blur: the same at every angle.
    std::vector<Premul> unturned;
    for (int y = 0; y < cell.h; y += step) {
        for (int x = 0; x < cell.w; x += step) {
            Premul o;
            for (int j = -1; j <= 1; ++j) {
                for (int i = -1; i <= 1; ++i) {
                    const Premul b = v.at(x + i, y + j);
                    o.r += b.r, o.g += b.g, o.b += b.b, o.a += b.a;
                }
            }
            unturned.push_back(o);
        }
    }
    bool same = true;
    // Angles that share no symmetry with each other, so a square or a cross fails.
    for (double deg : {90.0, 45.0, 30.0, 17.0}) {
        const double rad = deg * 3.14159265358979323846 / 180, cs = std::cos(rad), sn = std::sin(rad);
        // Where pixel (x, y) comes from turned, read once: the blurs of neighbouring
        // samples share most of their pixels.
        const int tw = cell.w + 2;
        std::vector<Premul> turned(dense ? static_cast<size_t>(tw) * (cell.h + 2) : 0);
        std::vector<bool> known(turned.size());
        auto turnedAt = [&](int x, int y) {
            const double dx = x - cx, dy = y - cy;
            if (!dense) return v.bilinear(cx + cs * dx - sn * dy, cy + sn * dx + cs * dy);
            const size_t k = static_cast<size_t>(y + 1) * tw + (x + 1);
            if (!known[k]) {
                turned[k] = v.bilinear(cx + cs * dx - sn * dy, cy + sn * dx + cs * dy);
                known[k] = true;
            }
            return turned[k];
        };
        double sum = 0;
        long count = 0;
        const Premul* o = unturned.data();
        for (int y = 0; y < cell.h && same; y += step) {
            for (int x = 0; x < cell.w; x += step, ++count, ++o) {
                Premul t;
                for (int j = -1; j <= 1; ++j) {
                    for (int i = -1; i <= 1; ++i) {
                        const Premul a = turnedAt(x + i, y + j);
                        t.r += a.r, t.g += a.g, t.b += a.b, t.a += a.a;
                    }
                }
                const float d = std::max({std::fabs(t.r - o->r), std::fabs(t.g - o->g), std::fabs(t.b - o->b),
                                          std::fabs(t.a - o->a)}) /
                                9;
                if (d > kMaxPixel) {
                    same = false;
                    break;
                }
                sum += d;
            }
        }
        if (!same || sum / static_cast<double>(std::max(1L, count)) > kMaxMean) {
            same = false;
            break;
        }
    }
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    return same;
}

}  // namespace rk::engine::platform
