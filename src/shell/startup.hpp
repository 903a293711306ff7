#pragma once
#include <memory>
#include <string>

#include "engine/runtime.hpp"
#include "game/context.hpp"

namespace rk::shell {

struct StartOptions {
    services::Settings settings;
    // Services given here are used as they are (tests pass fakes); the others are our
    // own local implementations.
    services::Services inject;
    std::string firstScene = "Loading";
    engine::Params params = engine::Params();
    engine::SceneChange change = engine::fade(500);
};

// Start-up, once per launch: the game's context (flags, services, saved tables, ad
// placement), the application event handler, the scenes, then the first scene. The
// caller keeps the context until the runtime has stopped running frames.
[[nodiscard]] std::unique_ptr<game::GameContext> startUp(engine::Runtime& rt, const StartOptions& options = {});

// The application event handler.
bool onSystemEvent(game::GameContext& game, const engine::AppEvent& event);

// Registers every scene of the game with the scene manager.
void registerScenes(engine::Runtime& rt, game::GameContext& game);

}  // namespace rk::shell
