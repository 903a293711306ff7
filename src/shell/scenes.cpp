#include "match/register.hpp"
#include "screens/register.hpp"
#include "shell/splash.hpp"
#include "shell/startup.hpp"

namespace rk::shell {

void registerScenes(engine::Runtime& rt, game::GameContext& game) {
    registerSplashes(rt);
    match::registerScenes(rt, game);
    screens::registerScenes(rt, game);
}

}  // namespace rk::shell
