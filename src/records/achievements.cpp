// Temporary until the achievements land.
#include "records/achievements.hpp"

namespace rk::records {
const std::map<std::string, std::string>& achievementIds() {
    static const std::map<std::string, std::string> ids;
    return ids;
}
void checkAchievements(const std::string&, double, const std::string&, const Table&) {}
void unlockByKey(const std::string&) {}
void showAchievements() {}
void resetAchievements() {}
}  // namespace rk::records
