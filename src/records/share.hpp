#pragma once
#include <string>

namespace rk::records {

// True when a TCP connection to the connectivity host on port 80 opens in time.
bool isInternetConnected();

// The share action of the game over screen: the internet check, then the social
// network login, then the post of the win.
void shareWin(const std::string& scoreText, const std::string& score2Text);

}  // namespace rk::records
