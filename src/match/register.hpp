#pragma once
#include "engine/runtime.hpp"

namespace rk::game {
struct GameContext;
}

namespace rk::match {
// "1player", "2player" and "dummyScene".
void registerScenes(engine::Runtime& rt, game::GameContext& game);
}  // namespace rk::match
