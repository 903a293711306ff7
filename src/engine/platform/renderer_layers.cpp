// Static layers: a group marked static is drawn once into a texture of the content area's
// pixel size and copied, opaque, while nothing in it changes.
#include "engine/platform/renderer_parts.hpp"

namespace rk::engine::platform {

void SdlRenderer::forget(std::uint64_t key) {
    textTextures.erase(key);
    layers.erase(key);
}

// Only an opaque layer at the bottom of the frame draws exactly what the group would:
// anything else is drawn directly.
LayerUse SdlRenderer::beginLayer(std::uint64_t key, std::uint64_t state) {
    if (inLayer || drawnAny) return LayerUse::Unavailable;
    // The picture depends on the content area's pixel size too.
    for (int v : {viewport.w, viewport.h}) state = (state ^ static_cast<std::uint64_t>(v)) * 1099511628211ull;
    Layer& l = layers[key];
    if (!l.tex || l.w != viewport.w || l.h != viewport.h) {
        l.tex.reset();
        l.tex.reset(SDL_CreateTexture(renderer.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, viewport.w,
                                      viewport.h));
        l.w = viewport.w;
        l.h = viewport.h;
        l.state = ~state;
        if (!l.tex) {
            layers.erase(key);
            return LayerUse::Unavailable;
        }
        SDL_SetTextureBlendMode(l.tex.get(), SDL_BLENDMODE_NONE);
    }
    if (l.state == state) {
        endLayer(key);
        return LayerUse::Current;
    }
    l.state = state;
    ++l.draws;
    drawInto(l.tex.get());
    SDL_SetRenderDrawColor(renderer.get(), 0, 0, 0, 255);
    SDL_RenderClear(renderer.get());
    SDL_Rect clip{0, 0, l.w, l.h};
    SDL_RenderSetClipRect(renderer.get(), &clip);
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
    SDL_GetRendererOutputSize(renderer.get(), &ow, &oh);
    if (viewport.x == 0 && viewport.y == 0 && viewport.w == ow && viewport.h == oh)
        clearPending = false;  // the layer covers every pixel
    else
        clearOnce();
    const SDL_Rect whole{0, 0, l.w, l.h};
    SDL_RenderCopy(renderer.get(), l.tex.get(), nullptr, &whole);
    drawnAny = true;
}

}  // namespace rk::engine::platform
