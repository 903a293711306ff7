#include "screens/main_menu.hpp"

#include <utility>

#include "game/context.hpp"

namespace rk::screens {

namespace {
constexpr const char* kMusic = "Sounds/bgMusic.mp3";
}  // namespace

// Scales a length given for a width of 320: on a width of 640, 40 becomes 80.
double MainMenu::getWidthWithRatio(double x) const { return rt().contentWidth() * x / 320.0; }

void MainMenu::load() {
    userDefaults_ = records::UserDefaults::load(game_.tables);
    vibration_ = records::Vibration::load(game_.tables);
    isIPod_ = rt().device().model == "iPod";
    game_.ads.prepareMenuInterstitial();
}

void MainMenu::create(const engine::Params&) {
    const double cw = rt().contentWidth(), ch = rt().contentHeight();

    game_.ads.askForMenuInterstitial();

    // Whatever plays (this menu's music from an earlier visit, the game over screen's,
    // a last sound effect of a match) goes on; the track is loaded only to be started.
    engine::Audio& audio = rt().audio();
    if (audio.channelsInUse() == 0) audio.play(audio.loadStream(kMusic), -1);

    audio.setMasterVolume(userDefaults_.volumeFraction());

    // The switch's default is written here, before any match can read it.
    if (!vibration_.flag) {
        vibration_.flag = false;
        vibration_.save(game_.tables, false);
    }
    vibrationState_ = *vibration_.flag;

    background_ = addBackground(*this, "Images/splash.png", "menuBackground");

    // Three buttons 70 apart: Solo and Two Players stand 35 higher than when there were two,
    // so Online clears the horizon and the row below on every content area.
    btnSolo_ = addImage(rt(), view(), "Images/btnSolo.png", 160, 50, cw / 2, ch / 2 - 35.0 / 480 * ch, "btnSolo");
    btnTwoPlayers_ =
        addImage(rt(), view(), "Images/btnTwoPlayers.png", 160, 50, cw / 2, ch / 2 + 35.0 / 480 * ch, "btnTwoPlayers");
    btnOnline_ =
        addImage(rt(), view(), "Images/btnOnline.png", 160, 50, cw / 2, ch / 2 + 105.0 / 480 * ch, "btnOnline");

    const double rowY = ch - 40.0 / 480 * ch;
    const double optionsX = cw / 2 - getWidthWithRatio(isIPod_ ? 40 : 70);
    const double statsX = cw / 2 + getWidthWithRatio(isIPod_ ? 40 : 10);
    btnOptions_ = addImage(rt(), view(), "Images/btnOptions.png", 65, 65, optionsX, rowY, "btnOptions");
    btnStats_ = addImage(rt(), view(), "Images/btnStats.png", 65, 65, statsX, rowY, "btnStats");
    if (!isIPod_) {
        toggle::Params p;
        p.on = "Images/vibrateEnable.png";
        p.off = "Images/vibrateDisable.png";
        p.onWidth = p.onHeight = p.offWidth = p.offHeight = 65;
        p.state = vibrationState_;
        p.callback = [this](toggle::Toggle&) { onVibrationChanged(); };
        vibrationToggle_ = toggle::newToggle(rt().display(), view(), p);
        engine::Obj g = vibrationToggle_->group();
        g.setReferencePoint(engine::RefPoint::Center);
        g.setPosition(cw / 2 + getWidthWithRatio(90), rowY);
        g.setName("vibrationToggle");
        vibrationToggle_->onFace().setName("vibrateEnable");
        vibrationToggle_->offFace().setName("vibrateDisable");
    }

    game_.ads.startMenuBanner();
}

void MainMenu::onVibrationChanged() {
    vibrationState_ = !vibrationState_;
    if (vibrationState_) rt().vibrate();
    vibration_.flag = vibrationState_;
    vibration_.save(game_.tables);
}

void MainMenu::growButton(engine::Obj button, const std::string& sceneName) {
    pressButton(*this, std::move(button), [this, sceneName] {
        rt().scenes().gotoScene(sceneName, engine::fade(kFadeMs));
        rt().scenes().removeScene("MainMenu");
    });
}

void MainMenu::leaveBy(bool& guard, engine::Obj button, const std::string& sceneName) {
    // The guard belongs to one button and leave_ to the whole screen, so a second tap on any
    // button during the press animation does nothing.
    if (guard || leave_.leaving()) return;
    guard = true;
    leave_.claim();
    // Runs once per departure, as soon as the tap is accepted and before the animation starts.
    game_.ads.menuLeaving();
    growButton(std::move(button), sceneName);
}

void MainMenu::goto1Player() { leaveBy(soloTapped_, btnSolo_, "GameModeSelection"); }
void MainMenu::goto2Player() { leaveBy(twoPlayersTapped_, btnTwoPlayers_, "2player"); }
void MainMenu::gotoOnline() { leaveBy(onlineTapped_, btnOnline_, "Online"); }
void MainMenu::gotoSettings() { leaveBy(optionsTapped_, btnOptions_, "Settings"); }
void MainMenu::gotoStats() { leaveBy(statsTapped_, btnStats_, "Stats"); }

void MainMenu::enter() {
    btnSolo_.setTapListener(onTap([this] { goto1Player(); }));
    btnTwoPlayers_.setTapListener(onTap([this] { goto2Player(); }));
    btnOnline_.setTapListener(onTap([this] { gotoOnline(); }));
    btnOptions_.setTapListener(onTap([this] { gotoSettings(); }));
    btnStats_.setTapListener(onTap([this] { gotoStats(); }));
    // Opened by an invite link: straight on to join it.
    if (!game_.pendingInvite.empty())
        after(0, [this] {
            if (game_.pendingInvite.empty() || leave_.leaving() || !leave_.claim()) return;
            const std::string id = std::exchange(game_.pendingInvite, {});
            game_.ads.menuLeaving();
            rt().scenes().gotoScene("Online", engine::fade(kFadeMs), engine::Params{{"join", id}});
            rt().scenes().removeScene("MainMenu");
        });
}

void MainMenu::exit() {
    for (engine::Obj b : {btnSolo_, btnTwoPlayers_, btnOnline_, btnOptions_, btnStats_}) b.clearTapListener();
}

// The objects go with the scene's view, which the scene manager keeps drawn until the
// fade out of it has finished; removing them here would blank the fade.
void MainMenu::destroy() {
    vibrationToggle_.reset();
    userDefaults_ = {};
    vibration_ = {};
}

}  // namespace rk::screens
