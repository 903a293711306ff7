#include "services/sign_in.hpp"

namespace rk::services {

void startSignIn(const std::shared_ptr<GameNetwork>& network, std::function<void()> signedIn) {
    if (!network) return;
    // Weak: a network that keeps its pending answers must not be kept alive by them.
    std::weak_ptr<GameNetwork> weak = network;
    network->init("google", [weak, signedIn](const GameNetworkAnswer&) {
        auto net = weak.lock();
        if (!net) return;
        net->login(true, [weak, signedIn](const GameNetworkAnswer&) {
            auto net = weak.lock();
            if (!net) return;
            net->loadLocalPlayer([signedIn](const GameNetworkAnswer&) {
                if (signedIn) signedIn();
            });
        });
    });
}

}  // namespace rk::services
