#pragma once
// The four saved tables of the documents folder, and the keys more than one reader shares.
#include <cstdint>
#include <optional>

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

// A count is a whole number from 0 to 2^53, the range a JSON number holds exactly
// everywhere. Anything else under a count's key (negative, a fraction, beyond 2^53, not
// a number) reads as if the key were absent: Stats shows 0, the next win at that level
// writes 1, and no count achievement is asked for it.
inline constexpr std::uint64_t kMaxCount = std::uint64_t{1} << 53;

// The count under key, or nothing when the table holds no count there.
std::optional<std::uint64_t> readCount(const Table& wins, const char* key);

// One more win under key; a count at the top of the range stays there.
void countWin(Table& wins, const char* key);

}  // namespace rk::records
