#pragma once
// The four saved tables of the documents folder, and the keys more than one reader shares.
#include "records/table_store.hpp"

namespace rk::records {

inline constexpr const char* kWinsFile = "numberOfWins.json";
inline constexpr const char* kUserDefaultsFile = "userDefaults.json";
inline constexpr const char* kVibrationFile = "vibrationState.json";
inline constexpr const char* kAchievedFile = "achievedAchievements.json";

// The wins table counts solo wins under one key per difficulty level.
inline constexpr const char* kEasyWinsKey = "beginner";
inline constexpr const char* kMediumWinsKey = "intermediate";
inline constexpr const char* kHardWinsKey = "champ";

// A wins table with no win yet at any level.
inline Table zeroWins() { return {{kEasyWinsKey, 0}, {kMediumWinsKey, 0}, {kHardWinsKey, 0}}; }

}  // namespace rk::records
