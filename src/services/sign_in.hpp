#pragma once
#include <functional>
#include <memory>

#include "services/game_network.hpp"

namespace rk::services {

// The sign-in chain: initialise with the provider "google", then a login marked as
// started by the user, then the local player; each step is sent when the previous one
// answers, whatever the answer. signedIn runs when the local player answers. A step
// that never answers ends the chain there, and so does a network that is gone.
void startSignIn(const std::shared_ptr<GameNetwork>& network, std::function<void()> signedIn);

}  // namespace rk::services
