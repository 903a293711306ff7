#pragma once
// The facts the match and the screens share about the scene parameter difficultyLevel,
// and the keys they answer. The solo levels themselves are records::kDifficulties.
#include "records/difficulties.hpp"

namespace rk::game {

// This build's version: an online friend must have the same.
inline constexpr const char* kGameVersion = "1.0.0";

// The difficultyLevel that marks the two-player match (and a result's AISpeed after one).
inline constexpr double kTwoPlayerLevel = 5;

// Escape on a desktop, the back key on Android: Back on the screens that have one, the
// pause menu in a match.
inline constexpr const char* kBackKeys[] = {"Escape", "AC Back"};

}  // namespace rk::game
