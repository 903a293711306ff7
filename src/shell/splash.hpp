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

// "Loading" and "Loading2".
void registerSplashes(engine::Runtime& rt);

}  // namespace rk::shell
