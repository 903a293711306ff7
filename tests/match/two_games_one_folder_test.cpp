// Two games on one documents folder, as with two windows open: a win in each counts,
// also when one match began before the other's win was saved.
#include <sys/wait.h>

#include <cstdio>

#include "support/game_fixture.hpp"

namespace rk::test {
namespace {

namespace fs = std::filesystem;

// A solo Easy match won 7-0, its first goal at frame `first`.
std::string winningScript(int first) {
    std::string s;
    int f = first;
    for (int goal = 0; goal < 7; ++goal, f += 109) s += std::to_string(f) + " place ball 160 -20\n";
    return s + std::to_string(f + 60) + " quit\n";
}

TEST(TwoGamesOneFolder, EachGamesWinCounts) {
    const fs::path dir = makeTempDir("rk-two-games");
    const fs::path docs = dir / "docs";
    // The slow match is built, and reads the wins table, long before the quick one ends.
    std::ofstream(dir / "slow.txt") << winningScript(6000);
    std::ofstream(dir / "quick.txt") << winningScript(15);
    auto game = [&](const char* script) {
        return std::string("\"") + RK_RINKORA + "\" --headless --documents " + docs.string() +
               " --scene 1player --param difficultyLevel=0.08 --script " + (dir / script).string() + " > " +
               (dir / (std::string(script) + ".out")).string() + " 2>&1";
    };
    constexpr int kRounds = 2;
    for (int round = 1; round <= kRounds; ++round) {
        const std::string both =
            "timeout 60 sh -c '" + game("slow.txt") + " & a=$!; " + game("quick.txt") + " & b=$!; wait $a && wait $b'";
        const int st = std::system(both.c_str());
        ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "round " << round;
        std::ifstream in(docs / "numberOfWins.json");
        const auto wins = nlohmann::json::parse(in, nullptr, false);
        ASSERT_TRUE(wins.is_object()) << "round " << round;
        EXPECT_EQ(wins.value("beginner", -1), 2 * round) << "round " << round << ": " << wins.dump();
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace rk::test
