#pragma once
// A game network that records every request and answers only when the test says so.
#include <deque>
#include <string>
#include <vector>

#include "api/game_network.hpp"

namespace rk::test {

class FakeGameNetwork : public services::GameNetwork {
public:
    std::vector<std::string> calls;  // "init google", "login true", "loadLocalPlayer", "unlock ID 100 true", ...
    std::deque<services::GameNetworkCallback> pending;

    void init(const std::string& provider, services::GameNetworkCallback answer) override {
        calls.push_back("init " + provider);
        pending.push_back(std::move(answer));
    }
    void login(bool userInitiated, services::GameNetworkCallback answer) override {
        calls.push_back(std::string("login ") + (userInitiated ? "true" : "false"));
        pending.push_back(std::move(answer));
    }
    void loadLocalPlayer(services::GameNetworkCallback answer) override {
        calls.push_back("loadLocalPlayer");
        pending.push_back(std::move(answer));
    }
    void unlockAchievement(const std::string& id, double percent, bool banner) override {
        calls.push_back("unlock " + id + " " + std::to_string(static_cast<int>(percent)) +
                        (banner ? " true" : " false"));
    }
    void showAchievements() override { calls.push_back("showAchievements"); }
    void resetAchievements() override { calls.push_back("resetAchievements"); }

    // Answers the oldest request still waiting; failures by default, which the
    // sign-in must not look at.
    bool answer(bool isError = true) {
        if (pending.empty()) return false;
        auto cb = std::move(pending.front());
        pending.pop_front();
        if (cb) cb({isError, isError ? "failed" : ""});
        return true;
    }
};

}  // namespace rk::test
