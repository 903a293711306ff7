#pragma once
#include <array>
#include <memory>

#include "engine/runtime.hpp"
#include "records/wins.hpp"
#include "screens/ui.hpp"

namespace rk::screens {

// Single-player wins per difficulty, the achievements view and their reset.
class Stats : public engine::Scene {
public:
    explicit Stats(game::GameContext& game) : game_(game) {}

    void create(const engine::Params& params) override;
    void enter() override;
    void exit() override;
    void destroy() override;

private:
    game::GameContext& game_;
    void onBack();
    void onAchievements();
    void onReset();
    void showCounts();

    records::Wins wins_;
    bool backTapped_ = false;
    LeaveGuard leave_;
    // Alert answers can arrive after this screen is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    engine::Obj background_, btnBack_, panel_, btnAchievements_, btnReset_;
    // One row per level of records::kDifficulties: its label and its count.
    std::array<engine::Obj, records::kLevelCount> labels_, counts_;
};

}  // namespace rk::screens
