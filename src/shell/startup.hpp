#pragma once
#include <string>

#include "engine/runtime.hpp"
#include "game/context.hpp"

namespace rk::shell {

struct StartOptions {
    services::Settings settings;
    // Services given here are used as they are (tests pass fakes); the others are our
    // own local implementations.
    Services inject;
    std::string firstScene = "Loading";
    engine::Params params = engine::Params::object();
    engine::SceneChange change = engine::fade(500);
};

// Start-up, once per launch: the global flags and functions, the services, the
// application event handler, then the first scene.
void startUp(engine::Runtime& rt, StartOptions options = {});

// The application event handler.
bool onSystemEvent(const engine::AppEvent& event);

// Registers every scene of the game with the scene manager.
void registerScenes(engine::Runtime& rt);

}  // namespace rk::shell
