// The achievement check after a match, against a game network that records requests.
#include "records/achievements.hpp"

#include <gtest/gtest.h>

#include "game/achievements.hpp"
#include "services/achievement_catalog.hpp"
#include "support/fake_services.hpp"
#include "support/game_fixture.hpp"

namespace rk::records {
namespace {

// Runs game::checkAchievements on a booted game and checks what it leaves behind: the unlock
// requests recorded by a fake network, and the text of the record file. The fixture injects the
// fake, marks the player as signed in and drops the calls made during start-up, so a test sees
// only its own. The table-driven cases give the AI speed, the score text and the wins after the
// match, while the record file written beforehand decides whether a shut-out is still new. The
// last test holds the ids of the wins rules against the network's catalog.
constexpr const char* kRecord = "achievedAchievements.json";

class AchievementsTest : public test::GameFixture {
protected:
    // The game gets this same object through the start options, so its requests show up here
    // directly.
    std::shared_ptr<test::FakeGameNetwork> net = std::make_shared<test::FakeGameNetwork>();

    void SetUp() override {
        shell::StartOptions opts;
        opts.inject.gameNetwork = net;
        boot("Loading", engine::Params(), {}, opts);
        frames(1);
        // The fake answers a sign-in only when told to, and checkAchievements does nothing for a
        // signed-out player, so the flag is set by hand.
        game->flags.loggedIntoGC = true;
        net->calls.clear();
    }
    // Turns recorded requests back into keys, in the order they were made. A call that is no
    // unlock, has another percentage or lacks the banner matches no key, so the two sizes differ
    // and the expectation fails.
    std::vector<std::string> unlocked() const {
        std::vector<std::string> keys;
        for (const auto& c : net->calls) {
            for (const auto& [key, id] : achievementIds())
                if (c == "unlock " + id + " 100 true") keys.push_back(key);
        }
        EXPECT_EQ(keys.size(), net->calls.size()) << "only unlocks, each at 100 percent with the banner";
        return keys;
    }
    // A missing file reads as an empty string, which no dumped table equals, since even an empty
    // object dumps as {}.
    std::string fileText(const std::string& name) const {
        std::ifstream in(docs / name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

Table wins(int beginner, int intermediate, int champ) {
    return {{"beginner", beginner}, {"intermediate", intermediate}, {"champ", champ}};
}

// One match and its outcome. The expected keys are compared in order, so swapping the shut-out and
// the count would fail.
struct Case {
    const char* name;
    // Selects the level: 0.08 goes with Easy, 0.1 with Medium and 0.13 with Hard, while 0.2
    // matches none of them.
    double aiSpeed;
    const char* result;
    Table now;
    // Without a value there is no record file at all when the check runs.
    std::optional<Table> recordBefore;
    std::vector<std::string> expected;
    Table recordAfter;
};

TEST_F(AchievementsTest, SoloWinsRequestTheShutOutFirstThenTheCount) {
    // For example, 7-0 at 0.08 with one beginner win and no record asks for winBySevenZeroEasy,
    // then easy_1, and saves easy as achieved. With easy already recorded and five wins, only
    // easy_5 is left.
    const std::vector<Case> cases = {
        {"first Easy win by 7-0",
         0.08,
         "7-0",
         wins(1, 0, 0),
         std::nullopt,
         {"winBySevenZeroEasy", "easy_1"},
         {{"easy", "achieved"}}},
        {"second 7-0 at Easy", 0.08, "7-0", wins(2, 0, 0), Table{{"easy", "achieved"}}, {}, {{"easy", "achieved"}}},
        {"a later 7-0 at Easy that makes five",
         0.08,
         "7-0",
         wins(5, 0, 0),
         Table{{"easy", "achieved"}},
         {"easy_5"},
         {{"easy", "achieved"}}},
        {"Easy count 2", 0.08, "7-2", wins(2, 0, 0), std::nullopt, {}, Table::object()},
        {"Easy count 3", 0.08, "7-5", wins(3, 4, 0), Table{{"medium", "achieved"}}, {}, {{"medium", "achieved"}}},
        {"Easy count 4", 0.08, "7-1", wins(4, 0, 0), std::nullopt, {}, Table::object()},
        {"Medium 7-3 making five", 0.1, "7-3", wins(0, 5, 0), std::nullopt, {"medium_5"}, Table::object()},
        {"first Medium 7-0 is recorded as medium",
         0.1,
         "7-0",
         wins(0, 12, 0),
         Table{{"easy", "achieved"}},
         {"winBySevenZeroMedium"},
         {{"easy", "achieved"}, {"medium", "achieved"}}},
        {"Hard reaching 1000", 0.13, "7-3", wins(0, 0, 1000), std::nullopt, {"hard_1000"}, Table::object()},
        {"the Hard win after 1000", 0.13, "7-3", wins(0, 0, 1001), std::nullopt, {}, Table::object()},
        {"first Hard win by 7-0",
         0.13,
         "7-0",
         wins(0, 0, 1),
         std::nullopt,
         {"winBySevenZeroHard", "hard_1"},
         {{"hard", "achieved"}}},
        {"a level the selection never passes: only the save",
         0.2,
         "7-0",
         wins(1, 1, 1),
         std::nullopt,
         {},
         Table::object()},
        {"a wins table without its count: the shut-out alone",
         0.08,
         "7-0",
         Table{{"champ", 3}},
         std::nullopt,
         {"winBySevenZeroEasy"},
         {{"easy", "achieved"}}},
        // Anything but a whole number from 0 to 2^53 reads as no count.
        {"a count of 5.5: no count", 0.08, "7-2", Table{{"beginner", 5.5}}, std::nullopt, {}, Table::object()},
        {"a count of 1e19: no count", 0.08, "7-2", Table{{"beginner", 1e19}}, std::nullopt, {}, Table::object()},
        {"a count of -1: no count", 0.08, "7-2", Table{{"beginner", -1}}, std::nullopt, {}, Table::object()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the case before saved, or its record would silence this one's shut-out.
        std::filesystem::remove(docs / kRecord);
        // Spaced out, so that a save shows in the text even when the table is unchanged.
        if (c.recordBefore) writeFile(kRecord, c.recordBefore->dump(4));
        net->calls.clear();

        game::checkAchievements(*game, "1player", c.aiSpeed, c.result, Wins::fromTable(c.now));

        EXPECT_EQ(unlocked(), c.expected);
        EXPECT_EQ(fileText(kRecord), c.recordAfter.dump()) << "the record is saved, also unchanged";
    }
}

// Both files on disk and requests have to stay untouched, whichever condition is missing.
TEST_F(AchievementsTest, NothingIsRequestedNorWrittenUnlessASoloWinWhileSignedIn) {
    struct NoCase {
        const char* name;
        bool signedIn;
        const char* winner;
        double aiSpeed;
    };
    const NoCase cases[] = {
        {"signed out", false, "1player", 0.08},
        {"the computer won", true, "2player", 0.08},
        {"a two-player match won at the bottom", true, "1player", 5},
        {"a two-player match won at the top", true, "2player", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The blank between the braces is a marker: a save would write {} without it, so even
        // saving an empty table would show.
        writeFile(kRecord, "{ }");
        game->flags.loggedIntoGC = c.signedIn;
        // A shut-out with a count of one asks for two unlocks when a signed-in player wins at
        // 0.08, so silence there comes from the condition under test.
        game::checkAchievements(*game, c.winner, c.aiSpeed, "7-0", Wins::fromTable(wins(1, 1, 1)));
        EXPECT_TRUE(net->calls.empty());
        EXPECT_EQ(fileText(kRecord), "{ }");
    }
    // Runs once more with no file in place, to see that none is created either.
    std::filesystem::remove(docs / kRecord);
    game->flags.loggedIntoGC = false;
    game::checkAchievements(*game, "1player", 0.08, "7-0", Wins::fromTable(wins(1, 0, 0)));
    EXPECT_FALSE(std::filesystem::exists(docs / kRecord));
}

TEST_F(AchievementsTest, AfterAResetEveryAchievementCanBeRequestedAgain) {
    game::checkAchievements(*game, "1player", 0.08, "7-0", Wins::fromTable(wins(1, 0, 0)));
    // The statistics screen's reset: the network's reset, then zeros and an empty record.
    game->services.gameNetwork->resetAchievements();
    game->tables.save(Table::object(), kRecord);
    // The fake records the reset as a call too, and unlocked() would fail on it.
    net->calls.clear();
    game::checkAchievements(*game, "1player", 0.08, "7-0", Wins::fromTable(wins(1, 0, 0)));
    EXPECT_EQ(unlocked(), (std::vector<std::string>{"winBySevenZeroEasy", "easy_1"}));
}

TEST(AchievementIds, TheWinsRulesAndOurGameNetworksCatalogNameTheSameIds) {
    const auto& ids = achievementIds();
    EXPECT_EQ(ids.size(), 24u);
    std::set<std::string> fromTable, fromCatalog;
    for (const auto& [key, id] : ids) fromTable.insert(id);
    for (const auto& a : services::achievementCatalog()) fromCatalog.insert(a.identifier);
    // With 24 keys and 24 different ids, no two keys share an id.
    EXPECT_EQ(fromTable.size(), 24u);
    EXPECT_EQ(fromTable, fromCatalog);
    EXPECT_EQ(ids.at("easy_500"), "com.morv.zentaro.iphone.ach.win.fivehundred.game.easy");
    EXPECT_EQ(ids.at("winBySevenZeroMedium"), "com.morv.zentaro.iphone.ach.win.one.game.zero.intermediate");
    EXPECT_EQ(ids.at("hard_1000"), "com.morv.zentaro.iphone.ach.win.thousand.game.champ");
}

}  // namespace
}  // namespace rk::records
