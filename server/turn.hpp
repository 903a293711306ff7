#pragma once
// TURN credentials that expire, in coturn's `use-auth-secret` scheme: the user name is the
// unix time the credential stops working (then ":" and a tag), the password the base64 of
// HMAC-SHA1(secret, user name). coturn checks them with the same secret; we never store or
// hand out the secret itself.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace rk::server {

struct Turn {
    std::vector<std::string> urls;  // "turn:host:3478?transport=udp", "turns:host:443?transport=tcp"
    std::string secret;             // coturn's static-auth-secret; empty: no TURN handed out
    double ttlSeconds = 3600;       // how long a handed-out credential works
    bool on() const { return !urls.empty() && !secret.empty(); }
};

std::string base64(std::string_view bytes);
// base64(HMAC-SHA1(secret, username)).
std::string turnPassword(std::string_view secret, std::string_view username);

// The ICE servers one player gets: the configured ones, then the TURN URLs with a credential
// made now (unixSeconds) for ttl seconds; tag tells players apart in coturn's logs.
nlohmann::json iceFor(const nlohmann::json& configured, const Turn& turn, std::int64_t unixSeconds,
                      std::string_view tag);

}  // namespace rk::server
