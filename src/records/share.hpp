#pragma once
#include <functional>
#include <map>
#include <string>

#include "api/services.hpp"
#include "engine/runtime.hpp"

namespace rk::records {

// The internet check, the platform's (engine::Runtime::checkConnection): natively a TCP
// connection to the connectivity host and port on a thread of its own, in a page the
// browser's own check, bounded by the connectivity time-out; `then` gets the answer in a
// later frame.
void checkInternet(engine::Runtime& rt, const services::Settings& settings, std::function<void(bool)> then);

// Shown while the internet check runs.
inline constexpr const char* kCheckingText = "Checking connection\u2026";

// The five fields of the win post.
std::map<std::string, std::string> winPost(const services::Settings& settings, const std::string& scoreText,
                                           const std::string& score2Text);

// The share action of the game over screen: the internet check, then the social
// network login, then the post of the win on "me/feed". Any other outcome of the login,
// and the post's answer, show nothing. The check runs off the frame loop with a small
// note on the screen; the answer is true until it is in.
std::shared_ptr<const bool> shareWin(engine::Runtime& rt, const services::Services& services,
                                     const std::string& scoreText, const std::string& score2Text);

}  // namespace rk::records
