#pragma once
#include "engine/runtime.hpp"

namespace rk::screens {
// "MainMenu", "GameModeSelection", "Settings", "Stats" and "GameOverScene".
void registerScenes(engine::Runtime& rt);
}  // namespace rk::screens
