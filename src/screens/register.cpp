/*
 * Tells the scene manager how to build each menu screen by name, so that other code can open one
 * with just its string.
 */
#include "screens/register.hpp"

#include "screens/game_mode_selection.hpp"
#include "screens/game_over_scene.hpp"
#include "screens/main_menu.hpp"
#include "screens/online_screen.hpp"
#include "screens/settings.hpp"
#include "screens/stats.hpp"

namespace rk::screens {

// Each factory captures game by reference and hands it to the scene it makes, so the context has
// to outlive every later scene change, not just this call.
void registerScenes(engine::Runtime& rt, game::GameContext& game) {
    engine::SceneManager& s = rt.scenes();
    s.registerScene("MainMenu", [&game] { return std::make_unique<MainMenu>(game); });
    s.registerScene("GameModeSelection", [&game] { return std::make_unique<GameModeSelection>(game); });
    s.registerScene("Settings", [&game] { return std::make_unique<Settings>(game); });
    s.registerScene("Stats", [&game] { return std::make_unique<Stats>(game); });
    s.registerScene("Online", [&game] { return std::make_unique<OnlineScreen>(game); });
    s.registerScene("GameOverScene", [&game] { return std::make_unique<GameOverScene>(game); });
}

}  // namespace rk::screens
