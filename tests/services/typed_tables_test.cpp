// The saved tables as the game reads and writes them through records/'s structs: the
// bytes on disk stay what players' files already hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "records/achievements.hpp"
#include "records/table_store.hpp"
#include "records/tables.hpp"
#include "records/user_defaults.hpp"
#include "records/vibration.hpp"
#include "records/wins.hpp"
#include "support/game_fixture.hpp"

namespace rk::records {
namespace {

class TypedTablesTest : public ::testing::Test {
protected:
    std::filesystem::path dir = test::makeTempDir("rk-typed");
    TableStore tables{dir.string()};
    void TearDown() override { std::filesystem::remove_all(dir); }

    void write(const char* name, const std::string& text) { std::ofstream(dir / name) << text; }
    std::string text(const char* name) const {
        std::ifstream in(dir / name);
        if (!in) return "(none)";
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// One rule for "no wins table yet", for the match and for Stats: missing or undecodable is
// a fresh start with zeros written; only Stats' fresh start empties the achieved record.
// A table that is there but cannot be read, or one lacking a count, writes nothing.
TEST_F(TypedTablesTest, NoWinsTableYetIsAFreshStartAndOnlyStatsEmptiesTheAchievedRecord) {
    struct Case {
        const char* name;
        const char* wins;  // nullptr: no file; "/": a folder in its place
        Wins::FreshStart fresh;
        const char* winsAfter;  // nullptr: the folder is left as it is
        const char* achievedAfter;
        std::uint64_t easyShown;
    };
    const char* zeros = R"({"beginner":0,"champ":0,"intermediate":0})";
    const char* kept = R"({"easy":"achieved"})";
    const Case cases[] = {
        {"missing, the match", nullptr, Wins::FreshStart::WinsOnly, zeros, kept, 0},
        {"missing, Stats", nullptr, Wins::FreshStart::AlsoAchieved, zeros, "{}", 0},
        {"not JSON, the match", "beginner=3", Wins::FreshStart::WinsOnly, zeros, kept, 0},
        {"not JSON, Stats", "beginner=3", Wins::FreshStart::AlsoAchieved, zeros, "{}", 0},
        {"a folder, Stats", "/", Wins::FreshStart::AlsoAchieved, nullptr, kept, 0},
        {"lacking a count, Stats", R"({"champ":4})", Wins::FreshStart::AlsoAchieved, R"({"champ":4})", kept, 0},
        {"counts, the match", R"({"beginner":3,"x":"y"})", Wins::FreshStart::WinsOnly, R"({"beginner":3,"x":"y"})",
         kept, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir / kWinsFile);
        if (c.wins && std::string(c.wins) == "/")
            std::filesystem::create_directory(dir / kWinsFile);
        else if (c.wins)
            write(kWinsFile, c.wins);
        write(kAchievedFile, kept);

        const Wins w = Wins::load(tables, c.fresh);

        EXPECT_EQ(w.shown(kDifficulties[0]), c.easyShown);
        if (c.winsAfter)
            EXPECT_EQ(text(kWinsFile), c.winsAfter);
        else
            EXPECT_TRUE(std::filesystem::is_directory(dir / kWinsFile)) << "left as it is";
        EXPECT_EQ(text(kAchievedFile), c.achievedAfter);
    }
}

TEST_F(TypedTablesTest, AWinIsCountedInTheTableAsSavedNowAndKeepsWhatElseItHolds) {
    const Wins atStart = Wins::load(tables, Wins::FreshStart::WinsOnly);
    // Another game wins twice at Hard meanwhile, and has left a key of its own.
    write(kWinsFile, R"({"beginner":0,"champ":2,"intermediate":0,"note":"x"})");
    const Wins now = atStart.withWin(tables, &kDifficulties[2]);
    EXPECT_EQ(now.shown(kDifficulties[2]), 3u);
    EXPECT_EQ(text(kWinsFile), R"({"beginner":0,"champ":3,"intermediate":0,"note":"x"})");
    // The computer won: saved with the counts unchanged.
    EXPECT_EQ(now.withWin(tables, nullptr).shown(kDifficulties[2]), 3u);
    // A count that is no count starts again from 1 at the next win.
    write(kWinsFile, R"({"beginner":2.5})");
    EXPECT_EQ(Wins::load(tables, Wins::FreshStart::WinsOnly).count(kDifficulties[0]), std::nullopt);
    EXPECT_EQ(Wins{}.withWin(tables, &kDifficulties[0]).shown(kDifficulties[0]), 1u);
    EXPECT_EQ(text(kWinsFile), R"({"beginner":1})");
}

TEST_F(TypedTablesTest, ASettingsSaveWritesItsChangesAndFillsOnlyWhatTheFileLacks) {
    write(kUserDefaultsFile, R"({"custom":1,"player1Mallet":"green","volume":50})");
    UserDefaults u = UserDefaults::load(tables);
    EXPECT_EQ(u.mallet(1).shown(1), "green");
    EXPECT_EQ(u.mallet(2).shown(2), "red");
    EXPECT_DOUBLE_EQ(u.volumeFraction(), 0.5);  // an old percentage
    // Another game picks blue for player 1 meanwhile; this one moves the slider.
    write(kUserDefaultsFile, R"({"custom":1,"player1Mallet":"blue","volume":50})");
    u.volume = 0.4;
    u.save(tables, UserDefaults::kVolume);
    EXPECT_EQ(text(kUserDefaultsFile), R"({"custom":1,"player1Mallet":"blue","volume":0.4})");
    // A pick writes the colour and its swatch's place.
    u.mallet(2).colour = "yellow";
    u.mallet(2).x = 100.0;
    u.mallet(2).y = 80.0;
    u.save(tables, UserDefaults::kMallet2);
    EXPECT_EQ(text(kUserDefaultsFile), R"({"custom":1,"player1Mallet":"blue","player2Mallet":"yellow",)"
                                       R"("player2Mallet_X_Position":100.0,"player2Mallet_Y_Position":80.0,)"
                                       R"("volume":0.4})");
    // A colour that is none of the four is drawn as the default and kept on disk.
    write(kUserDefaultsFile, R"({"player1Mallet":"purple"})");
    u = UserDefaults::load(tables);
    EXPECT_TRUE(u.mallet(1).stored);
    EXPECT_EQ(u.mallet(1).shown(1), "yellow");
    u.save(tables, 0);
    EXPECT_EQ(text(kUserDefaultsFile), R"({"player1Mallet":"purple"})");
}

TEST_F(TypedTablesTest, TheVibrationDefaultNeverOverwritesASwitch) {
    Vibration v = Vibration::load(tables);
    EXPECT_FALSE(v.flag);
    EXPECT_FALSE(v.on());
    write(kVibrationFile, R"({"flag":true})");  // switched on by another game meanwhile
    v.flag = false;
    v.save(tables, false);
    EXPECT_EQ(text(kVibrationFile), R"({"flag":true})");
    v.save(tables);
    EXPECT_EQ(text(kVibrationFile), R"({"flag":false})");
    write(kVibrationFile, R"({"flag":"yes"})");
    EXPECT_FALSE(Vibration::load(tables).flag);
}

TEST_F(TypedTablesTest, TheAchievedRecordAddsEntriesAndAResetEmptiesIt) {
    write(kAchievedFile, R"({"medium":"achieved"})");
    Achieved::saveWithShutOut(tables, &kDifficulties[0]);
    EXPECT_EQ(text(kAchievedFile), R"({"easy":"achieved","medium":"achieved"})");
    EXPECT_TRUE(Achieved::load(tables).has(kDifficulties[1]));
    Achieved{}.save(tables);
    EXPECT_EQ(text(kAchievedFile), "{}");
}

}  // namespace
}  // namespace rk::records
