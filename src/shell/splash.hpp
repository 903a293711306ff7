#pragma once
#include "engine/runtime.hpp"

namespace rk::shell {

// The studio's mark; 2000 ms after it is built it fades to Loading2.
class Loading : public engine::Scene {
public:
    void create(const engine::Params& params) override;

private:
    void gotoLoading2();
};

// The game's own splash; 2000 ms after it is built it fades to the main menu.
class Loading2 : public engine::Scene {
public:
    void create(const engine::Params& params) override;

private:
    void gotoMainMenu();
};

// The stages of the assets a web page fetches (engine::Runtime::assetStage): the
// splashes' pictures first, then what the main menu adds (web/pack.mjs lists both).
constexpr int kSplashAssets = 1;
constexpr int kMenuAssets = 2;

// Where the splashes carry on after a web page has shown its own first splash for
// shownMs while the code arrived (the same pictures, the same times): the scene, and how
// long it has been on show (its "shownMs" param). Each splash still shows for its own time.
struct SplashStart {
    std::string scene;
    double shownMs = 0;
};
SplashStart splashAfter(double shownMs);
// Goes there, with no fade in from black: the page's splash is on show.
void carryOnSplashes(engine::Runtime& rt, double shownMs);

// "Loading" and "Loading2".
void registerSplashes(engine::Runtime& rt);

}  // namespace rk::shell
