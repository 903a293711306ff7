/*
 * Offers a solo win to the social network in steps that each wait for the one before. shareWin
 * puts up a note, starts the connection check and returns at once; the check's answer removes the
 * note and leads either to an alert or to a login, and a completed login sends the post. The steps
 * share a flag the caller can watch and a weak pointer to the network, which may be gone by the
 * time an answer comes.
 */
#include "records/share.hpp"

namespace rk::records {

void checkInternet(engine::Runtime& rt, const services::Settings& s, std::function<void(bool)> then) {
    rt.checkConnection(s.connectivityHost, s.connectivityPort, s.connectivityTimeoutMs, std::move(then));
}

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

std::shared_ptr<const bool> shareWin(engine::Runtime& rt, const services::Services& services,
                                     const std::string& scoreText, const std::string& score2Text) {
    const services::Settings& s = services.settings;
    // Shared with the callback, so the flag stays valid even if the caller has dropped its pointer
    // before the answer comes.
    auto checking = std::make_shared<bool>(true);
    // Just above the game over screen's buttons, clear of the banners at the bottom.
    engine::Obj note =
        rt.display().newText(rt.overlay(), kCheckingText, rt.contentWidth() / 2.0, rt.contentHeight() * 312.0 / 480,
                             "default", 13, engine::Color{200, 215, 240, 255});
    note.setName("checkingConnection");
    // Held weakly: the network owns its listener.
    std::weak_ptr<services::SocialNetwork> weak = services.socialNetwork;
    // The post and the app id are copied into the callback now, as the score texts are only
    // borrowed for this call. The runtime is held by reference and must outlive the check.
    checkInternet(rt, s,
                  [&rt, weak, checking, note, appId = s.socialAppId,
                   post = winPost(s, scoreText, score2Text)](bool online) mutable {
                      *checking = false;
                      note.removeSelf();
                      if (!online) {
                          rt.alerts().show("Connection Failed!", "Please check your internet connection.", {"OK"});
                          return;
                      }
                      const std::shared_ptr<services::SocialNetwork> net = weak.lock();
                      if (!net) return;
                      net->login(appId, {"publish_stream"}, [weak, post](const services::SocialEvent& e) {
                          // Only a completed login posts; every other outcome and answer shows nothing.
                          if (e.kind != services::SocialEvent::Kind::Login || e.phase != "login") return;
                          // Locked afresh, since the network may have gone between the login
                          // request and its answer.
                          if (auto n = weak.lock()) n->request("me/feed", "POST", post);
                      });
                  });
    return checking;
}

}  // namespace rk::records
