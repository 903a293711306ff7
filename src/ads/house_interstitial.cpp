/*
 * Runs interstitials as a dialogue with a delegate: showInterstitial asks it whether to request,
 * ready asks whether to display, and finish reports how the ad ended. configure has to supply the
 * delegate and start has to run first, or showInterstitial just logs and returns. `pending` and
 * `cover` together keep the service to one ad at a time, and the time of the last display limits
 * how soon the next can fill. A flag in a state file tells the first session on a device from
 * later ones.
 */
#include "ads/house_ads.hpp"
#include "ads/house_cover.hpp"
#include "api/settings.hpp"
#include "records/table_store.hpp"

namespace rk::ads {

namespace {
constexpr const char* kInterstitialCard = "Images/Ads/interstitial.png";
}  // namespace

struct HouseInterstitialAds::Impl {
    engine::Runtime* rt;
    HouseAdOptions options;
    services::InterstitialOptions config;
    bool started = false;
    std::optional<bool> firstSession;  // known from the first start of this run
    bool pending = false;
    std::optional<double> lastShownMs;
    engine::Obj cover;
    std::weak_ptr<Impl> self;

    void log(const std::string& line) const { rt->log("house interstitial: " + line); }
    // A bare pointer into config, good only until configure replaces the options, so it is fetched
    // again after a notice instead of being kept.
    services::InterstitialDelegate* delegate() const { return config.delegate.get(); }

    void ready(const std::string& place) {
        if (rt->alerts().isOpen()) {
            log("waits for the alert on the screen");
            std::weak_ptr<Impl> weak = self;
            return detail::whenNoAlert(*rt, [weak, place] {
                if (auto p = weak.lock()) p->ready(place);
            });
        }
        // Cleared before any notice, so a delegate can ask for another ad from inside one. While
        // an alert holds the ad back it stays set, and further asks are turned away.
        pending = false;
        auto* d = delegate();
        // Before the first display there is no cap. With minIntervalMs at 30000 and an ad shown at
        // 10000, one ready at 39999 gets no fill and one at 40000 passes.
        const bool capped = lastShownMs && rt->nowMs() - *lastShownMs < options.minIntervalMs;
        // A page fetches the ad's picture with the last of the art: no fill until it is in.
        if (options.mode == "nofill" || capped || rt->assetsArriving()) {
            log("no fill for " + place);
            if (d) d->didFailToLoadInterstitial(place);
            return;
        }
        log("cached for " + place);
        if (d) d->didCacheInterstitial(place);
        d = delegate();  // the notice may have configured the service anew
        if (!d || !d->shouldDisplayInterstitial(place)) {
            log("display refused at " + place);
            return;
        }
        // Checked after the delegate's calls, as they may have put something on the overlay. An ad
        // given up here is not kept for later: the next ask starts a new request with its own
        // delay.
        if (cover || houseCoverUp(*rt)) {
            log("another ad covers the screen: not displayed");
            return;
        }
        display(place);
    }

    void display(const std::string& place);

