#pragma once
#include <array>
#include <map>
#include <string>

#include "api/game_network.hpp"
#include "records/difficulties.hpp"
#include "records/store.hpp"
#include "records/wins.hpp"

namespace rk::records {

// achievedAchievements.json: the shut-outs (7-0 wins) already asked of the game network
// from this device, one entry per level under its recordKey.
struct Achieved {
    std::array<bool, kLevelCount> shutOut{};

    bool has(const Difficulty& d) const { return shutOut[indexOf(d)]; }

    // A missing or unreadable record is empty.
    static Achieved load(const TableStore& tables);
    // Replaces the record whole with this one (a reset: Achieved{}).
    void save(const TableStore& tables) const;
    // The record saved with level's shut-out added (none: saved as it is), in the table
    // as saved now, so entries another game made meanwhile stay.
    static void saveWithShutOut(const TableStore& tables, const Difficulty* level);
};

// Achievement key to the game network's identifier (24 entries: each level's seven win
// counts and its shut-out), made from kDifficulties and kWinCounts.
const std::map<std::string, std::string>& achievementIds();
std::string countAchievementId(const Difficulty& d, const WinCount& c);
std::string shutOutAchievementId(const Difficulty& d);

// The check after a solo win while signed in, run while the game over screen is built.
// level is the match's (null: a level that counts nowhere); resultText is "7-0" style;
// now is the wins table as saved at the end of the match. Writes the achieved record.
void checkAchievements(services::GameNetwork* network, const TableStore& tables, const Difficulty* level,
                       const std::string& resultText, const Wins& now);

// Asks the game network to unlock the achievement under key, 100 percent, with its banner.
void unlockByKey(services::GameNetwork* network, const std::string& key);

}  // namespace rk::records
