/*
 * Generates the achievement list from two small tables and finds entries by identifier. For each
 * of three levels it adds seven win counts and one 7-0 entry, 24 in all.
 */
#include "services/achievement_catalog.hpp"

#include <algorithm>

namespace rk::services {

const std::vector<AchievementInfo>& achievementCatalog() {
    // Built once, on the first call, and constant afterwards, so pointers into it stay valid while
    // the program runs.
    static const std::vector<AchievementInfo> catalog = [] {
        struct Count {
            int wins;
            const char* word;
            const char* title;
        };
        static const Count counts[] = {
            {1, "one", "First Win"},
            {5, "five", "Five Wins"},
            {10, "ten", "Ten Wins"},
            {50, "fifty", "Fifty Wins"},
            {100, "hundred", "A Hundred Wins"},
            {500, "fivehundred", "Five Hundred Wins"},
            {1000, "thousand", "A Thousand Wins"},
        };
        struct Level {
            const char* name;
            const char* countWord;    // as spelt in the count identifiers
            const char* shutOutWord;  // as spelt in the 7-0 identifiers
        };
        // Medium needs two spellings: its identifiers end in "ten.game.medium" for a count but in
        // "one.game.zero.intermediate" for the shut-out. Identifiers are matched as whole strings,
        // so these words must not be unified.
        static const Level levels[] = {
            {"Easy", "easy", "easy"}, {"Medium", "medium", "intermediate"}, {"Hard", "champ", "champ"}};
        const std::string prefix = "com.morv.zentaro.iphone.ach.win.";
        std::vector<AchievementInfo> out;
        for (const Level& l : levels) {
            for (const Count& c : counts) {
                // One win reads "once", the other counts read as a number, such as "10 times".
                const std::string how =
                    c.wins == 1 ? std::string("Beat the computer once at ") + l.name + "."
                                : "Beat the computer " + std::to_string(c.wins) + " times at " + l.name + ".";
                out.push_back({prefix + c.word + ".game." + l.countWord, c.title, l.name, how});
            }
            out.push_back({prefix + "one.game.zero." + l.shutOutWord, "Clean Sheet", l.name,
                           std::string("Beat the computer 7-0 at ") + l.name + "."});
        }
        return out;
    }();
    return catalog;
}

// An exact, case-sensitive search that returns null for an unknown identifier. The result points
// into the catalog, so the caller must not delete it.
const AchievementInfo* findAchievement(const std::string& identifier) {
    const auto& c = achievementCatalog();
    auto it = std::find_if(c.begin(), c.end(), [&](const AchievementInfo& a) { return a.identifier == identifier; });
    return it == c.end() ? nullptr : &*it;
}

}  // namespace rk::services
