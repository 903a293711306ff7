#pragma once
#include "engine/runtime.hpp"

namespace rk::match {

// The restart relay: reopens a fresh match of the same kind. 5 opens "2player", any
// other level "1player" at that level.
class DummyScene : public engine::Scene {
public:
    void create(const engine::Params& params) override;
    void enter() override;
    void exit() override;

private:
    double difficultyLevel_ = 5;
};

}  // namespace rk::match
