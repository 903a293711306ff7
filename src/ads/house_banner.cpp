#include <algorithm>
#include <cmath>

#include "ads/house_ads.hpp"
#include "ads/house_cover.hpp"

namespace rk::ads {

namespace {
constexpr int kBannerCount = 3;
constexpr double kDefaultRefreshMs = 60000;
constexpr const char* kFrameKey = "houseBanner";
}  // namespace

struct HouseBannerMediator::Impl {
    engine::Runtime* rt;
    HouseAdOptions options;
    bool started = false;
    bool hidden = false;
    bool autoScale = false;
    bool loading = false;
    double x = 0, y = 0;
    double refreshMs = kDefaultRefreshMs;
    std::vector<services::BannerNetwork> networks;
    // Matched to networks by index, which holds because networks are only appended or replaced in
    // place.
    std::vector<int> credit;  // smooth weighted round robin, one entry per network
    int banner = 0;           // 0: the space has not filled yet
    std::string network;
    double upMs = 0;  // time on screen since the last rotation
    // Below zero until the first frame has run, so that frame adds no time.
    double lastFrameMs = -1;
    engine::Obj group, image;

    void log(const std::string& line) const { rt->log("house banner: " + line); }

    bool onScreen() const { return started && !hidden && banner > 0 && !houseCoverUp(*rt); }

    // Picks the serving network: weights share the space in turn; when no enabled
    // network has a weight, the enabled one with the best (lowest) backfill priority serves.
    std::string pickNetwork() {
        // With weights A 3 and B 1 the credits run 3, 1 (A serves, leaving -1, 1), then 2, 2 (A
        // again, as a tie goes to the earlier entry), then 1, 3 (B), then 4, 0 (A), and both are
        // back at 0. A serves three times in four.
        credit.resize(networks.size(), 0);
        int total = 0, best = -1;
        for (size_t i = 0; i < networks.size(); ++i) {
            const auto& n = networks[i];
            // A skipped network keeps the credit it had and adds nothing to total, so the sum
            // taken from the winner equals what this round handed out.
            if (!n.enabled || n.weight <= 0) continue;
            credit[i] += n.weight;
            total += n.weight;
            if (best < 0 || credit[i] > credit[best]) best = static_cast<int>(i);
        }
        if (best >= 0) {
            credit[best] -= total;
            return networks[best].name;
        }
        const services::BannerNetwork* backfill = nullptr;
        // On equal priorities the network added first stays chosen. With none enabled the result
        // is an empty name, which serve() takes as no banner.
        for (const auto& n : networks)
            if (n.enabled && (!backfill || n.backfillPriority < backfill->backfillPriority)) backfill = &n;
        return backfill ? backfill->name : std::string();
    }

    void layout() {
        const double cw = rt->contentWidth(), ch = rt->contentHeight();
        const bool iPad = rt->device().model.rfind("iPad", 0) == 0;
        // Off on an iPad, the banner keeps its own 320 by 50 and is centred.
        const double w = (iPad && !autoScale) ? 320 : cw;
        // A content height of 480 gives a banner 50 high, 960 gives 100.
        const double h = (iPad && !autoScale) ? 50 : 50.0 / 480 * ch;
        // The group is made once and kept; a rotation replaces only the image inside it.
        if (!group) {
            group = rt->display().newGroup(rt->overlay());
            group.setName(kBannerGroupName);
        }
        image.removeSelf();
        image = rt->display().newImage(group, "Images/Ads/banner" + std::to_string(banner) + ".png", w, h);
        image.setName(kBannerImageName);
        image.setReferencePoint(engine::RefPoint::TopLeft);
        // On a content width of 384 with the fixed 320 banner the shift is 32; at full width it is
        // 0.
        image.setPosition(x + (cw - w) / 2, y);
        // The banner takes the touches on it and nothing outside it.
        image.setTouchListener([](const engine::TouchEvent&) { return true; });
        // Copied by value, so a tap logs the number of the image it hit; the image is rebuilt
        // whenever the number changes.
        const int which = banner;
        engine::Runtime* r = rt;
        image.setTapListener([r, which](const engine::TapEvent&) {
            r->log("house ad clicked: banner" + std::to_string(which));
            return true;
        });
    }

    void sync() {
        if (group) group.setVisible(onScreen());
    }

    void serve(bool rotate) {
        const std::string from = pickNetwork();
        if (from.empty()) {
            log("no enabled network: no banner");
            return;
        }
        network = from;
        // A page fetches the first banner with the menu, the others with the last of the art.
        banner = rotate && !rt->assetsArriving() ? banner % kBannerCount + 1 : std::max(banner, 1);
        upMs = 0;
        layout();
        sync();
        log("banner" + std::to_string(banner) + " from " + network);
    }

