// Temporary minimal services until the full local implementations land.
#include "services/factory.hpp"

#include <fstream>

namespace rk::services {

Settings loadSettings(const std::string& path, std::string* error) {
    Settings s;
    std::ifstream in(path);
    if (!in) return s;
    auto j = nlohmann::json::parse(in, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        if (error) *error = "settings file " + path + " is not a JSON object; using the defaults";
        return s;
    }
    if (j.contains("gameNetworkReachable") && j["gameNetworkReachable"].is_boolean())
        s.gameNetworkReachable = j["gameNetworkReachable"].get<bool>();
    return s;
}

namespace {
class MinimalGameNetwork : public GameNetwork {
public:
    MinimalGameNetwork(engine::Runtime& rt, bool reachable) : rt_(rt), reachable_(reachable) {}
    void init(const std::string&, GameNetworkCallback cb) override { answer(std::move(cb)); }
    void login(bool, GameNetworkCallback cb) override { answer(std::move(cb)); }
    void loadLocalPlayer(GameNetworkCallback cb) override { answer(std::move(cb)); }
    void unlockAchievement(const std::string&, double, bool) override {}
    void showAchievements() override {}
    void resetAchievements() override {}

private:
    void answer(GameNetworkCallback cb) {
        if (!reachable_) return;
        rt_.transitions().after(nullptr, 50, [cb] { cb({}); });
    }
    engine::Runtime& rt_;
    bool reachable_;
};

class MinimalSocialNetwork : public SocialNetwork {
public:
    void login(const std::string&, const std::vector<std::string>&, SocialListener l) override {
        SocialEvent e;
        e.phase = "loginCancelled";
        if (l) l(e);
    }
    void request(const std::string&, const std::string&, const std::map<std::string, std::string>&) override {}
};
}  // namespace

std::shared_ptr<GameNetwork> makeGameNetwork(engine::Runtime& rt, const Settings& settings) {
    return std::make_shared<MinimalGameNetwork>(rt, settings.gameNetworkReachable);
}

std::shared_ptr<SocialNetwork> makeSocialNetwork(engine::Runtime&, const Settings&) {
    return std::make_shared<MinimalSocialNetwork>();
}

}  // namespace rk::services
