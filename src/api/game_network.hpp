#pragma once
#include <functional>
#include <string>

namespace rk::services {

// The answer of a game network request. The game's sign-in does not look at it.
struct GameNetworkAnswer {
    bool isError = false;
    std::string message;
};

using GameNetworkCallback = std::function<void(const GameNetworkAnswer&)>;

// The game network service (achievements, sign-in). Answers arrive later, on the event
// thread, or never when the service cannot be reached.
class GameNetwork {
public:
    virtual ~GameNetwork() = default;
    virtual void init(const std::string& provider, GameNetworkCallback answer) = 0;
    virtual void login(bool userInitiated, GameNetworkCallback answer) = 0;
    virtual void loadLocalPlayer(GameNetworkCallback answer) = 0;
    virtual void unlockAchievement(const std::string& identifier, double percentComplete,
                                   bool showsCompletionBanner) = 0;
    virtual void showAchievements() = 0;
    virtual void resetAchievements() = 0;
};

}  // namespace rk::services