    void finish(const std::string& place, bool clicked) {
        // Emptied before the notices, so that a delegate calling showInterstitial from one is not
        // told that an ad is already on screen.
        cover.removeSelf();
        cover = engine::Obj();
        if (clicked) rt->log("house ad clicked: interstitial");
        log(clicked ? "clicked" : "closed");
        if (auto* d = delegate()) d->didDismissInterstitial(place);
        // Asked for anew, because didDismissInterstitial may have configured the service again.
        // The dismissal comes first for both endings, then the notice that tells click from close.
        if (auto* d = delegate()) {
            if (clicked)
                d->didClickInterstitial(place);
            else
                d->didCloseInterstitial(place);
        }
    }
};

void HouseInterstitialAds::Impl::display(const std::string& place) {
    std::weak_ptr<Impl> weak = self;
    cover = detail::buildCover(
        *rt, kInterstitialName, kInterstitialCard,
        [weak, place] {
            if (auto p = weak.lock()) p->finish(place, false);
        },
        [weak, place] {
            if (auto p = weak.lock()) p->finish(place, true);
        });
    // The interval runs from the display, not from the close, so an ad that hideInterstitial takes
    // off early counts in full.
    lastShownMs = rt->nowMs();
    log("displayed at " + place);
    if (auto* d = delegate()) d->didDisplayInterstitial(place);
}

HouseInterstitialAds::HouseInterstitialAds(engine::Runtime& rt, HouseAdOptions options)
    : impl_(std::make_shared<Impl>()) {
    impl_->rt = &rt;
    impl_->options = std::move(options);
    impl_->self = impl_;
}

HouseInterstitialAds::~HouseInterstitialAds() { impl_->cover.removeSelf(); }

void HouseInterstitialAds::configure(const services::InterstitialOptions& options) {
    impl_->config = options;
    impl_->log("configured: app id " + options.appId + ", signature " +
               (options.appSignature.empty() ? std::string("(none)") : std::string(services::kMaskedSecret)) +
               ", version " + options.appVersion + ", bundle " + options.appBundle);
}

void HouseInterstitialAds::start() {
    Impl& s = *impl_;
    if (s.options.mode == "off") {
        s.log("off");
        return;
    }
    // Settled once per run. Placement calls start again when it prepares a menu, and a second read
    // would find the flag this run has just written and end the first session too early.
    if (!s.firstSession) {
        records::TableStore store(s.rt->documentsDir());
        auto state = store.load(kHouseAdsStateFile).value_or(records::Table::object());
        // No stored table, no flag or a value other than true all count as a first session.
        const bool seen = state.contains("interstitialStarted") && state["interstitialStarted"] == true;
        s.firstSession = !seen;
        if (!seen) {
            store.update(kHouseAdsStateFile, [](records::Table& t) { t["interstitialStarted"] = true; });
        }
    }
    s.started = true;
    s.log(std::string("started") + (*s.firstSession ? " (first session on this device)" : ""));
}

void HouseInterstitialAds::showInterstitial(const std::string& place) {
    Impl& s = *impl_;
    if (s.options.mode == "off") return;
    auto* d = s.delegate();
    if (!s.started || !d) {
        s.log("not started: nothing to show at " + place);
        return;
    }
    // This question is put to the delegate in the first session alone; the one about the place
    // follows in any session.
    if (s.firstSession.value_or(false) && !d->shouldRequestInterstitialsInFirstSession()) {
        s.log("no requests in the first session");
        return;
    }
    if (!d->shouldRequestInterstitial(place)) {
        s.log("request at " + place + " declined");
        return;
    }
    // One interstitial at a time: one on its way or on screen serves this ask too.
    if (s.pending || s.cover) {
        s.log("already " + std::string(s.pending ? "on its way" : "on screen"));
        return;
    }
    s.pending = true;
    s.log("requested at " + place);
    detail::preloadCover(*s.rt, kInterstitialCard);
    std::weak_ptr<Impl> weak = impl_;
    // The timer may fire after the service is gone, hence the weak pointer. `place` is copied
    // because the caller's string need not last through the delay.
    s.rt->transitions().after(nullptr, s.options.delayMs, [weak, place] {
        auto p = weak.lock();
        if (!p) return;
        p->ready(place);
    });
}

// Taken off by the game, not closed by the player: no notice follows.
void HouseInterstitialAds::hideInterstitial() {
    // A request still on its way is left alone: it reaches ready later, where
    // shouldDisplayInterstitial can refuse it.
    if (!impl_->cover) return;
    impl_->cover.removeSelf();
    impl_->cover = engine::Obj();
    impl_->log("taken off the screen");
}

// Also false before the first start, when the answer is not yet known.
bool HouseInterstitialAds::firstSession() const { return impl_->firstSession.value_or(false); }
bool HouseInterstitialAds::requestPending() const { return impl_->pending; }

}  // namespace rk::ads
