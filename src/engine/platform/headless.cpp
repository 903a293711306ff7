#include "engine/platform/sdl_platform.hpp"

namespace rk::engine::platform {

namespace {
// Set before SDL starts: the dummy drivers show and play nothing.
Config silenced(Config cfg) {
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 0);
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    return cfg;
}
}  // namespace

HeadlessPlatform::HeadlessPlatform(Config cfg) : SdlPlatform(silenced(std::move(cfg)), SDL_INIT_EVENTS) {}

void HeadlessPlatform::open(const Screen& screen) {
    renderer_ = std::make_unique<SdlRenderer>(nullptr, screen, cfg_.warn);
}

void HeadlessPlatform::runLoop(const std::function<Turn(bool)>& turn) {
    while (!turn(false).quit) {
    }
}

}  // namespace rk::engine::platform
