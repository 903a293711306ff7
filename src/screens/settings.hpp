/*
 * Declares the settings scene and the state its handlers share. prefs_ is the working copy that
 * they change and save, while the flags and leave_ decide which input still counts.
 */
#pragma once
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "engine/runtime.hpp"
#include "records/user_defaults.hpp"
#include "screens/ui.hpp"

namespace rk::screens {

// The music volume and the colour of each player's mallet.
class Settings : public engine::Scene {
public:
    explicit Settings(game::GameContext& game) : game_(game) {}

    void create(const engine::Params& params) override;
    void enter() override;
    void exit() override;
    void destroy() override;

private:
    game::GameContext& game_;
    // One player's fold-out colour chooser. The swatches are keyed by colour name, and running is
    // kept so that a new fold or unfold can cancel the one before it.
    struct Picker {
        int player = 1;
        engine::Obj group, background, highlight;
        std::map<std::string, engine::Obj> swatches;
        engine::Tween running;  // the latest fold or unfold
    };

    // Position of a colour's swatch in a picker's own coordinates.
    std::pair<double, double> swatchPosition(const std::string& colour) const;
    engine::Obj newMallet(const engine::Obj& parent, const std::string& colour) const;
    void buildPicker(Picker& picker);
    void placeCurrentMallet(int player);
    void placeHighlight(int player);
    // Any number other than 1 gives player 2's picker.
    Picker& picker(int player) { return player == 1 ? picker1_ : picker2_; }
    static bool isOpen(const Picker& p);
    void fold(Picker& p, std::function<void()> done = {});
    void unfold(Picker& p);
    void openPicker(int player);
    void pickColour(int player, const std::string& colour);
    void onSlider(int value);
    void answerBack(bool on);
    void onBack();

    records::UserDefaults prefs_;
    bool backTapped_ = false;
    // Written only by answerBack: true while the scene is entered and no picker holds Back.
    bool backAnswers_ = false;
    // True between enter and exit; listeners made outside enter depend on it.
    bool entered_ = false;
    LeaveGuard leave_;
    engine::Obj base_;  // every object below the two pickers
    engine::Obj background_, optionBox_, txtMusic_, slider_, txtChangeMallet_, txtPlayer1_, txtPlayer2_, btnBack_;
    engine::Obj current1_, current2_;
    Picker picker1_, picker2_;
};

}  // namespace rk::screens
