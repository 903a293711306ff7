#include "shell/splash.hpp"

#include <algorithm>

namespace rk::shell {

namespace {
constexpr double kShowMs = 2000;
constexpr double kFadeMs = 500;

engine::Obj image(engine::Scene& s, const std::string& path, double w, double h, double x, double y,
                  const std::string& name) {
    engine::Obj o = s.rt().display().newImage(s.view(), path, w, h);
    o.setPosition(x, y);
    o.setName(name);
    return o;
}

// How long the page showed this splash before the game took it over (0 natively).
double shownMs(const engine::Params& params) { return std::max(0.0, params.number("shownMs", 0)); }
}  // namespace

// The timers start at the build, not when the fade in has finished, and nothing else
// shortens a splash: it has no listeners at all.
void Loading::create(const engine::Params& params) {
    const double cw = rt().contentWidth(), ch = rt().contentHeight();
    const double shown = shownMs(params);
    image(*this, "Images/MorvSplash.png", 360, 570, cw / 2, ch / 2, "morvSplash");
    after(std::max(0.0, kShowMs - shown), [this] { gotoLoading2(); });
    engine::Obj rocket = image(*this, "Images/rocket-hd.png", 110, 112, cw / 2, ch / 2 - 70, "rocket");
    rocket.setRotation(45);
    rocket.setAlpha(std::min(1.0, shown / kFadeMs));
    image(*this, "Images/morvText-hd.png", 320, 82, cw / 2, ch / 2 + 10, "morvText");
    if (shown < kFadeMs) tween(rocket, {.alpha = 1.0}, kFadeMs - shown);
}

void Loading::gotoLoading2() { rt().scenes().gotoScene("Loading2", engine::fade(kFadeMs)); }

void Loading2::create(const engine::Params& params) {
    const double cw = rt().contentWidth(), ch = rt().contentHeight();
    image(*this, "Images/splash.png", 360, 570, cw / 2, ch / 2, "splashImage");
    after(std::max(0.0, kShowMs - shownMs(params)), [this] { gotoMainMenu(); });
}

void Loading2::gotoMainMenu() { rt().scenes().gotoScene("MainMenu", engine::fade(kFadeMs)); }

// Loading2 is built as Loading's timer ends, 2000 ms after Loading was.
SplashStart splashAfter(double shownMs) {
    shownMs = std::max(0.0, shownMs);
    if (shownMs < kShowMs) return {"Loading", shownMs};
    return {"Loading2", shownMs - kShowMs};
}

void carryOnSplashes(engine::Runtime& rt, double shownMs) {
    const SplashStart at = splashAfter(shownMs);
    rt.scenes().gotoScene(at.scene, engine::noEffect(), engine::Params{{"shownMs", at.shownMs}});
}

void registerSplashes(engine::Runtime& rt) {
    rt.scenes().registerScene("Loading", [] { return std::make_unique<Loading>(); });
    rt.scenes().registerScene("Loading2", [] { return std::make_unique<Loading2>(); });
    // Their pictures come first on a page that fetches the rest while they show.
    rt.scenes().needsAssets("Loading", kSplashAssets);
    rt.scenes().needsAssets("Loading2", kSplashAssets);
}

}  // namespace rk::shell
