// Temporary: no ads until the house-ad services land.
#include "ads/placement.hpp"

namespace rk::ads {

std::shared_ptr<services::BannerMediator> makeBannerMediator(engine::Runtime&, const services::Settings&) { return {}; }
std::shared_ptr<services::FullScreenAds> makeFullScreenAds(engine::Runtime&, const services::Settings&) { return {}; }
std::shared_ptr<services::InterstitialAds> makeInterstitialAds(engine::Runtime&, const services::Settings&) { return {}; }
void beforeMainMenuBuilt() {}
void mainMenuFirstStep() {}
void mainMenuLastStep() {}
void settingsScreenBuilt() {}
void gameOverFirstStep() {}
std::shared_ptr<services::FullScreenAdHandle> gameOverLastStep() { return {}; }

}  // namespace rk::ads
