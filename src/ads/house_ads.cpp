#include "ads/house_ads.hpp"

namespace rk::ads {

namespace {
// House banners fill their space at once; the settings have no delay for them.
constexpr double kBannerDelayMs = 0;
}  // namespace

std::shared_ptr<services::BannerMediator> makeBannerMediator(engine::Runtime& rt, const services::Settings& s) {
    return std::make_shared<HouseBannerMediator>(rt, HouseAdOptions{s.bannerMode, kBannerDelayMs});
}

std::shared_ptr<services::FullScreenAds> makeFullScreenAds(engine::Runtime& rt, const services::Settings& s) {
    return std::make_shared<HouseFullScreenAds>(rt, HouseAdOptions{s.fullScreenMode, s.fullScreenDelayMs}, s.platform);
}

std::shared_ptr<services::InterstitialAds> makeInterstitialAds(engine::Runtime& rt, const services::Settings& s) {
    return std::make_shared<HouseInterstitialAds>(
        rt, HouseAdOptions{s.interstitialMode, s.interstitialDelayMs, s.interstitialMinIntervalMs});
}

}  // namespace rk::ads
