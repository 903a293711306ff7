// The web build's stand-ins for the parts that need libcurl, sockets or threads, none
// of which a browser page has: the internet check reports no connection and the HTTP
// post fails without trying, so a win post can only go to the outbox file. The web
// build compiles this file in place of services/http_post.cpp and records/share.cpp.
#ifdef __EMSCRIPTEN__

#include <cstdio>

#include "records/share.hpp"
#include "services/http_post.hpp"
#include "shell/globals.hpp"

namespace rk::services {

std::string formEncode(const std::map<std::string, std::string>& fields) {
    auto escape = [](const std::string& s) {
        std::string out;
        for (unsigned char c : s) {
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                c == '_' || c == '~') {
                out += static_cast<char>(c);
            } else {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%%%02X", c);
                out += hex;
            }
        }
        return out;
    };
    std::string out;
    for (const auto& [key, value] : fields) {
        if (!out.empty()) out += '&';
        out += escape(key) + "=" + escape(value);
    }
    return out;
}

HttpResult postForm(const std::string&, const std::map<std::string, std::string>&, int) {
    HttpResult r;
    r.error = "no network connection in the web build";
    return r;
}

}  // namespace rk::services

namespace rk::records {

bool isInternetConnected() { return false; }

std::map<std::string, std::string> winPost(const std::string& scoreText, const std::string& score2Text) {
    const auto& s = shell::services().settings;
    return {
        {"name", "Just won a Solo Game... I love playing Rinkora..."},
        {"link", s.storePageUrl},
        {"caption", "Rinkora for iPhone and iPod"},
        {"description", "I just beat my opponent and won by " + scoreText + "-" + score2Text + "."},
        {"picture", s.iconImageUrl},
    };
}

services::SocialListener listener(const std::string& scoreText, const std::string& score2Text) {
    return [scoreText, score2Text](const services::SocialEvent& e) {
        if (e.kind != services::SocialEvent::Kind::Login || e.phase != "login") return;
        if (auto net = shell::services().socialNetwork) net->request("me/feed", "POST", winPost(scoreText, score2Text));
    };
}

void shareWin(const std::string&, const std::string&) {
    // The check never succeeds here, so sharing always ends in the offline alert.
    shell::runtime().alerts().show("Connection Failed!", "Please check your internet connection.", {"OK"});
}

}  // namespace rk::records

#endif  // __EMSCRIPTEN__
