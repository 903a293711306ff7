#include "game/achievements.hpp"

#include "game/constants.hpp"
#include "records/achievements.hpp"

namespace rk::game {

void checkAchievements(GameContext& game, const std::string& winner, double aiSpeed, const std::string& resultText,
                       const records::Wins& now) {
    if (!game.flags.loggedIntoGC || winner != "1player" || aiSpeed == kTwoPlayerLevel) return;
    // Exact comparison: these are the very values the difficulty selection passes on.
    records::checkAchievements(game.services.gameNetwork.get(), game.tables, records::difficultyAt(aiSpeed), resultText,
                               now);
}

}  // namespace rk::game
