#include "match/register.hpp"
#include "screens/register.hpp"
#include "shell/splash.hpp"
#include "shell/startup.hpp"

namespace rk::shell {

void registerScenes(engine::Runtime& rt) {
    registerSplashes(rt);
    match::registerScenes(rt);
    screens::registerScenes(rt);
}

}  // namespace rk::shell
