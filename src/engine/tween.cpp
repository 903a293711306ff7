/*
 * Runs linear transitions and timers against the runtime's clock. to() and after() append shared
 * items to two lists; the update passes advance them, run their completions and erase those that
 * are done. Handles hold weak pointers, so one that outlives its item simply reads as inactive.
 * Cancelling only sets a flag, which lets a completion cancel or start items in the middle of a
 * pass.
 */
#include <algorithm>

#include "engine/assert.hpp"
#include "engine/node.hpp"

namespace rk::engine {

// One record for both kinds: a timer leaves the target and the channels empty.
struct TransitionItem {
    const void* owner = nullptr;
    std::weak_ptr<Node> target;
    // Used only for comparison in cancelTarget, which works even once the weak pointer has
    // expired.
    const Node* targetRaw = nullptr;
    double start = 0, duration = 0;
    struct Channel {
        double Node::*field;
        double from, to;
        // True for x, y and rotation, which a physics body has to follow.
        bool syncsBody;
    };
    std::vector<Channel> channels;
    bool begun = false;
    TweenProps props;
    std::function<void()> done;
    bool cancelled = false;
    bool finished = false;
};

namespace {
// Milliseconds of slack, so a clock that rounds just short of the end still counts as there.
constexpr double kEps = 1e-6;
}

bool Tween::isActive() const {
    auto p = t_.lock();
    return p && !p->cancelled && !p->finished;
}
void Tween::cancel() {
    auto p = t_.lock();
    // The fields stay at the values they had reached.
    if (p) p->cancelled = true;
}
bool Timer::isActive() const {
    auto p = t_.lock();
    return p && !p->cancelled && !p->finished;
}
void Timer::cancel() {
    auto p = t_.lock();
    if (p) p->cancelled = true;
}

Tween Transitions::to(const void* owner, const Obj& target, const TweenProps& props, double timeMs,
                      std::function<void()> done) {
    RK_ASSERT(rt_.onLoopThread());
    RK_ASSERT(timeMs >= 0);
    auto n = nodeOf(target);
    // With no live target the handle is inactive from the start and done never runs.
    if (!n || n->removed) return Tween();
    auto it = std::make_shared<TransitionItem>();
    it->owner = owner;
    it->target = n;
    it->targetRaw = n.get();
    it->start = rt_.nowMs();
    it->duration = std::max(0.0, timeMs);
    it->done = std::move(done);
    auto add = [&](const std::optional<double>& v, double Node::*field, bool body) {
        // The starting value is read now, not at the first update, so a change made in between is
        // overwritten.
        if (v) it->channels.push_back({field, n.get()->*field, *v, body});
    };
    add(props.x, &Node::x, true);
    add(props.y, &Node::y, true);
    add(props.xScale, &Node::xScale, false);
    add(props.yScale, &Node::yScale, false);
    add(props.alpha, &Node::alpha, false);
    add(props.rotation, &Node::rotation, true);
    tweens_.push_back(it);
    return Tween(it);
}

Timer Transitions::after(const void* owner, double delayMs, std::function<void()> fn) {
    RK_ASSERT(rt_.onLoopThread());
    RK_ASSERT(delayMs >= 0);
    auto it = std::make_shared<TransitionItem>();
    it->owner = owner;
    it->start = rt_.nowMs();
    it->duration = std::max(0.0, delayMs);
    it->done = std::move(fn);
    timers_.push_back(it);
    return Timer(it);
}

void Transitions::cancelOwner(const void* owner) {
    for (auto& t : tweens_)
        if (t->owner == owner) t->cancelled = true;
    for (auto& t : timers_)
        if (t->owner == owner) t->cancelled = true;
}

void Transitions::cancelTarget(const Node* node) {
    for (auto& t : tweens_)
        if (t->targetRaw == node) t->cancelled = true;
}

void Transitions::updateTimers() {
    const double now = rt_.nowMs();
    // Timers started by a timer's handler wait for the next frame.
    auto due = timers_;
    for (auto& t : due) {
        // Checked for each item in turn, since an earlier handler in this pass may have cancelled
        // it.
        if (t->cancelled || t->finished) continue;
        if (now + kEps >= t->start + t->duration) {
            // Set before the handler runs, so the timer already reads as inactive inside it.
            t->finished = true;
            if (t->done) t->done();
        }
    }
    std::erase_if(timers_, [](auto& t) { return t->cancelled || t->finished; });
}

void Transitions::updateTweens() {
    const double now = rt_.nowMs();
    // Iterates over a copy: a completion may call to(), and growing tweens_ would invalidate the
    // loop's iterators.
    auto running = tweens_;
    for (auto& t : running) {
        if (t->cancelled || t->finished) continue;
        auto n = t->target.lock();
        if (!n || n->removed) {
            // A target that has gone ends the transition without its completion.
            t->cancelled = true;
            continue;
        }
        // A transition created during this frame starts counting from now.
        if (t->start >= now - kEps && t->duration > 0) continue;
        // Started at 1000 with a duration of 400, at 1100 this is 0.25, so a channel from 0 to 8
        // stands at 2. A zero duration jumps to the end and avoids dividing by zero.
        const double f = t->duration <= 0 ? 1.0 : std::clamp((now - t->start) / t->duration, 0.0, 1.0);
        bool moved = false;
        for (auto& c : t->channels) {
            n.get()->*c.field = c.from + (c.to - c.from) * f;
            moved = moved || c.syncsBody;
        }
        if (n->alpha < 0) n->alpha = 0;
        if (n->alpha > 1) n->alpha = 1;
        // Once after all channels, so the body gets x, y and rotation together.
        if (moved && n->body) rt_.physics().syncBody(n.get());
        if (f >= 1.0 - 1e-9 || now + kEps >= t->start + t->duration) {
            // Land exactly on the targets, whatever the rounding of the clock.
            for (auto& c : t->channels) n.get()->*c.field = c.to;
            if (moved && n->body) rt_.physics().syncBody(n.get());
            t->finished = true;
            // Runs after the final values and the body are in place, so a completion sees the
            // finished state and can start the next transition from it.
            if (t->done) t->done();
        }
    }
    std::erase_if(tweens_, [](auto& t) { return t->cancelled || t->finished; });
}

}  // namespace rk::engine
