/*
 * Passes straight through: create() keeps the level, enter() immediately replaces the match scene
 * of that kind, and exit() removes the relay itself.
 */
#include "match/dummy_scene.hpp"

namespace rk::match {

void DummyScene::create(const engine::Params& params) {
    if (const auto level = params.number("difficultyLevel")) {
        difficultyLevel_ = *level;
    } else {
        rt().log("dummyScene: no difficultyLevel given; reopening the two-player match");
        difficultyLevel_ = game::kTwoPlayerLevel;
    }
}

void DummyScene::enter() {
    engine::SceneManager& scenes = rt().scenes();
    const std::string match = difficultyLevel_ == game::kTwoPlayerLevel ? "2player" : "1player";
    // Must come before gotoScene, so that no earlier match is left under the name being opened.
    scenes.removeScene(match);
    scenes.gotoScene(match, engine::noEffect(), {{"difficultyLevel", difficultyLevel_}});
}

// Gone once left, so the next restart builds it anew.
void DummyScene::exit() {
    const std::string self = sceneName();
    rt().scenes().removeScene(self);
}

}  // namespace rk::match
