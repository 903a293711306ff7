#include "records/achievements.hpp"

#include <vector>

#include "records/tables.hpp"

namespace rk::records {

namespace {

struct Level {
    const char* countKey;    // in the wins table
    const char* word;        // of the count keys
    const char* recordKey;   // in the achieved record
    const char* shutOutKey;  // in achievementIds
};

constexpr Level kLevels[] = {
    {kEasyWinsKey, "easy", "easy", "winBySevenZeroEasy"},
    {kMediumWinsKey, "medium", "medium", "winBySevenZeroMedium"},
    {kHardWinsKey, "hard", "hard", "winBySevenZeroHard"},
};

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

void checkAchievements(services::GameNetwork* network, const TableStore& tables, const std::string& winsKey,
                       const std::string& resultText, const Table& now) {
    Table record = tables.load(kAchievedFile).value_or(Table::object());
    std::vector<const char*> marked;
    for (const Level& level : kLevels) {
        if (winsKey != level.countKey) continue;
        // The record entry is written when the shut-out is requested, whatever the answer.
        if (resultText == "7-0" && !record.contains(level.recordKey)) {
            record[level.recordKey] = "achieved";
            marked.push_back(level.recordKey);
            unlockByKey(network, level.shutOutKey);
        }
        if (const auto count = readCount(now, level.countKey)) {
            const std::string key = std::string(level.word) + "_" + std::to_string(*count);
            if (achievementIds().count(key)) unlockByKey(network, key);
        }
        break;
    }
    tables.update(kAchievedFile, [marked](Table& t) {
        for (const char* k : marked) t[k] = "achieved";
    });
}

void unlockByKey(services::GameNetwork* network, const std::string& key) {
    auto it = achievementIds().find(key);
    if (it == achievementIds().end()) return;
    if (network) network->unlockAchievement(it->second, 100, true);
}

}  // namespace rk::records
