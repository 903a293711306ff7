#pragma once
// Pieces shared by the house services.
#include <functional>
#include <map>
#include <string>

#include "engine/runtime.hpp"

namespace rk::ads::detail {

// A covering ad on the overlay: a dimmed backdrop over the whole content area that
// takes every touch and tap, the card centred on it, and a close button on the card's
// top-right corner. A tap on the close button runs onClose, a tap on the card onClick;
// for its first kTapGuardMs on screen the ad takes taps without acting on them, so a tap
// meant for the screen below, just as the ad comes, is no click.
inline constexpr double kTapGuardMs = 500;
engine::Obj buildCover(engine::Runtime& rt, const std::string& name, const std::string& cardImage,
                       std::function<void()> onClose, std::function<void()> onClick);

// A network's settings as text for the log, secrets masked.
std::string describeSettings(const std::map<std::string, std::string>& settings);

// True for settings keys that hold secrets (keys, signatures).
bool isSecretKey(const std::string& key);

}  // namespace rk::ads::detail
