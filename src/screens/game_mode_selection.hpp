#pragma once
#include <array>

#include "engine/runtime.hpp"
#include "records/difficulties.hpp"
#include "screens/ui.hpp"

namespace rk::screens {

// The difficulty selection between the menu's Solo button and the single-player match.
class GameModeSelection : public engine::Scene {
public:
    explicit GameModeSelection(game::GameContext& game) : game_(game) {}

    void create(const engine::Params& params) override;
    void enter() override;
    void exit() override;

private:
    game::GameContext& game_;
    // One button's tap: its own guard, the screen's way out, the press animation, then
    // the change of scene (immediate, no fade) and the removal of this screen.
    void leaveBy(bool& guard, engine::Obj button, const std::string& sceneName, const engine::Params& params);

    // One button per row of records::kDifficulties, top to bottom.
    std::array<engine::Obj, records::kLevelCount> levelButtons_;
    std::array<bool, records::kLevelCount> levelTapped_{};
    bool backTapped_ = false;
    LeaveGuard leave_;
    engine::Obj background_, btnBack_;
};

}  // namespace rk::screens
