#pragma once
#include <map>
#include <string>

#include "records/table_store.hpp"

namespace rk::records {

// Achievement key to the game network's identifier (24 entries).
const std::map<std::string, std::string>& achievementIds();

// The check after a match, run while the game over screen is built.
void checkAchievements(const std::string& winner, double aiSpeed, const std::string& resultText, const Table& now);

// Asks the game network to unlock the achievement under key, 100 percent, with its banner.
void unlockByKey(const std::string& key);

// The statistics screen's requests (callers check loggedIntoGC first).
void showAchievements();
void resetAchievements();

}  // namespace rk::records
