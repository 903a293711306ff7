/*
 * Declares the menu scene, whose buttons share one way out: leaveBy() tests the button's guard and
 * leave_, then growButton() plays the press and changes the scene. load() has to run before
 * create(), which uses the records and the device kind it stored.
 */
#pragma once
#include <memory>

#include "engine/runtime.hpp"
#include "records/user_defaults.hpp"
#include "records/vibration.hpp"
#include "screens/toggle.hpp"
#include "screens/ui.hpp"

namespace rk::screens {

// The hub: Solo, Two players, Options, Stats, the music and the vibration switch.
class MainMenu : public engine::Scene {
public:
    explicit MainMenu(game::GameContext& game) : game_(game) {}

    void load() override;
    void create(const engine::Params& params) override;
    void enter() override;
    void exit() override;
    void destroy() override;

private:
    game::GameContext& game_;
    double getWidthWithRatio(double x) const;
    void growButton(engine::Obj button, const std::string& sceneName);
    void goto1Player();
    void goto2Player();
    void gotoOnline();
    void gotoSettings();
    void gotoStats();
    void onVibrationChanged();
    // One button's tap: its own guard, then the screen's way out.
    void leaveBy(bool& guard, engine::Obj button, const std::string& sceneName);

    records::UserDefaults userDefaults_;
    records::Vibration vibration_;
    bool isIPod_ = false;
    // The switch's current state; onVibrationChanged() flips it and copies it into vibration_
    // before saving.
    bool vibrationState_ = false;
    bool soloTapped_ = false, twoPlayersTapped_ = false, onlineTapped_ = false, optionsTapped_ = false,
         statsTapped_ = false;
    LeaveGuard leave_;
    engine::Obj background_, btnSolo_, btnTwoPlayers_, btnOnline_, btnOptions_, btnStats_;
    // Stays empty on an iPod, where create() builds no switch.
    std::shared_ptr<toggle::Toggle> vibrationToggle_;
};

}  // namespace rk::screens
