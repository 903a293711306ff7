#pragma once
#include <deque>
#include <filesystem>
#include <memory>
#include <string>

#include "api/settings.hpp"
#include "api/social_network.hpp"
#include "engine/runtime.hpp"

namespace rk::services {

// Appends line (one JSON text and its newline) to the outbox file whole or not at all,
// under the outbox's lock, so the posts of two games on one folder never mix. Bytes at
// its end that are not a whole line are first moved to NAME.unreadable.
bool appendOutboxLine(const std::filesystem::path& file, const std::string& line);

// Our own social network. The login is a consent dialog in the game; a post goes out as
// an HTTP form POST to settings.shareEndpoint + "/" + path, or, with no endpoint set,
// is appended as one JSON line to the outbox file in the documents folder.
class LocalSocialNetwork : public SocialNetwork, public std::enable_shared_from_this<LocalSocialNetwork> {
public:
    static constexpr const char* kOutbox = "shareOutbox.jsonl";
    static constexpr const char* kConsentTitle = "Share on your feed?";
    static constexpr const char* kConsentMessage = "Rinkora would like to post your win to your feed.";

    LocalSocialNetwork(engine::Runtime& rt, const Settings& settings);

    void login(const std::string& appId, const std::vector<std::string>& permissions, SocialListener listener) override;
    void request(const std::string& path, const std::string& method,
                 const std::map<std::string, std::string>& params) override;

private:
    engine::Runtime& rt_;
    std::string endpoint_;
    int timeoutMs_;
    SocialListener listener_;  // of the last completed login

    std::deque<std::pair<std::string, std::string>> outbox_;  // path and line of each post not yet written

    void answerLater(SocialEvent event, SocialListener to);
    void queueForOutbox(const std::string& path, std::string line);
    void writeNextToOutbox();
};

}  // namespace rk::services
