#pragma once
// The software renderer's straight copies of a picture, done on the pixels themselves:
// the same pixels SDL's own blitters give, without their per-copy set-up and generic
// per-pixel loop (a faded copy costs SDL a division per channel).
#include <SDL.h>

namespace rk::engine::platform {

enum class BlitKind {
    Copy,   // opaque pixels, unchanged
    Blend,  // blended by each pixel's alpha
    Faded,  // blended by each pixel's alpha times the copy's alpha (below 255)
};

// n pixels of src onto dst, both ARGB8888 (dst may be XRGB8888: its top byte is then
// left as any value).
void blitRow(BlitKind kind, const Uint32* src, Uint32* dst, int n, Uint8 alpha);

// The part from of src onto dst with its corner at (x, y), inside clip (dst's pixels).
// Both surfaces 32-bit ARGB order, unlocked ones.
void blitRect(BlitKind kind, const SDL_Surface* src, SDL_Rect from, SDL_Surface* dst, int x, int y,
              const SDL_Rect& clip, Uint8 alpha);
// The same from pixels pitch bytes a row.
void blitRect(BlitKind kind, const Uint32* pixels, int pitch, SDL_Rect from, SDL_Surface* dst, int x, int y,
              const SDL_Rect& clip, Uint8 alpha);

// Whether blitRow gives SDL's blitters' pixels on this machine for kind (SDL picks its
// per-pixel blend by what the processor can do), onto a target of format.
bool blitMatchesSdl(BlitKind kind, Uint32 format);

// Linear scaling as SDL_SoftStretchLinear does it: each pixel from the four source pixels
// around its centre, weighed in 128ths each way, the source place kept in 16.16 steps.
// The whole of src (ARGB8888, at most 8192 pixels a side) scaled to dst's size:
bool stretchInto(const SDL_Surface* src, SDL_Surface* dst);
// src scaled to w by h pixels with its corner at (x, y) on dst, of which only what falls
// inside clip is made, drawn by kind (Blend or Faded: see-through pixels are left out).
void stretchRect(BlitKind kind, const SDL_Surface* src, int w, int h, SDL_Surface* dst, int x, int y,
                 const SDL_Rect& clip, Uint8 alpha);
// Whether the scaling above gives SDL_SoftStretchLinear's pixels on this machine.
bool stretchMatchesSdl();

// Turning as SDL's software renderer does it (smoothed): each pixel of the turned picture
// from the four source pixels around where it comes from, its place stepped in 16.16 fixed
// point from the turn's sine and cosine. The turned picture's box, from the copy's corner,
// for a w by h picture turned by angle (degrees, clockwise) about pivot; false for a turn by
// a whole number of right angles, which SDL does another way.
struct TurnBox {
    int x = 0, y = 0, w = 0, h = 0;
};
bool turnedBox(int w, int h, double angle, SDL_FPoint pivot, TurnBox& box);
// src (ARGB8888) turned into out, box.w by box.h pixels, pitch pixels a row; a pixel with
// nothing under it is clear. No allocation.
void turnInto(const SDL_Surface* src, double angle, SDL_FPoint pivot, const TurnBox& box, Uint32* out, int pitch);

// Every pixel of s (32 bits) from a fixed sequence that goes on from seed, or'ed with
// orMask: the pictures our checks against SDL compare on.
void fillNoise(SDL_Surface* s, Uint32& seed, Uint32 orMask = 0);

}  // namespace rk::engine::platform
