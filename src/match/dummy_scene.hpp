#pragma once
#include "engine/runtime.hpp"
#include "game/constants.hpp"

namespace rk::match {

// The restart relay: reopens a fresh match of the same kind. The two-player marker
// opens "2player", any other level "1player" at that level.
class DummyScene : public engine::Scene {
public:
    void create(const engine::Params& params) override;
    void enter() override;
    void exit() override;

private:
    double difficultyLevel_ = game::kTwoPlayerLevel;
};

}  // namespace rk::match
