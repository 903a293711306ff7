// The desktop build's platform: a window, or headless when asked.
#include "engine/platform/sdl_platform.hpp"

namespace rk::engine::platform {

std::unique_ptr<Platform> makePlatform(const Config& cfg) {
    if (cfg.headless) return std::make_unique<HeadlessPlatform>(cfg);
    return std::make_unique<WindowPlatform>(cfg);
}

}  // namespace rk::engine::platform
