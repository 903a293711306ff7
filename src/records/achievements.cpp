#include "records/achievements.hpp"

#include <cmath>

#include "game/context.hpp"

namespace rk::records {

namespace {

constexpr const char* kAchievedFile = "achievedAchievements.json";

struct Level {
    double aiSpeed;
    const char* word;        // of the count keys
    const char* countKey;    // in the wins table
    const char* recordKey;   // in the achieved record
    const char* shutOutKey;  // in achievementIds
};

// Exact comparison: these are the very values the difficulty selection passes on.
constexpr Level kLevels[] = {
    {0.08, "easy", "beginner", "easy", "winBySevenZeroEasy"},
    {0.1, "medium", "intermediate", "medium", "winBySevenZeroMedium"},
    {0.13, "hard", "champ", "hard", "winBySevenZeroHard"},
};

// The count as a whole number, or -1 when the table holds none under key.
long long wholeCount(const Table& now, const char* key) {
    if (!now.is_object()) return -1;
    auto it = now.find(key);
    if (it == now.end() || !it->is_number()) return -1;
    const double v = it->get<double>();
    if (!std::isfinite(v) || v < 0) return -1;
    return static_cast<long long>(std::floor(v));
}

services::GameNetwork* network() { return shell::services().gameNetwork.get(); }

}  // namespace

const std::map<std::string, std::string>& achievementIds() {
    static const std::map<std::string, std::string> ids = {
        {"easy_1", "com.morv.zentaro.iphone.ach.win.one.game.easy"},
        {"medium_1", "com.morv.zentaro.iphone.ach.win.one.game.medium"},
        {"hard_1", "com.morv.zentaro.iphone.ach.win.one.game.champ"},
        {"easy_5", "com.morv.zentaro.iphone.ach.win.five.game.easy"},
        {"medium_5", "com.morv.zentaro.iphone.ach.win.five.game.medium"},
        {"hard_5", "com.morv.zentaro.iphone.ach.win.five.game.champ"},
        {"easy_10", "com.morv.zentaro.iphone.ach.win.ten.game.easy"},
        {"medium_10", "com.morv.zentaro.iphone.ach.win.ten.game.medium"},
        {"hard_10", "com.morv.zentaro.iphone.ach.win.ten.game.champ"},
        {"easy_50", "com.morv.zentaro.iphone.ach.win.fifty.game.easy"},
        {"medium_50", "com.morv.zentaro.iphone.ach.win.fifty.game.medium"},
        {"hard_50", "com.morv.zentaro.iphone.ach.win.fifty.game.champ"},
        {"easy_100", "com.morv.zentaro.iphone.ach.win.hundred.game.easy"},
        {"medium_100", "com.morv.zentaro.iphone.ach.win.hundred.game.medium"},
        {"hard_100", "com.morv.zentaro.iphone.ach.win.hundred.game.champ"},
        {"easy_500", "com.morv.zentaro.iphone.ach.win.fivehundred.game.easy"},
        {"medium_500", "com.morv.zentaro.iphone.ach.win.fivehundred.game.medium"},
        {"hard_500", "com.morv.zentaro.iphone.ach.win.fivehundred.game.champ"},
        {"easy_1000", "com.morv.zentaro.iphone.ach.win.thousand.game.easy"},
        {"medium_1000", "com.morv.zentaro.iphone.ach.win.thousand.game.medium"},
        {"hard_1000", "com.morv.zentaro.iphone.ach.win.thousand.game.champ"},
        {"winBySevenZeroEasy", "com.morv.zentaro.iphone.ach.win.one.game.zero.easy"},
        {"winBySevenZeroMedium", "com.morv.zentaro.iphone.ach.win.one.game.zero.intermediate"},
        {"winBySevenZeroHard", "com.morv.zentaro.iphone.ach.win.one.game.zero.champ"},
    };
    return ids;
}

void checkAchievements(const std::string& winner, double aiSpeed, const std::string& resultText, const Table& now) {
    // Only a solo win while signed in: otherwise nothing is requested and nothing written.
    if (!shell::flags().loggedIntoGC || winner != "1player" || aiSpeed == 5) return;

    Table record = shell::tables().load(kAchievedFile).value_or(Table::object());
    for (const Level& level : kLevels) {
        if (aiSpeed != level.aiSpeed) continue;
        // The record entry is written when the shut-out is requested, whatever the answer.
        if (resultText == "7-0" && !record.contains(level.recordKey)) {
            record[level.recordKey] = "achieved";
            unlockByKey(level.shutOutKey);
        }
        const long long count = wholeCount(now, level.countKey);
        if (count >= 0) {
            const std::string key = std::string(level.word) + "_" + std::to_string(count);
            if (achievementIds().count(key)) unlockByKey(key);
        }
        break;
    }
    shell::tables().save(record, kAchievedFile);
}

void unlockByKey(const std::string& key) {
    auto it = achievementIds().find(key);
    if (it == achievementIds().end()) return;
    if (auto* net = network()) net->unlockAchievement(it->second, 100, true);
}

void showAchievements() {
    if (auto* net = network()) net->showAchievements();
}

void resetAchievements() {
    if (auto* net = network()) net->resetAchievements();
}

}  // namespace rk::records
