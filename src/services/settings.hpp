#pragma once
#include <string>

namespace rk::services {

// Service settings, read from a JSON file (--settings FILE, or settings.json in the
// documents folder). Secrets (the ad client key and signature) are never logged or shown.
struct Settings {
    // Social network and the win post.
    std::string socialAppId = "100000000000001";
    std::string storePageUrl = "https://rinkora.example/app";
    std::string iconImageUrl = "https://rinkora.example/icon.png";
    std::string connectivityHost = "example.com";
    int connectivityTimeoutMs = 3000;
    std::string shareEndpoint;  // empty: posts go to the outbox file

    // Game network: false makes it unreachable (no request ever answers).
    bool gameNetworkReachable = true;

    // Ads.
    std::string bannerClientKey;          // secret, 32 hex digits
    std::string bannerPublisherId;        // a letter and 14 hex digits
    std::string interstitialAppId;        // 24 hex digits
    std::string interstitialSignature;    // secret, 40 hex digits
    std::string fullScreenAndroidId;      // 24 hex digits
    std::string fullScreenIosId;          // 24 hex digits
    std::string platform = "ios";         // which full-screen id the service uses: "ios" or "android"
    // House ads: "on", "nofill" or "off", and the delay before an ad is ready.
    std::string bannerMode = "on";
    std::string interstitialMode = "on";
    std::string fullScreenMode = "on";
    double interstitialDelayMs = 1500;
    double fullScreenDelayMs = 1500;
};

}  // namespace rk::services
