#include "game/context.hpp"

namespace rk::shell {

Context& context() {
    static Context ctx;
    return ctx;
}

void turnOnShouldPauseGame() { flags().shouldPauseGame = true; }
void turnOffShouldPauseGame() { flags().shouldPauseGame = false; }
void changeResumeGameState() { flags().gameResume = false; }

void offlineAlert() {
    runtime().alerts().show("Google Play Game Service Offline", "You are not logged in to Google.", {"OK"});
}

}  // namespace rk::shell
