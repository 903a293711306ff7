#pragma once
#include <memory>
#include <string>

#include "api/ad_services.hpp"
#include "engine/runtime.hpp"
#include "game/constants.hpp"
#include "records/wins.hpp"
#include "screens/ui.hpp"

namespace rk::screens {

// The end of a match: the blinking winner, home, rematch and, after a solo win, share.
class GameOverScene : public engine::Scene {
public:
    explicit GameOverScene(game::GameContext& game) : game_(game) {}

    void create(const engine::Params& params) override;
    void enter() override;
    void exit() override;

    // The player has beaten the computer.
    bool isSoloWin() const { return aiSpeed != game::kTwoPlayerLevel && winner == "1player"; }

    std::string winner;
    double aiSpeed = game::kTwoPlayerLevel;
    std::string scoreText, score2Text, resultText;
    records::Wins now;
    std::shared_ptr<services::FullScreenAdHandle> adHandle;
    // After an online match (online=1): won (whoWin "1player": this player) and forfeit.
    bool online = false, onlineWon = false, forfeit = false;

private:
    game::GameContext& game_;
    void animationLoop();
    void fadeIn1Player();
    void fadeOut1Player();
    void fadeIn2Player();
    void fadeOut2Player();
    void fadeIn(const engine::Obj& image, void (GameOverScene::*next)());
    void fadeOut(const engine::Obj& image, void (GameOverScene::*next)());
    void gotoHome();
    void gotoRestart();
    void gotoFacebook();
    bool checking();
    void createOnline(double buttonsY);
    void tickOnline();
    void gotoRematch();
    void startRematch();
    std::string matchScene() const {
        if (online) return "online";
        return aiSpeed == game::kTwoPlayerLevel ? "2player" : "1player";
    }
    bool rematchTapped_ = false, friendWantsRematch_ = false;
    engine::Obj onlineTitle_, onlineDetail_, onlineStatus_, btnRematch_;

    bool homeTapped_ = false, restartTapped_ = false;
    LeaveGuard leave_;
    std::vector<std::shared_ptr<const bool>> checks_;  // the share's internet checks, true while running
    engine::Tween fadeInTween_, fadeOutTween_;
    engine::Obj background_, player1Win_, player2Win_, btnHome_, btnRestart_, btnShare_;
};

}  // namespace rk::screens
