#pragma once
#include <memory>

#include "engine/runtime.hpp"
#include "records/table_store.hpp"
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

    records::Table wins_;
    bool backTapped_ = false;
    LeaveGuard leave_;
    // Alert answers can arrive after this screen is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    engine::Obj background_, btnBack_, panel_, txtBeg_, txtInt_, txtCha_;
    engine::Obj countBeg_, countInt_, countCha_, btnAchievements_, btnReset_;
};

}  // namespace rk::screens
