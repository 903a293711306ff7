/*
 * Decides which achievements a solo win asks the game network for, and remembers the shut-outs
 * already asked. checkAchievements reads the saved record and the level's win count, hands the
 * keys it builds to unlockByKey, and writes the record last. Keys turn into identifiers through
 * one map built from the difficulty and win count rows, so a key without an entry there asks for
 * nothing.
 */
#include "records/achievements.hpp"

#include "records/table_store.hpp"
#include "records/tables.hpp"

namespace rk::records {

namespace {
constexpr const char* kAchieved = "achieved";
constexpr const char* kIdPrefix = "com.morv.zentaro.iphone.ach.win.";
}  // namespace

Achieved Achieved::load(const TableStore& tables) {
    const Table t = tables.load(kAchievedFile).value_or(Table::object());
    Achieved a;
    // Only the key's presence counts, whatever value it holds.
    for (const Difficulty& d : kDifficulties) a.shutOut[indexOf(d)] = t.contains(d.recordKey);
    return a;
}

void Achieved::save(const TableStore& tables) const {
    Table t = Table::object();
    for (const Difficulty& d : kDifficulties)
        if (has(d)) t[d.recordKey] = kAchieved;
    tables.save(t, kAchievedFile);
}

void Achieved::saveWithShutOut(const TableStore& tables, const Difficulty* level) {
    const char* key = level ? level->recordKey : nullptr;
    // The key is captured by value because the change may run again later; it points to a literal
    // in kDifficulties, which lives as long as the program. Without a level the table is written
    // back unchanged.
    tables.update(kAchievedFile, [key](Table& t) {
        if (key) t[key] = kAchieved;
    });
}

std::string countAchievementId(const Difficulty& d, const WinCount& c) {
    return std::string(kIdPrefix) + c.word + ".game." + d.countIdWord;
}

std::string shutOutAchievementId(const Difficulty& d) {
    return std::string(kIdPrefix) + "one.game.zero." + d.shutOutIdWord;
}

const std::map<std::string, std::string>& achievementIds() {
    static const std::map<std::string, std::string> ids = [] {
        std::map<std::string, std::string> m;
        for (const Difficulty& d : kDifficulties) {
            for (const WinCount& c : kWinCounts)
                m[std::string(d.countKeyWord) + "_" + std::to_string(c.wins)] = countAchievementId(d, c);
            // The words can differ within a level: medium_5 ends in five.game.medium, but Medium's
            // shut-out ends in one.game.zero.intermediate.
            m[d.shutOutKey] = shutOutAchievementId(d);
        }
        return m;
    }();
    return ids;
}

void checkAchievements(services::GameNetwork* network, const TableStore& tables, const Difficulty* level,
                       const std::string& resultText, const Wins& now) {
    const Difficulty* marked = nullptr;
    if (level) {
        // The record entry is written when the shut-out is requested, whatever the answer.
        if (resultText == "7-0" && !Achieved::load(tables).has(*level)) {
            marked = level;
            unlockByKey(network, level->shutOutKey);
        }
        // 5 easy wins give easy_5, which has an entry; 6 give easy_6, which has none.
        if (const auto count = now.count(*level)) {
            const std::string key = std::string(level->countKeyWord) + "_" + std::to_string(*count);
            if (achievementIds().count(key)) unlockByKey(network, key);
        }
    }
    Achieved::saveWithShutOut(tables, marked);
}

void unlockByKey(services::GameNetwork* network, const std::string& key) {
    auto it = achievementIds().find(key);
    if (it == achievementIds().end()) return;
    if (network) network->unlockAchievement(it->second, 100, true);
}

}  // namespace rk::records
