#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace rk::services {

// What the social network reports to the game's listener.
struct SocialEvent {
    enum class Kind { Login, Request, Dialog } kind = Kind::Login;
    // For Login: "login", "loginCancelled" or "loginFailed".
    std::string phase;
    bool isError = false;
    std::string response;
};

using SocialListener = std::function<void(const SocialEvent&)>;

class SocialNetwork {
public:
    virtual ~SocialNetwork() = default;
    virtual void login(const std::string& appId, const std::vector<std::string>& permissions,
                       SocialListener listener) = 0;
    // A request on a path ("me/feed") with a method ("POST") and text fields; the
    // answer goes to the listener of the last login.
    virtual void request(const std::string& path, const std::string& method,
                         const std::map<std::string, std::string>& params) = 0;
};

}  // namespace rk::services
