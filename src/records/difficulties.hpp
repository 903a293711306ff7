#pragma once
// The difficulty levels of the solo match, one row each: everything the game says about a
// level (its factor, its count in the wins table, its button, its Stats row, its
// achievements) comes from its row, and every screen that shows the levels loops over
// them.
#include <cstddef>
#include <iterator>

namespace rk::records {

struct Difficulty {
    const char* name;     // "Easy": the achievements' titles
    double level;         // the scene parameter difficultyLevel: the computer's speed factor
    const char* winsKey;  // numberOfWins.json counts a solo win at this level here
    // The difficulty selection's button (160 by 50), and its object name.
    const char* button;
    const char* buttonName;
    // The Stats row: its label picture, the label's size in content units, and the
    // object names of the label and of the count beside it.
    const char* statsLabel;
    double labelWidth, labelHeight;
    const char* labelName;
    const char* countName;
    // The achievements: the count keys' word ("easy" of easy_5) and that word in their
    // identifiers; the achieved record's key, the shut-out's key and its identifier's word.
    const char* countKeyWord;
    const char* countIdWord;
    const char* recordKey;
    const char* shutOutKey;
    const char* shutOutIdWord;
};

// Top to bottom, as the two screens show them. The match, the wins count and the
// achievements tell the levels apart by exactly these factors.
inline constexpr Difficulty kDifficulties[] = {
    {"Easy", 0.08, "beginner", "Images/btnEasy.png", "btnEasy", "Images/txtWinsAsBeg.png", 150, 23, "txtWinsAsBeg",
     "beginnerCount", "easy", "easy", "easy", "winBySevenZeroEasy", "easy"},
    {"Medium", 0.1, "intermediate", "Images/btnMedium.png", "btnMedium", "Images/txtWinsAsInt.png", 180, 20,
     "txtWinsAsInt", "intermediateCount", "medium", "medium", "medium", "winBySevenZeroMedium", "intermediate"},
    {"Hard", 0.13, "champ", "Images/btnHard.png", "btnHard", "Images/txtWinsAsCha.png", 150, 23, "txtWinsAsCha",
     "champCount", "hard", "champ", "hard", "winBySevenZeroHard", "champ"},
};
inline constexpr std::size_t kLevelCount = std::size(kDifficulties);

// The row whose factor is exactly `level`, or null: any other value counts nowhere.
inline const Difficulty* difficultyAt(double level) {
    for (const Difficulty& d : kDifficulties)
        if (d.level == level) return &d;
    return nullptr;
}

// Its place in kDifficulties.
inline std::size_t indexOf(const Difficulty& d) { return static_cast<std::size_t>(&d - kDifficulties); }

// The win counts that unlock an achievement at every level, and how their identifiers
// spell them.
struct WinCount {
    int wins;
    const char* word;
    const char* title;  // of the local game network's list
};
inline constexpr WinCount kWinCounts[] = {
    {1, "one", "First Win"},
    {5, "five", "Five Wins"},
    {10, "ten", "Ten Wins"},
    {50, "fifty", "Fifty Wins"},
    {100, "hundred", "A Hundred Wins"},
    {500, "fivehundred", "Five Hundred Wins"},
    {1000, "thousand", "A Thousand Wins"},
};

}  // namespace rk::records
