#pragma once
#include <string>
#include <vector>

namespace rk::services {

// One achievement as registered on the game network: what our local service shows in
// its banner and its list.
struct AchievementInfo {
    std::string identifier;
    std::string title;      // e.g. "Five Wins"
    std::string level;      // "Easy", "Medium" or "Hard"
    std::string howToEarn;  // one sentence
};

// The 24 achievements, grouped by level (Easy, Medium, Hard), each group in the order
// they are earned: the seven win counts, then the 7-0 win.
const std::vector<AchievementInfo>& achievementCatalog();

// The entry for an identifier, or nullptr when the service doesn't know it.
const AchievementInfo* findAchievement(const std::string& identifier);

}  // namespace rk::services
