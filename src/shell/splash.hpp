#pragma once
#include "engine/runtime.hpp"

namespace rk::shell {
// "Loading" and "Loading2".
void registerSplashes(engine::Runtime& rt);
}
