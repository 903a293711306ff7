#include "services/local_social_network.hpp"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "services/http_post.hpp"

namespace rk::services {

LocalSocialNetwork::LocalSocialNetwork(engine::Runtime& rt, const Settings& settings)
    : rt_(rt), endpoint_(settings.shareEndpoint), timeoutMs_(settings.shareTimeoutMs) {
    while (!endpoint_.empty() && endpoint_.back() == '/') endpoint_.pop_back();
}

void LocalSocialNetwork::answerLater(SocialEvent event, SocialListener to) {
    if (!to) return;
    // Answers come on the event thread, never from inside the call that caused them.
    rt_.transitions().after(nullptr, 0, [event = std::move(event), to = std::move(to)] { to(event); });
}

void LocalSocialNetwork::login(const std::string&, const std::vector<std::string>&, SocialListener listener) {
    std::weak_ptr<LocalSocialNetwork> weak = weak_from_this();
    rt_.alerts().show(kConsentTitle, kConsentMessage, {"Allow", "Cancel"},
                      [weak, listener = std::move(listener)](int index) {
                          auto self = weak.lock();
                          if (!self) return;
                          SocialEvent e;
                          e.kind = SocialEvent::Kind::Login;
                          if (index == 0) {
                              e.phase = "login";
                              self->listener_ = listener;
                          } else {
                              e.phase = "loginCancelled";
                          }
                          self->answerLater(e, listener);
                      });
}

void LocalSocialNetwork::request(const std::string& path, const std::string& method,
                                 const std::map<std::string, std::string>& params) {
    SocialEvent answer;
    answer.kind = SocialEvent::Kind::Request;
    if (method != "POST") {
        answer.isError = true;
        answer.response = "only POST requests are supported";
    } else if (endpoint_.empty()) {
        nlohmann::json line = {{"path", path}, {"method", method}, {"params", params}};
        const auto file = std::filesystem::path(rt_.documentsDir()) / kOutbox;
        std::ofstream out(file, std::ios::app | std::ios::binary);
        out << line.dump() << '\n';
        out.flush();
        if (!out) {
            answer.isError = true;
            answer.response = "could not write " + file.string();
        } else {
            answer.response = "queued in " + std::string(kOutbox);
        }
    } else if (endpoint_.rfind("http://", 0) != 0 && endpoint_.rfind("https://", 0) != 0) {
        answer.isError = true;
        answer.response = "the share endpoint must be an http:// or https:// address";
    } else {
        const HttpResult r = postForm(endpoint_ + "/" + path, params, timeoutMs_);
        answer.isError = !r.ok;
        answer.response = r.ok ? r.body : r.error;
    }
    if (answer.isError) rt_.log("share: post on " + path + " failed: " + answer.response);
    answerLater(answer, listener_);
}

}  // namespace rk::services
