#include "screens/game_mode_selection.hpp"

#include "game/context.hpp"

namespace rk::screens {

namespace {
// The computer's speed factor; the match, the wins count and the achievements tell the
// levels apart by exactly these values.
constexpr double kEasy = 0.08, kMedium = 0.1, kHard = 0.13;
}  // namespace

void GameModeSelection::create(const engine::Params&) {
    const double cw = rt().contentWidth(), ch = rt().contentHeight();
    shell::turnOffShouldPauseGame();
    background_ = addBackground(*this, "Images/splash.png", "modeBackground");
    btnEasy_ = addImage(view(), "Images/btnEasy.png", 160, 50, cw / 2, ch / 2 - 20.0 / 480 * ch, "btnEasy");
    btnMedium_ = addImage(view(), "Images/btnMedium.png", 160, 50, cw / 2, ch / 2 + 40.0 / 480 * ch, "btnMedium");
    btnHard_ = addImage(view(), "Images/btnHard.png", 160, 50, cw / 2, ch / 2 + 100.0 / 480 * ch, "btnHard");
    btnBack_ = addImage(view(), "Images/btnBack.png", 70, 40, 60.0 / 320 * cw, 430.0 / 480 * ch, "btnBack");
}

void GameModeSelection::leaveBy(bool& guard, engine::Obj button, const std::string& sceneName,
                                const engine::Params& params) {
    if (guard || leave_.leaving()) return;
    guard = true;
    leave_.claim();
    pressButton(*this, button, [this, sceneName, params] {
        rt().scenes().gotoScene(sceneName, engine::noEffect(), params);
        rt().scenes().removeScene("GameModeSelection");
    });
}

void GameModeSelection::enter() {
    auto level = [](double v) { return engine::Params{{"difficultyLevel", v}}; };
    btnEasy_.setTapListener(onTap([this, level] { leaveBy(easyTapped_, btnEasy_, "1player", level(kEasy)); }));
    btnMedium_.setTapListener(onTap([this, level] { leaveBy(mediumTapped_, btnMedium_, "1player", level(kMedium)); }));
    btnHard_.setTapListener(onTap([this, level] { leaveBy(hardTapped_, btnHard_, "1player", level(kHard)); }));
    btnBack_.setTapListener(onTap([this] { leaveBy(backTapped_, btnBack_, "MainMenu", engine::Params::object()); }));
}

// The change is immediate, so nothing of this screen needs to stay for a fade.
void GameModeSelection::exit() {
    for (engine::Obj o : {background_, btnEasy_, btnMedium_, btnHard_, btnBack_}) {
        o.clearTapListener();
        o.removeSelf();
    }
}

}  // namespace rk::screens
