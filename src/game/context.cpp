/*
 * Builds the state shared by the scenes and shows the alert for a missing sign-in.
 */
#include "game/context.hpp"

namespace rk::game {

// The ads member takes the services member, not `given`, which has been moved from; services must
// stay declared before ads.
GameContext::GameContext(engine::Runtime& runtime, services::Services given)
    : rt(runtime), services(std::move(given)), tables(runtime.documentsDir()), ads(runtime, services) {}

void GameContext::offlineAlert() {
    rt.alerts().show("Google Play Game Service Offline", "You are not logged in to Google.", {"OK"});
}

}  // namespace rk::game
