#pragma once
#include <map>
#include <string>

#include "services/api/social_network.hpp"

namespace rk::records {

// True when a TCP connection to the connectivity host and port opens within the
// connectivity time-out.
bool isInternetConnected();

// The five fields of the win post.
std::map<std::string, std::string> winPost(const std::string& scoreText, const std::string& score2Text);

// The handler given to the social network's login: a completed login posts the win on
// "me/feed"; any other outcome, and the post's answer, show nothing.
services::SocialListener listener(const std::string& scoreText, const std::string& score2Text);

// The share action of the game over screen: the internet check, then the social
// network login, then the post of the win.
void shareWin(const std::string& scoreText, const std::string& score2Text);

}  // namespace rk::records
