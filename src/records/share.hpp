#pragma once
#include <functional>
#include <map>
#include <string>

#include "engine/runtime.hpp"
#include "services/api/services.hpp"

namespace rk::records {

// True when a TCP connection to the connectivity host and port opens within the
// connectivity time-out.
bool isInternetConnected(const services::Settings& settings);

// The internet check as the platform can make it: at once where it may block
// (isInternetConnected), later in a browser page, which asks the browser instead.
void checkInternet(const services::Settings& settings, std::function<void(bool)> then);

// The five fields of the win post.
std::map<std::string, std::string> winPost(const services::Settings& settings, const std::string& scoreText,
                                           const std::string& score2Text);

// The share action of the game over screen: the internet check, then the social
// network login, then the post of the win on "me/feed". Any other outcome of the login,
// and the post's answer, show nothing.
void shareWin(engine::Runtime& rt, const services::Services& services, const std::string& scoreText,
              const std::string& score2Text);

}  // namespace rk::records
