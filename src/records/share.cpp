/*
 * Posts a win to the social network through a chain of callbacks: the connectivity answer starts
 * the login, and the login event starts the post. The post's fields are built before the chain
 * begins and handed along by copy, while the network is looked up again at each step, and the
 * chain ends quietly if it is gone.
 */
#include "records/share.hpp"

namespace rk::records {

std::map<std::string, std::string> winPost(const services::Settings& s, const std::string& scoreText,
                                           const std::string& score2Text) {
    return {
        {"name", "Just won a Solo Game... I love playing Rinkora..."},
        {"link", s.storePageUrl},
        {"caption", "Rinkora for iPhone and iPod"},
        {"description", "I just beat my opponent and won by " + scoreText + "-" + score2Text + "."},
        {"picture", s.iconImageUrl},
    };
}

void shareWin(engine::Runtime& rt, const services::Services& services, const std::string& scoreText,
              const std::string& score2Text) {
    const services::Settings& s = services.settings;
    // Held weakly: the network owns its listener.
    std::weak_ptr<services::SocialNetwork> weak = services.socialNetwork;
    // rt is captured by reference and used when the check fails, so it must outlive a check that
    // answers after this call has returned.
    checkInternet(s, [&rt, weak, appId = s.socialAppId, post = winPost(s, scoreText, score2Text)](bool online) {
        if (!online) {
            rt.alerts().show("Connection Failed!", "Please check your internet connection.", {"OK"});
            return;
        }
        const std::shared_ptr<services::SocialNetwork> net = weak.lock();
        if (!net) return;
        net->login(appId, {"publish_stream"}, [weak, post](const services::SocialEvent& e) {
            // Only a completed login posts; every other outcome and answer shows nothing.
            if (e.kind != services::SocialEvent::Kind::Login || e.phase != "login") return;
            if (auto n = weak.lock()) n->request("me/feed", "POST", post);
        });
    });
}

}  // namespace rk::records
