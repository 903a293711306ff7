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
// meant for the screen below, just as the ad comes, is no click; the close button is drawn
// dim (kGuardAlpha) until then, so that a tap in that time is seen to miss.
inline constexpr double kTapGuardMs = 500;
inline constexpr double kGuardAlpha = 0.35;
engine::Obj buildCover(engine::Runtime& rt, const std::string& name, const std::string& cardImage,
                       std::function<void()> onClose, std::function<void()> onClick);

// Has a cover's pictures read ahead, off the frame, while its ad is on its way: read when
// the cover is built, the card held up that frame (about a third of a second on a slow phone).
void preloadCover(engine::Runtime& rt, const std::string& cardImage);

// Runs `then` at once when no alert is open, else in the first frame after the last one
// has closed: a covering ad never goes over an alert or a consent dialog, whose buttons
// would take its taps.
void whenNoAlert(engine::Runtime& rt, std::function<void()> then);

// A network's settings as text for the log, secrets masked.
std::string describeSettings(const std::map<std::string, std::string>& settings);

// True for settings keys that hold secrets (keys, signatures).
bool isSecretKey(const std::string& key);

}  // namespace rk::ads::detail
