/*
 * Serves full-screen house ads on request, with one Request object following each ad from the ask
 * to its end. An accepted request waits the configured delay, then ready drops it or shows it and
 * tells the handler. The requests list owns the accepted requests, while timers, tap actions and
 * the Handle given to the game hold weak pointers, so calls that come after a request has ended do
 * nothing. start has to set an app id before request can accept anything.
 */
#include <algorithm>

#include "ads/house_ads.hpp"
#include "ads/house_cover.hpp"

namespace rk::ads {

namespace {

using services::FullScreenEvent;

// The two house cards, in turn.
std::string cardFor(int shown) { return "Images/Ads/fullscreen" + std::to_string(shown % 2 + 1) + ".png"; }

struct Request {
    int id = 0;
    std::function<void(FullScreenEvent)> handler;
    bool takenOff = false;  // the game hid it: it never shows, or leaves the screen now
    engine::Obj cover;
};

}  // namespace

struct HouseFullScreenAds::Impl {
    engine::Runtime* rt;
    HouseAdOptions options;
    std::string platform;
    bool started = false;
    std::string appId;
    int nextId = 1;
    int shown = 0;  // alternates the two house cards
    std::vector<std::shared_ptr<Request>> requests;
    // Weak, since a shared pointer to itself would keep Impl alive for ever. The callbacks made
    // inside Impl copy it, so it has to be set before the first request.
    std::weak_ptr<Impl> self;

    void log(const std::string& line) const { rt->log("house full-screen: " + line); }

    void drop(const std::shared_ptr<Request>& r) {
        r->handler = nullptr;  // the handler may hold the handle, which holds the request
        std::erase(requests, r);
    }

    void send(const std::shared_ptr<Request>& r, FullScreenEvent e) {
        auto h = r->handler;  // a copy: the handler may hide the ad and drop the request
        if (h) h(e);
    }

