#pragma once
// The server's settings: a JSON settings file, then flags over it. Every mistake is said in
// one line naming the flag or key; nothing secret (the TLS key, TURN credentials) is ever
// repeated in a message.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "limits.hpp"
#include "turn.hpp"

namespace rk::server {

struct Config {
    std::string bind = "127.0.0.1";
    int port = 8080;                               // 0: any free port (tests)
    std::string web = "build-web";                 // the web build's folder
    std::string tlsCert, tlsKey;                   // both or neither
    nlohmann::json ice = nlohmann::json::array();  // ICE servers handed to the players
    std::vector<std::string> origins;              // allowed page origins; empty: the request's own host
    bool trustProxy = false;                       // take the address from X-Forwarded-For (behind a reverse proxy)
    Turn turn;                                     // coturn credentials handed to the players
    std::string redis;                             // host:port of the room directory; empty: rooms in memory
    bool metrics = false;                          // /metrics for loopback callers
    Limits limits;
};

// Reads argv (without the program name). On a mistake gives nothing and says why in error;
// `--help` gives nothing and the usage in error, with help set.
std::optional<Config> readConfig(const std::vector<std::string>& args, std::string& error, bool& help);

std::string usage();

}  // namespace rk::server
