#include "screens/register.hpp"

#include "screens/game_mode_selection.hpp"
#include "screens/game_over_scene.hpp"
#include "screens/main_menu.hpp"
#include "screens/settings.hpp"
#include "screens/stats.hpp"

namespace rk::screens {

void registerScenes(engine::Runtime& rt) {
    engine::SceneManager& s = rt.scenes();
    s.registerScene("MainMenu", [] { return std::make_unique<MainMenu>(); });
    s.registerScene("GameModeSelection", [] { return std::make_unique<GameModeSelection>(); });
    s.registerScene("Settings", [] { return std::make_unique<Settings>(); });
    s.registerScene("Stats", [] { return std::make_unique<Stats>(); });
    s.registerScene("GameOverScene", [] { return std::make_unique<GameOverScene>(); });
}

}  // namespace rk::screens
