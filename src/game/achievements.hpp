#pragma once
#include <string>

#include "game/context.hpp"
#include "records/wins.hpp"

namespace rk::game {

// The achievement check after a match, run while the game over screen is built. Only
// a solo win while signed in asks the game network and writes the achieved record.
void checkAchievements(GameContext& game, const std::string& winner, double aiSpeed, const std::string& resultText,
                       const records::Wins& now);

}  // namespace rk::game
