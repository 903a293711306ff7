#pragma once
#include <deque>
#include <memory>
#include <string>

#include "api/game_network.hpp"
#include "engine/runtime.hpp"

namespace rk::services {

// Our own game network, for a machine that reaches no online service. It answers the
// sign-in steps after a short delay, keeps the unlocked achievements in a file of its
// own in the documents folder, and draws its banner and its list on the overlay layer.
// When unreachable, no request ever answers and nothing is shown.
class LocalGameNetwork : public GameNetwork, public std::enable_shared_from_this<LocalGameNetwork> {
public:
    static constexpr const char* kFile = "gameNetworkAchievements.json";
    // How long each sign-in step takes to answer, like a real service would.
    static constexpr double kInitMs = 300;
    static constexpr double kLoginMs = 600;
    static constexpr double kLocalPlayerMs = 300;
    // The banner appears a moment after the unlock, and stays this long.
    static constexpr double kBannerDelayMs = 400;
    static constexpr double kToastFadeInMs = 250;
    static constexpr double kToastHoldMs = 2600;
    static constexpr double kToastFadeOutMs = 500;
    static constexpr int kRowsPerPage = 8;

    LocalGameNetwork(engine::Runtime& rt, bool reachable);

    void init(const std::string& provider, GameNetworkCallback answer) override;
    void login(bool userInitiated, GameNetworkCallback answer) override;
    void loadLocalPlayer(GameNetworkCallback answer) override;
    void unlockAchievement(const std::string& identifier, double percentComplete, bool showsCompletionBanner) override;
    void showAchievements() override;
    void resetAchievements() override;

    bool isUnlocked(const std::string& identifier) const;
    bool isViewOpen() const { return static_cast<bool>(view_); }
    // Closes the list (the view's own Close button does the same).
    void closeView();

private:
    struct Toast {
        std::string heading, line;
    };
    engine::Runtime& rt_;
    bool reachable_;
    std::deque<Toast> toasts_;
    engine::Obj toast_;
    engine::Obj view_;
    engine::Obj viewPage_;
    int page_ = 0;
    int pendingViews_ = 0;

    void answerLater(double ms, GameNetworkCallback answer);
    void queueToast(Toast t);
    void showNextToast();
    void openView();
    void showPage(int page);
};

}  // namespace rk::services