    void frame() {
        const double now = rt->nowMs();
        const double dt = lastFrameMs < 0 ? 0 : now - lastFrameMs;
        // Updated even while the banner is out of sight, so that a long hidden spell is not
        // counted as one big step when it returns.
        lastFrameMs = now;
        // Checked on each frame because a covering ad comes and goes without telling the banner.
        sync();
        if (!onScreen()) return;
        upMs += dt;
        // The small margin keeps rounding in the summed steps from delaying a rotation by a frame.
        if (upMs + 1e-6 >= refreshMs) serve(true);
    }
};

HouseBannerMediator::HouseBannerMediator(engine::Runtime& rt, HouseAdOptions options)
    : impl_(std::make_shared<Impl>()) {
    impl_->rt = &rt;
    impl_->options = std::move(options);
}

HouseBannerMediator::~HouseBannerMediator() {
    // Handles stay safe when the runtime has already gone.
    impl_->group.removeSelf();
}

void HouseBannerMediator::start(double x, double y, double refreshSeconds) {
    Impl& s = *impl_;
    if (s.options.mode == "off") {
        s.log("off");
        return;
    }
    // Tells a first start from a repeated one, so the frame listener is added only once.
    const bool again = s.started;
    s.started = true;
    s.hidden = false;
    s.x = x;
    s.y = y;
    // Zero or a negative period falls back to the default of 60 s.
    s.refreshMs = refreshSeconds > 0 ? refreshSeconds * 1000 : kDefaultRefreshMs;
    s.log(std::string(again ? "started again" : "started") + " at " + std::to_string(static_cast<int>(x)) + ", " +
          std::to_string(static_cast<int>(y)) + ", refresh every " +
          std::to_string(static_cast<int>(s.refreshMs / 1000)) + " s");
    if (!again) {
        std::weak_ptr<Impl> weak = impl_;
        const void* owner = impl_.get();
        engine::Runtime* rt = s.rt;
        // The destructor leaves this listener in place; the first frame after it finds the state
        // gone and removes the listener. The runtime pointer is captured apart for that, as the
        // state can no longer supply it.
        rt->addFrameListener(owner, kFrameKey, [weak, owner, rt] {
            if (auto p = weak.lock())
                p->frame();
            else
                rt->removeFrameListener(owner, kFrameKey);
        });
    }
    s.sync();
    // The space fills once; later starts put the same banner back up.
    if (s.banner == 0 && !s.loading) {
        // Keeps a second start during the delay from asking for a second fill. After no fill the
        // banner is still 0, so a later start asks again.
        s.loading = true;
        std::weak_ptr<Impl> weak = impl_;
        s.rt->transitions().after(nullptr, s.options.delayMs, [weak] {
            auto p = weak.lock();
            if (!p) return;
            p->loading = false;
            if (p->options.mode == "nofill") {
                p->log("no fill");
                return;
            }
            p->serve(false);
        });
    }
}

void HouseBannerMediator::setAutoScaleOnIPad(bool on) {
    impl_->autoScale = on;
    // Before the first fill only the flag is stored, and the layout of that fill reads it.
    if (impl_->banner > 0) impl_->layout(), impl_->sync();
}

void HouseBannerMediator::addNetwork(const services::BannerNetwork& n) {
    Impl& s = *impl_;
    // The menu adds the same networks at every visit: a known name is updated in place.
    auto it = std::find_if(s.networks.begin(), s.networks.end(), [&](const auto& m) { return m.name == n.name; });
    // Replacing in place keeps the network's index, and with it the credit it has built up.
    if (it != s.networks.end())
        *it = n;
    else
        s.networks.push_back(n);
    s.log("network " + n.name + " (weight " + std::to_string(n.weight) + ", backfill " +
          std::to_string(n.backfillPriority) + (n.enabled ? ", enabled" : ", disabled") + "; " +
          detail::describeSettings(n.settings) + ")");
}

void HouseBannerMediator::hide() {
    // The time in view is kept: hidden after 40 s of a 60 s period, the banner needs 20 s more
    // once it is back.
    impl_->hidden = true;
    impl_->sync();
}

void HouseBannerMediator::show() {
    // Before the first start there is no banner to show.
    impl_->hidden = false;
    impl_->sync();
}

bool HouseBannerMediator::isShown() const { return impl_->started && !impl_->hidden; }
bool HouseBannerMediator::onScreen() const { return impl_->onScreen(); }
int HouseBannerMediator::bannerIndex() const { return impl_->banner; }
std::string HouseBannerMediator::servingNetwork() const { return impl_->network; }
int HouseBannerMediator::networkCount() const { return static_cast<int>(impl_->networks.size()); }

}  // namespace rk::ads
