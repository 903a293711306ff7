#pragma once
#include "engine/runtime.hpp"

namespace rk::match {
// "1player", "2player" and "dummyScene".
void registerScenes(engine::Runtime& rt);
}  // namespace rk::match