    // Runs when the delay is over, and again from the top after an alert has closed, since the ad
    // may have been hidden or another cover may have come up meanwhile. A drop for no fill or for
    // another cover sends the handler nothing.
    void ready(const std::shared_ptr<Request>& r) {
        if (r->takenOff) return drop(r);
        if (rt->alerts().isOpen()) {
            std::weak_ptr<Impl> weakSelf = self;
            std::weak_ptr<Request> weakReq = r;
            log("ad " + std::to_string(r->id) + " waits for the alert on the screen");
            return detail::whenNoAlert(*rt, [weakSelf, weakReq] {
                auto p = weakSelf.lock();
                auto q = weakReq.lock();
                if (p && q) p->ready(q);
            });
        }
        if (options.mode == "nofill") {
            log("ad " + std::to_string(r->id) + ": no fill");
            return drop(r);
        }
        if (houseCoverUp(*rt)) {
            log("ad " + std::to_string(r->id) + ": another ad covers the screen, dropped");
            return drop(r);
        }
        log("ad " + std::to_string(r->id) + " received");
        send(r, FullScreenEvent::Received);
        // The handler may have taken it off already: then it never shows.
        if (r->takenOff) {
            log("ad " + std::to_string(r->id) + " taken off before it showed");
            return drop(r);
        }
        // Counted here and not at the request, so a dropped ad does not use up its turn: 0 gives
        // fullscreen1, 1 gives fullscreen2, 2 gives fullscreen1 again.
        const std::string card = cardFor(shown++);
        std::weak_ptr<Impl> weakSelf = self;
        std::weak_ptr<Request> weakReq = r;
        auto finish = [weakSelf, weakReq](bool clicked) {
            auto p = weakSelf.lock();
            auto q = weakReq.lock();
            if (!p || !q) return;
            // The cover goes before the handler is told, so a handler that asks houseCoverUp no
            // longer finds this ad. The drop comes last because it clears the handler that send
            // needs.
            q->cover.removeSelf();
            q->cover = engine::Obj();
            if (clicked) p->rt->log("house ad clicked: full-screen " + std::to_string(q->id));
            p->log("ad " + std::to_string(q->id) + (clicked ? " clicked" : " closed"));
            p->send(q, clicked ? FullScreenEvent::Clicked : FullScreenEvent::Closed);
            p->drop(q);
        };
        r->cover = detail::buildCover(
            *rt, kFullScreenName, card, [finish] { finish(false); }, [finish] { finish(true); });
        log("ad " + std::to_string(r->id) + " displayed");
        // Sent once r->cover is set, so that a handler calling hide at once finds the cover and
        // takes it off.
        send(r, FullScreenEvent::Displayed);
    }
};

namespace {

class Handle : public services::FullScreenAdHandle {
public:
    Handle(std::weak_ptr<HouseFullScreenAds::Impl> svc, std::weak_ptr<Request> req)
        : svc_(std::move(svc)), req_(std::move(req)) {}
    // Before the cover exists this just marks the request, and ready drops it at its next check.
    // With the cover up, the ad is removed and the request dropped at once, without a Closed
    // event. A second call does nothing.
    void hide() override {
        auto r = req_.lock();
        if (!r || r->takenOff) return;
        r->takenOff = true;
        auto s = svc_.lock();
        if (r->cover) {
            r->cover.removeSelf();
            r->cover = engine::Obj();
            if (s) s->log("ad " + std::to_string(r->id) + " taken off the screen");
            if (s) s->drop(r);
        }
    }

private:
    std::weak_ptr<HouseFullScreenAds::Impl> svc_;
    std::weak_ptr<Request> req_;
};

}  // namespace

HouseFullScreenAds::HouseFullScreenAds(engine::Runtime& rt, HouseAdOptions options, std::string platform)
    : impl_(std::make_shared<Impl>()) {
    impl_->rt = &rt;
    impl_->options = std::move(options);
    impl_->platform = std::move(platform);
    impl_->self = impl_;
}

HouseFullScreenAds::~HouseFullScreenAds() {
    for (auto& r : impl_->requests) {
        // The overlay can outlive this object: a cover left on it would stay up with buttons that
        // do nothing, as their weak pointers have expired.
        r->cover.removeSelf();
        r->handler = nullptr;
    }
}

void HouseFullScreenAds::start(const services::FullScreenAppIds& ids) {
    Impl& s = *impl_;
    if (s.options.mode == "off") {
        s.log("off");
        return;
    }
    s.started = true;
    // Each start replaces the id for later requests. prepareGameOverAd passes an empty Android id,
    // so on android the requests after it are refused until another start brings one.
    s.appId = s.platform == "android" ? ids.android : ids.ios;
    s.log("started on " + s.platform + " with app id " + (s.appId.empty() ? std::string("(empty)") : s.appId));
}

std::shared_ptr<services::FullScreenAdHandle> HouseFullScreenAds::request(
    std::function<void(FullScreenEvent)> handler) {
    Impl& s = *impl_;
    auto r = std::make_shared<Request>();
    r->id = s.nextId++;
    auto handle = std::make_shared<Handle>(impl_, r);
    if (s.options.mode == "off") return handle;
    if (!s.started) {
        s.log("ad " + std::to_string(r->id) + ": not started, no ad");
        return handle;
    }
    // Without an app id the service has no account to serve from.
    if (s.appId.empty()) {
        s.log("ad " + std::to_string(r->id) + ": no app id on " + s.platform + ", no ad");
        return handle;
    }
    // Reached only past the refusals above. A refused request is not kept, so its caller gets a
    // non-null handle that does nothing, and its handler is not called.
    r->handler = std::move(handler);
    s.requests.push_back(r);
    s.log("ad " + std::to_string(r->id) + " requested");
    // The card is a forecast: `shown` moves on at display, so two requests made before either
    // shows read the same picture ahead.
    detail::preloadCover(*s.rt, cardFor(s.shown));
    std::weak_ptr<Impl> weakSelf = impl_;
    std::weak_ptr<Request> weakReq = r;
    s.rt->transitions().after(nullptr, s.options.delayMs, [weakSelf, weakReq] {
        auto p = weakSelf.lock();
        auto q = weakReq.lock();
        if (p && q) p->ready(q);
    });
    return handle;
}

std::string HouseFullScreenAds::appId() const { return impl_->appId; }
// An ad on screen counts too, as its request leaves the list when the ad ends.
int HouseFullScreenAds::pendingRequests() const { return static_cast<int>(impl_->requests.size()); }

}  // namespace rk::ads
