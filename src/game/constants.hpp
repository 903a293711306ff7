#pragma once
// The facts the match and the screens share about the scene parameter difficultyLevel.
#include "records/tables.hpp"

namespace rk::game {

// The computer's speed factor at each level. The match, the wins count and the
// achievements tell the levels apart by exactly these values.
inline constexpr double kEasyLevel = 0.08;
inline constexpr double kMediumLevel = 0.1;
inline constexpr double kHardLevel = 0.13;
// This build's version: an online friend must have the same.
inline constexpr const char* kGameVersion = "1.0.0";

// The difficultyLevel that marks the two-player match (and a result's AISpeed after one).
inline constexpr double kTwoPlayerLevel = 5;

struct Difficulty {
    double level;
    const char* winsKey;  // where the wins table counts a solo win at this level
};

inline constexpr Difficulty kDifficulties[] = {
    {kEasyLevel, records::kEasyWinsKey},
    {kMediumLevel, records::kMediumWinsKey},
    {kHardLevel, records::kHardWinsKey},
};

// The level that is exactly `level`, or null: any other value counts nowhere.
inline const Difficulty* difficultyAt(double level) {
    for (const Difficulty& d : kDifficulties)
        if (d.level == level) return &d;
    return nullptr;
}

}  // namespace rk::game
