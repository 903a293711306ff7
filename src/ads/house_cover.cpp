/*
 * Draws the ads that cover the whole screen and tells whether one is up. buildCover puts a named
 * group on the overlay and houseCoverUp finds it again by that name, so the overlay itself is the
 * shared record and no separate flag has to be kept in step. The caller keeps the returned group
 * and must remove it when the ad ends. The other helpers prepare for a cover, by reading pictures
 * ahead or waiting out an alert, and put settings into log text.
 */
#include "ads/house_cover.hpp"

#include <algorithm>
#include <cctype>

#include "ads/house_ads.hpp"
#include "api/settings.hpp"

namespace rk::ads {

// Looks at direct children of the overlay alone, so a cover has to be added straight to it under
// one of these two names, as buildCover does. An invisible one does not count.
bool houseCoverUp(engine::Runtime& rt) {
    engine::Obj layer = rt.overlay();
    for (int i = 0; i < layer.numChildren(); ++i) {
        engine::Obj c = layer.child(i);
        if (c.isVisible() && (c.name() == kInterstitialName || c.name() == kFullScreenName)) return true;
    }
    return false;
}

namespace detail {

using engine::Obj;

namespace {
constexpr double kCardW = 300, kCardH = 420, kClose = 40;
constexpr const char* kCloseImage = "Images/Ads/close.png";
}  // namespace

Obj buildCover(engine::Runtime& rt, const std::string& name, const std::string& cardImage,
               std::function<void()> onClose, std::function<void()> onClick) {
    auto& d = rt.display();
    const double w = rt.contentWidth(), h = rt.contentHeight();
    Obj g = d.newGroup(rt.overlay());
    g.setName(name);
    Obj backdrop = d.newRect(g, w / 2, h / 2, w, h, engine::Color{0, 0, 0, 190});
    backdrop.setName(name + "Backdrop");
    // The screen below must not react while the ad covers it.
    backdrop.setTouchListener([](const engine::TouchEvent&) { return true; });
    backdrop.setTapListener([](const engine::TapEvent&) { return true; });

    const double shownMs = rt.nowMs();
    // The time runs from the build, not from the end of the fade: a tap at 499 ms is swallowed,
    // one at 500 ms acts.
    auto settled = [&rt, shownMs] { return rt.nowMs() - shownMs >= kTapGuardMs; };
    Obj card = d.newImage(g, cardImage, kCardW, kCardH);
    card.setName(name + kCardSuffix);
    card.setPosition(w / 2, h / 2);
    card.setTapListener([settled, onClick = std::move(onClick)](const engine::TapEvent&) {
        auto action = onClick;  // the action removes this very card
        if (action && settled()) action();
        return true;
    });
    Obj close = d.newImage(g, kCloseImage, kClose, kClose);
    close.setName(name + kCloseSuffix);
    // The centre sits 24 in from the card's right and top edges, half the button plus a margin of
    // 4: on a 320 by 480 content area that is (286, 54).
    close.setPosition(w / 2 + kCardW / 2 - kClose / 2 - 4, h / 2 - kCardH / 2 + kClose / 2 + 4);
    close.setTapListener([settled, onClose = std::move(onClose)](const engine::TapEvent&) {
        auto action = onClose;
        if (action && settled()) action();
        return true;
    });
    close.setAlpha(kGuardAlpha);
    rt.transitions().after(nullptr, kTapGuardMs, [close]() mutable { close.setAlpha(1); });
    g.setAlpha(0);
    rt.transitions().to(nullptr, g, engine::TweenProps{.alpha = 1.0}, 150);
    return g;
}

void preloadCover(engine::Runtime& rt, const std::string& cardImage) {
    // As newImage reads them: whole pictures, not sheets of frames.
    rt.display().preload(cardImage);
    rt.display().preload(kCloseImage);
}

void whenNoAlert(engine::Runtime& rt, std::function<void()> then) {
    if (!rt.alerts().isOpen()) {
        then();
        return;
    }
    // Polls with a new one-frame timer each time, so `rt` must outlive the wait.
    rt.transitions().after(nullptr, 1000.0 / 60,
                           [&rt, then = std::move(then)]() mutable { whenNoAlert(rt, std::move(then)); });
}

bool isSecretKey(const std::string& key) {
    std::string k = key;
    // Lowering the key first lets clientKey match "key" and be masked, while publisherId is
    // printed. The unsigned char matters: tolower is undefined for a negative char.
    std::transform(k.begin(), k.end(), k.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return k.find("key") != std::string::npos || k.find("signature") != std::string::npos ||
           k.find("secret") != std::string::npos;
}

std::string describeSettings(const std::map<std::string, std::string>& settings) {
    std::string out;
    for (const auto& [k, v] : settings) {
        if (!out.empty()) out += ", ";
        out += k + " " + (isSecretKey(k) ? std::string(services::kMaskedSecret) : v);
    }
    return out;
}

}  // namespace detail
}  // namespace rk::ads
