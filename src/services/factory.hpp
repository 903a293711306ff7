#pragma once
#include <memory>
#include <string>

#include "api/game_network.hpp"
#include "api/settings.hpp"
#include "api/social_network.hpp"
#include "engine/runtime.hpp"

namespace rk::services {

// Our own implementations, which work on a machine that reaches no online service.
std::shared_ptr<GameNetwork> makeGameNetwork(engine::Runtime& rt, const Settings& settings);
std::shared_ptr<SocialNetwork> makeSocialNetwork(engine::Runtime& rt, const Settings& settings);

}  // namespace rk::services
