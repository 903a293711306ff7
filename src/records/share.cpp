#include "records/share.hpp"

#include "game/context.hpp"

namespace rk::records {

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
        // Only a completed login posts; every other outcome and answer shows nothing.
        if (e.kind != services::SocialEvent::Kind::Login || e.phase != "login") return;
        if (auto net = shell::services().socialNetwork) net->request("me/feed", "POST", winPost(scoreText, score2Text));
    };
}

void shareWin(const std::string& scoreText, const std::string& score2Text) {
    if (!isInternetConnected()) {
        shell::runtime().alerts().show("Connection Failed!", "Please check your internet connection.", {"OK"});
        return;
    }
    const auto& s = shell::services().settings;
    if (auto net = shell::services().socialNetwork)
        net->login(s.socialAppId, {"publish_stream"}, listener(scoreText, score2Text));
}

}  // namespace rk::records
