#include "shell/splash.hpp"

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
}  // namespace

// The timers start at the build, not when the fade in has finished, and nothing else
// shortens a splash: it has no listeners at all.
void Loading::create(const engine::Params&) {
    const double cw = rt().contentWidth(), ch = rt().contentHeight();
    image(*this, "Images/MorvSplash.png", 360, 570, cw / 2, ch / 2, "morvSplash");
    after(kShowMs, [this] { gotoLoading2(); });
    engine::Obj rocket = image(*this, "Images/rocket-hd.png", 110, 112, cw / 2, ch / 2 - 70, "rocket");
    rocket.setRotation(45);
    rocket.setAlpha(0);
    image(*this, "Images/morvText-hd.png", 320, 82, cw / 2, ch / 2 + 10, "morvText");
    tween(rocket, {.alpha = 1.0}, kFadeMs);
}

void Loading::gotoLoading2() { rt().scenes().gotoScene("Loading2", engine::fade(kFadeMs)); }

void Loading2::create(const engine::Params&) {
    const double cw = rt().contentWidth(), ch = rt().contentHeight();
    image(*this, "Images/splash.png", 360, 570, cw / 2, ch / 2, "splashImage");
    after(kShowMs, [this] { gotoMainMenu(); });
}

void Loading2::gotoMainMenu() { rt().scenes().gotoScene("MainMenu", engine::fade(kFadeMs)); }

void registerSplashes(engine::Runtime& rt) {
    rt.scenes().registerScene("Loading", [] { return std::make_unique<Loading>(); });
    rt.scenes().registerScene("Loading2", [] { return std::make_unique<Loading2>(); });
    // Their pictures come first on a page that fetches the rest while they show.
    rt.scenes().needsAssets("Loading", kSplashAssets);
    rt.scenes().needsAssets("Loading2", kSplashAssets);
}

}  // namespace rk::shell
