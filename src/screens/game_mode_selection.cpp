/*
 * Shows one button per difficulty level and a Back button, and starts the scene change that the
 * player picks. create builds the objects, enter attaches the handlers and exit takes both away.
 * Taps and back keys alike go through leaveBy, which lets only the first one act.
 */
#include "screens/game_mode_selection.hpp"

#include <utility>

#include "game/context.hpp"

namespace rk::screens {

void GameModeSelection::create(const engine::Params&) {
    const double cw = rt().contentWidth(), ch = rt().contentHeight();
    game_.turnOffShouldPauseGame();
    background_ = addBackground(*this, "Images/splash.png", "modeBackground");
    // 60 design units apart, the last 100 below the middle, clear of Back (three buttons:
    // the first 20 above the middle).
    const Column rows{ch / 2, 100 - 60.0 * (records::kLevelCount - 1), 60, 480, ch};
    for (const records::Difficulty& d : records::kDifficulties)
        levelButtons_[records::indexOf(d)] =
            addImage(rt(), view(), d.button, 160, 50, cw / 2, rows.at(records::indexOf(d)), d.buttonName);
    // The fractions scale a 320 by 480 layout to the content size: at a width of 640, x is 120.
    btnBack_ = addImage(rt(), view(), "Images/btnBack.png", 70, 40, 60.0 / 320 * cw, 430.0 / 480 * ch, "btnBack");
}

void GameModeSelection::leaveBy(bool& guard, engine::Obj button, const std::string& sceneName,
                                const engine::Params& params) {
    // The guard belongs to one button, while leave_ is shared, so a level tap followed by Back
    // cannot start two changes.
    if (guard || leave_.leaving()) return;
    guard = true;
    leave_.claim();
    // The callback holds its own copies of the name and parameters, because the callers pass
    // temporaries.
    pressButton(*this, std::move(button), [this, sceneName, params] {
        rt().scenes().gotoScene(sceneName, engine::noEffect(), params);
        rt().scenes().removeScene("GameModeSelection");
    });
}

void GameModeSelection::enter() {
    for (const records::Difficulty& d : records::kDifficulties) {
        const std::size_t i = records::indexOf(d);
        // i and level are captured by value, since the loop's variables are gone by the time of a
        // tap.
        levelButtons_[i].setTapListener(onTap([this, i, level = d.level] {
            leaveBy(levelTapped_[i], levelButtons_[i], "1player", engine::Params{{"difficultyLevel", level}});
        }));
    }
    btnBack_.setTapListener(onTap([this] { leaveBy(backTapped_, btnBack_, "MainMenu", engine::Params()); }));
    for (const char* key : kBackKeys)
        onKey(key, [this](const engine::KeyEvent&) { leaveBy(backTapped_, btnBack_, "MainMenu", engine::Params()); });
}

// The change is immediate, so nothing of this screen needs to stay for a fade.
void GameModeSelection::exit() {
    for (const char* key : kBackKeys) offKey(key);
    std::vector<engine::Obj> all(levelButtons_.begin(), levelButtons_.end());
    all.push_back(background_);
    all.push_back(btnBack_);
    for (engine::Obj o : all) {
        // The handlers hold this, so they are cleared before their objects are removed.
        o.clearTapListener();
        o.removeSelf();
    }
}

}  // namespace rk::screens
