#pragma once
#include "engine/runtime.hpp"

namespace rk::game {
struct GameContext;
}

namespace rk::screens {
// "MainMenu", "GameModeSelection", "Settings", "Stats" and "GameOverScene".
void registerScenes(engine::Runtime& rt, game::GameContext& game);
}  // namespace rk::screens
