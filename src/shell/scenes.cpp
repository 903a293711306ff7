#include "match/register.hpp"
#include "screens/register.hpp"
#include "shell/splash.hpp"
#include "shell/startup.hpp"

namespace rk::shell {

void registerScenes(engine::Runtime& rt, game::GameContext& game) {
    registerSplashes(rt);
    match::registerScenes(rt, game);
    screens::registerScenes(rt, game);
    // On a page that fetches the assets in stages, the menu comes once its pictures and
    // sounds are in; every other scene waits for all of them.
    rt.scenes().needsAssets("MainMenu", kMenuAssets);
}

}  // namespace rk::shell
