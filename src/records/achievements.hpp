#pragma once
#include <map>
#include <string>

#include "api/game_network.hpp"
#include "records/table_store.hpp"

namespace rk::records {

// Achievement key to the game network's identifier (24 entries).
const std::map<std::string, std::string>& achievementIds();

// The check after a solo win while signed in, run while the game over screen is built.
// winsKey names the level in the wins table (empty: a level that counts nowhere);
// resultText is "7-0" style; now is the wins table as saved at the end of the match.
// Writes the achieved record in tables.
void checkAchievements(services::GameNetwork* network, const TableStore& tables, const std::string& winsKey,
                       const std::string& resultText, const Table& now);

// Asks the game network to unlock the achievement under key, 100 percent, with its banner.
void unlockByKey(services::GameNetwork* network, const std::string& key);

}  // namespace rk::records
