#pragma once
// The file names of the saved tables in the documents folder. Their keys live with their
// structs: wins.hpp, user_defaults.hpp, vibration.hpp, achievements.hpp, online_results.hpp.
namespace rk::records {

inline constexpr const char* kWinsFile = "numberOfWins.json";
inline constexpr const char* kUserDefaultsFile = "userDefaults.json";
inline constexpr const char* kVibrationFile = "vibrationState.json";
inline constexpr const char* kAchievedFile = "achievedAchievements.json";
inline constexpr const char* kOnlineResultsFile = "onlineResults.json";

}  // namespace rk::records
