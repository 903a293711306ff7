#include "shell/splash.hpp"

namespace rk::shell {
void registerSplashes(engine::Runtime&) {}
}
