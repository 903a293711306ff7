#pragma once
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace rk::services {

// Service settings, read from a JSON file (--settings FILE, or settings.json in the
// documents folder). Every key is optional; docs/settings.md lists them with their
// defaults. Secrets (the ad client key and signature) are never logged or shown: print
// a Settings only through toJson(), which masks them.
struct Settings {
    // Social network and the win post.
    std::string socialAppId = "100000000000001";  // 15 decimal digits
    std::string storePageUrl = "https://rinkora.example/app";
    std::string iconImageUrl = "https://rinkora.example/icon.png";
    // The internet check opens a TCP connection here before a share.
    std::string connectivityHost = "example.com";
    int connectivityPort = 80;
    int connectivityTimeoutMs = 3000;  // bounds the connect (and so the wait for its answer)
    // Where our social network posts: an http(s) base address; "/me/feed" is appended.
    // Empty: posts are appended to shareOutbox.jsonl in the documents folder.
    std::string shareEndpoint;
    int shareTimeoutMs = 4000;  // bounds the whole HTTP post

    // The online server's WebSocket (ws:// or wss://). Empty: a page's own origin's /ws,
    // the desktop's ws://127.0.0.1:8080/ws.
    std::string onlineServer;

    // Game network: false makes it unreachable (no request ever answers).
    bool gameNetworkReachable = true;

    // Ads. The ids and keys are placeholders of the right form until the real accounts
    // are configured in the settings file.
    std::string bannerClientKey = "5d3b9f0e2a7c4186b0e9d2f4a6c8e1b3";                // secret, 32 hex digits
    std::string bannerPublisherId = "a14f2c9e07b3d51";                               // a letter and 14 hex digits
    std::string interstitialAppId = "4f9a2c7e1b3d5f6a8c0e2b4d";                      // 24 hex digits
    std::string interstitialSignature = "9c2e4a6b8d0f1e3c5a7b9d1f3e5c7a9b0d2f4e6a";  // secret, 40 hex digits
    std::string fullScreenAndroidId = "5a1c3e7b9d2f4a6c8e0b1d3f";                    // 24 hex digits
    std::string fullScreenIosId = "6b2d4f8a0c1e3b5d7f9a2c4e";                        // 24 hex digits
    std::string platform = "ios";  // which full-screen id the service uses: "ios" or "android"
    // House ads: "on", "nofill" or "off", and the delay before an ad is ready.
    std::string bannerMode = "on";
    std::string interstitialMode = "on";
    std::string fullScreenMode = "on";
    double interstitialDelayMs = 1500;
    double interstitialMinIntervalMs = 180000;  // the house interstitial's frequency cap
    double fullScreenDelayMs = 1500;
};

// The text shown in place of a secret.
inline constexpr const char* kMaskedSecret = "********";

// All settings as JSON, with the secrets masked: the only way to print or dump them.
nlohmann::json toJson(const Settings& settings);

// Reads settings from JSON text. Each key that is present replaces its default; a key
// of the wrong type or out of range keeps its default. Messages (one per line, each
// naming the key) go to *error; the text never contains a secret's value.
Settings parseSettings(const std::string& text, const std::string& origin, std::string* error);

// Reads the settings file; a missing file gives the defaults silently, a malformed
// one gives the defaults and a message in *error.
Settings loadSettings(const std::string& path, std::string* error);

}  // namespace rk::services
