/*
 * Lays out three difficulty buttons and a back button, and turns the first accepted tap into a
 * change of scene. create() builds the images, enter() attaches the taps and the back keys, and
 * exit() detaches them and removes the images. The chosen level travels to the "1player" scene as
 * its "difficultyLevel" parameter.
 */
#include "screens/game_mode_selection.hpp"

#include <utility>

#include "game/constants.hpp"
#include "game/context.hpp"

namespace rk::screens {

void GameModeSelection::create(const engine::Params&) {
    const double cw = rt().contentWidth(), ch = rt().contentHeight();
    game_.turnOffShouldPauseGame();
    background_ = addBackground(*this, "Images/splash.png", "modeBackground");
    // The offsets scale with the height but the image sizes do not: at a height of 480 the three
    // rows sit at 220, 280 and 340.
    btnEasy_ = addImage(rt(), view(), "Images/btnEasy.png", 160, 50, cw / 2, ch / 2 - 20.0 / 480 * ch, "btnEasy");
    btnMedium_ = addImage(rt(), view(), "Images/btnMedium.png", 160, 50, cw / 2, ch / 2 + 40.0 / 480 * ch, "btnMedium");
    btnHard_ = addImage(rt(), view(), "Images/btnHard.png", 160, 50, cw / 2, ch / 2 + 100.0 / 480 * ch, "btnHard");
    btnBack_ = addImage(rt(), view(), "Images/btnBack.png", 70, 40, 60.0 / 320 * cw, 430.0 / 480 * ch, "btnBack");
}

void GameModeSelection::leaveBy(bool& guard, engine::Obj button, const std::string& sceneName,
                                const engine::Params& params) {
    // leave_ is shared by the four buttons, so once one tap is accepted the others are refused,
    // even while the press animation still runs.
    if (guard || leave_.leaving()) return;
    guard = true;
    leave_.claim();
    pressButton(*this, std::move(button), [this, sceneName, params] {
        rt().scenes().gotoScene(sceneName, engine::noEffect(), params);
        rt().scenes().removeScene("GameModeSelection");
    });
}

void GameModeSelection::enter() {
    auto level = [](double v) { return engine::Params{{"difficultyLevel", v}}; };
    btnEasy_.setTapListener(
        onTap([this, level] { leaveBy(easyTapped_, btnEasy_, "1player", level(game::kEasyLevel)); }));
    btnMedium_.setTapListener(
        onTap([this, level] { leaveBy(mediumTapped_, btnMedium_, "1player", level(game::kMediumLevel)); }));
    btnHard_.setTapListener(
        onTap([this, level] { leaveBy(hardTapped_, btnHard_, "1player", level(game::kHardLevel)); }));
    btnBack_.setTapListener(onTap([this] { leaveBy(backTapped_, btnBack_, "MainMenu", engine::Params::object()); }));
    // The keys use the back button's own guard and animation, so a key and a tap together leave
    // once.
    for (const char* key : kBackKeys)
        onKey(key, [this](const engine::KeyEvent&) {
            leaveBy(backTapped_, btnBack_, "MainMenu", engine::Params::object());
        });
}

// The change is immediate, so nothing of this screen needs to stay for a fade.
void GameModeSelection::exit() {
    for (const char* key : kBackKeys) offKey(key);
    for (engine::Obj o : {background_, btnEasy_, btnMedium_, btnHard_, btnBack_}) {
        o.clearTapListener();
        o.removeSelf();
    }
}

}  // namespace rk::screens
