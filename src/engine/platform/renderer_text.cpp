// Text: fonts by name and pixel size, and each text object's picture kept until its text,
// colour or size changes.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <utility>

#include "engine/platform/renderer_parts.hpp"

namespace rk::engine::platform {

// Text is drawn from two caches: drawText keeps a texture for each key and asks here for a font
// only when that texture must be made, while measureText asks at each call. A font is looked up by
// name and pixel size, at least 1, then opened from its own file or else from the default one. A
// null result is stored too, so a failed font is not tried again at that size, unless assets are
// still arriving.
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
        // Returning before the emplace keeps the null out of the cache, which would otherwise make
        // the failure permanent.
        if (!f && assetsArriving()) return nullptr;  // not here yet: asked again later
        if (!f) warnOnce("missing font: fonts/default.ttf (" + std::string(TTF_GetError()) + ")");
    }
    return fonts.emplace(key, std::move(f)).first->second.get();
}

std::pair<double, double> SdlRenderer::measureText(const std::string& name, double size, const std::string& text) {
    TTF_Font* f = font(name, static_cast<int>(std::lround(size)));
    // Size 20 with four bytes of text gives 48 by 20.
    if (!f) return {size * 0.6 * text.size(), size};  // a guess keeps layout sane without fonts
    int w = 0, h = 0;
    // Empty text has no width but keeps the font's line height.
    if (text.empty()) {
        h = TTF_FontHeight(f);
    } else {
        TTF_SizeUTF8(f, text.c_str(), &w, &h);
    }
    return {static_cast<double>(w), static_cast<double>(h)};
}

void SdlRenderer::drawText(std::uint64_t key, unsigned version, const std::string& fontName, int px,
                           const std::string& text, Rgba color, const Placement& p, std::uint8_t alpha) {
    clearOnce();
    // From here beginLayer answers Unavailable, even if the text yields no texture.
    drawnAny = true;
    auto& tt = textTextures[key];
    // Colour is not compared, so a new colour shows only with a new version. A missing texture is
    // tried again at each draw.
    if (!tt.tex || tt.version != version || tt.px != px) {
        tt.tex.reset();
        if (TTF_Font* f = font(fontName, px)) {
            // Rendered at full alpha, since color.a is applied at each draw; fading needs no new
            // texture.
            SDL_Color c{color.r, color.g, color.b, 255};
            if (SurfacePtr s{TTF_RenderUTF8_Blended(f, text.c_str(), c)}) {
                tt.tex.reset(SDL_CreateTextureFromSurface(renderer.get(), s.get()));
                if (tt.tex) SDL_SetTextureBlendMode(tt.tex.get(), SDL_BLENDMODE_BLEND);
            }
        }
        tt.version = version;
        tt.px = px;
    }
    if (!tt.tex) return;
    // The two alphas multiply as ints: 128 and 128 give 16384 / 255, so 64.
    SDL_SetTextureAlphaMod(tt.tex.get(), static_cast<Uint8>(alpha * color.a / 255));
    const SDL_FRect dst{p.dst.x, p.dst.y, p.dst.w, p.dst.h};
    const SDL_FPoint pivot{p.pivot.x, p.pivot.y};
    renderCopy(renderer.get(), tt.tex.get(), nullptr, &dst, p.angle, &pivot);
}

}  // namespace rk::engine::platform
