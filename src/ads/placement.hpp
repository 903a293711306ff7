#pragma once
#include <memory>
#include <vector>

#include "engine/runtime.hpp"
#include "services/api/ad_services.hpp"
#include "services/api/settings.hpp"

// Which ad service is set up and asked on which screen, and how they give way.
// The services are the ones in shell::services(); a missing one is skipped.
namespace rk::ads {

// Our own house-ad implementations of the three services.
std::shared_ptr<services::BannerMediator> makeBannerMediator(engine::Runtime& rt, const services::Settings& s);
std::shared_ptr<services::FullScreenAds> makeFullScreenAds(engine::Runtime& rt, const services::Settings& s);
std::shared_ptr<services::InterstitialAds> makeInterstitialAds(engine::Runtime& rt, const services::Settings& s);

// Main menu: before its first building step (configure and start the interstitial
// service), at its first step (ask for an interstitial), at its last step (start the
// banner mediator and add its networks).
void beforeMainMenuBuilt();
void mainMenuFirstStep();
void mainMenuLastStep();

// Settings screen, first building step: hide the banner, start the full-screen service
// with the settings screen's ids and request an ad.
void settingsScreenBuilt();

// Game over screen: first building step (hide the banner, start the full-screen
// service) and last building step (request an ad; the handle is the screen's adHandle).
void gameOverFirstStep();
std::shared_ptr<services::FullScreenAdHandle> gameOverLastStep();

// What the screens hand to the services.
inline constexpr const char* kAppBundle = "com.morv.rinkora.iphone";
inline constexpr const char* kAppVersion = "1.0";
inline constexpr const char* kKeyNetwork = "keyNetwork";              // the first banner network
inline constexpr const char* kPublisherNetwork = "publisherNetwork";  // the second
std::vector<services::BannerNetwork> bannerNetworks(const services::Settings& s);
services::InterstitialOptions interstitialOptions(const services::Settings& s);
services::FullScreenAppIds settingsScreenAppIds(const services::Settings& s);
services::FullScreenAppIds gameOverAppIds(const services::Settings& s);

// The game's answers to the interstitial service's questions and notices.
std::shared_ptr<services::InterstitialDelegate> makeMenuInterstitialDelegate();

}  // namespace rk::ads
