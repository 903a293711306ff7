/*
 * Builds the two local services as shared_ptrs; the game network needs one, as its delayed
 * callbacks reach it through weak_from_this.
 */
#include "services/factory.hpp"

#include "services/local_game_network.hpp"
#include "services/local_social_network.hpp"

namespace rk::services {

std::shared_ptr<GameNetwork> makeGameNetwork(engine::Runtime& rt, const Settings& settings) {
    return std::make_shared<LocalGameNetwork>(rt, settings.gameNetworkReachable);
}

std::shared_ptr<SocialNetwork> makeSocialNetwork(engine::Runtime& rt, const Settings& settings) {
    return std::make_shared<LocalSocialNetwork>(rt, settings);
}

}  // namespace rk::services
