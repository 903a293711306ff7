/*
 * Builds the achievement table from the level and win-count tables in records, and looks entries
 * up in it by identifier. The strings are put together on the first call; later calls hand out the
 * same vector.
 */
#include "services/achievement_catalog.hpp"

#include <algorithm>

#include "records/achievements.hpp"

namespace rk::services {

const std::vector<AchievementInfo>& achievementCatalog() {
    static const std::vector<AchievementInfo> catalog = [] {
        std::vector<AchievementInfo> out;
        for (const records::Difficulty& l : records::kDifficulties) {
            for (const records::WinCount& c : records::kWinCounts) {
                const std::string how =
                    c.wins == 1 ? std::string("Beat the computer once at ") + l.name + "."
                                : "Beat the computer " + std::to_string(c.wins) + " times at " + l.name + ".";
                out.push_back({records::countAchievementId(l, c), c.title, l.name, how});
            }
            out.push_back({records::shutOutAchievementId(l), "Clean Sheet", l.name,
                           std::string("Beat the computer 7-0 at ") + l.name + "."});
        }
        return out;
    }();
    return catalog;
}

const AchievementInfo* findAchievement(const std::string& identifier) {
    const auto& c = achievementCatalog();
    auto it = std::find_if(c.begin(), c.end(), [&](const AchievementInfo& a) { return a.identifier == identifier; });
    // The pointer leads into the static vector, which stays as it was built, so callers may keep
    // it without owning or freeing anything.
    return it == c.end() ? nullptr : &*it;
}

}  // namespace rk::services
