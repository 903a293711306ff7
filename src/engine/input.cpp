/*
 * Queues touches, taps and keys, and on deliver() turns them into listener calls in the order they
 * came. A touch goes to its focused object, or else to the objects under the point from the
 * topmost down until a listener returns true or takes the focus. active_ holds each touch from its
 * Began to its end, with its focus, start point and start frame. Listeners may change the tree and
 * the listener tables while they run, so the code calls copies and checks nodes again before each
 * call.
 */
#include <algorithm>
#include <cmath>

#include "engine/assert.hpp"
#include "engine/node.hpp"

namespace rk::engine {

const char* phaseName(TouchPhase p) {
    switch (p) {
        case TouchPhase::Began:
            return "began";
        case TouchPhase::Moved:
            return "moved";
        case TouchPhase::Ended:
            return "ended";
        case TouchPhase::Cancelled:
            return "cancelled";
    }
    return "?";
}

namespace {

// Takes the point back into the node's own coordinates, so rotation and scale are allowed for
// without a screen-aligned box. A transform with no inverse counts as a miss; points on the edge
// count as hits.
bool contains(const Node& n, double x, double y) {
    double l, t, r, b;
    if (!n.localBox(l, t, r, b)) return false;
    Affine inv;
    if (!n.worldTransform().invert(inv)) return false;
    double lx, ly;
    inv.apply(x, y, lx, ly);
    return lx >= l && lx <= r && ly >= t && ly <= b;
}

// Every shown object with a listener, from the top of the drawing order down. A group
// comes after its children: they lie on top of it.
template <class F>
void eachListening(Node& n, const F& f) {
    // Returning here skips the children too: hiding a group silences everything inside it.
    if (!n.visible || n.removed) return;
    for (auto it = n.children.rbegin(); it != n.children.rend(); ++it) eachListening(**it, f);
    if (n.touch || n.tap) f(n);
}

// Objects under the point that listen.
void collect(Node& n, double x, double y, bool wantTap, std::vector<std::shared_ptr<Node>>& out) {
    // The shared pointers keep every hit alive while the listeners run, even if one of them
    // removes another from the tree.
    eachListening(n, [&](Node& m) {
        const bool listens = wantTap ? static_cast<bool>(m.tap) : static_cast<bool>(m.touch);
        if (listens && contains(m, x, y)) out.push_back(m.shared_from_this());
    });
}

}  // namespace

std::vector<Input::Target> Input::targets() const {
    std::vector<Target> out;
    eachListening(*rt_.stageNode(), [&out](Node& n) {
        Target t{n.handle(), 0, 0, 0, 0, static_cast<bool>(n.touch), static_cast<bool>(n.tap)};
        if (t.obj.screenBox(t.left, t.top, t.right, t.bottom)) out.push_back(std::move(t));
    });
    return out;
}

void Input::setMultitouch(bool on) { multitouch_ = on; }

void Input::setFocus(const Obj& obj, int touchId) {
    auto it = active_.find(touchId);
    // Focus may be set for a touch not seen to begin. The entry made here lets its later Moved and
    // Ended events through, with 0, 0 as their start point. Releasing the focus of an unknown
    // touch needs no entry.
    if (it == active_.end()) {
        if (!obj.valid()) return;
        it = active_.emplace(touchId, Active{Obj(), 0, 0, rt_.frame(), true}).first;
    }
    it->second.focus = obj;
}

void Input::touch(TouchPhase phase, int id, double x, double y) {
    RK_ASSERT(std::isfinite(x) && std::isfinite(y));
    queue_.push_back({Queued::Touch, phase, id, x, y, {}});
}
void Input::tap(double x, double y) {
    RK_ASSERT(std::isfinite(x) && std::isfinite(y));
    queue_.push_back({Queued::Tap, TouchPhase::Began, 0, x, y, {}});
}
void Input::key(const std::string& name) { queue_.push_back({Queued::Key, TouchPhase::Began, 0, 0, 0, name}); }

void Input::addKeyListener(const void* owner, const std::string& key, std::function<void(const KeyEvent&)> fn) {
    // One listener per owner and key: adding again replaces the earlier one.
    keyListeners_[{owner, key}] = std::move(fn);
}
void Input::removeKeyListener(const void* owner, const std::string& key) { keyListeners_.erase({owner, key}); }
void Input::removeListenersOf(const void* owner) {
    std::erase_if(keyListeners_, [owner](auto& kv) { return kv.first.first == owner; });
}

void Input::deliver() {
    // The queue is taken out first, so input queued by a listener waits for the next delivery and
    // does not grow the list being walked.
    auto q = std::move(queue_);
    queue_.clear();
    for (auto& e : q) {
        if (recorder_) {
            // Coordinates in full, so that a replay computes exactly what the game did.
            char buf[200];
            buf[0] = '\0';
            if (e.kind == Queued::Touch)
                std::snprintf(buf, sizeof buf, "%ld touch %s %d %.17g %.17g", rt_.frame(), phaseName(e.phase), e.id,
                              e.x, e.y);
            else if (e.kind == Queued::Tap)
                std::snprintf(buf, sizeof buf, "%ld tap %.17g %.17g", rt_.frame(), e.x, e.y);
            else if (e.name.find('#') == std::string::npos)  // "#" would read back as a comment
                std::snprintf(buf, sizeof buf, "%ld key %s", rt_.frame(), e.name.c_str());
            // Still empty for a key whose name holds "#", which is delivered but not recorded.
            if (buf[0]) recorder_(buf);
        }
        switch (e.kind) {
            case Queued::Touch:
                deliverTouch(e);
                break;
            case Queued::Tap:
                // A tap is a whole short touch: the touch phases first, then the tap.
                deliverTouch({Queued::Touch, TouchPhase::Began, -1000, e.x, e.y, {}});
                // The id -1000 marks this touch as made up: deliverTouch makes no tap of it, so
                // the tap below is delivered once, not twice.
                deliverTouch({Queued::Touch, TouchPhase::Ended, -1000, e.x, e.y, {}});
                deliverTap(e.x, e.y);
                break;
            case Queued::Key: {
                // The window's own keys, whatever the scene.
                if (e.name == "F11" || e.name == kAltEnter) {
                    rt_.toggleFullScreen();
                    break;
                }
                // A key the alerts take goes no further, and the scene's listeners do not hear it.
                if (rt_.alerts().handleKey(e.name)) break;
                // Walks a copy, since a listener may add or remove listeners. One removed during
                // the walk is still called for this key.
                auto ls = keyListeners_;
                for (auto& [k, fn] : ls)
                    if (fn && (k.second == e.name || k.second == "*")) fn(KeyEvent{e.name});
                break;
            }
        }
    }
}

void Input::deliverTouch(const Queued& q) {
    // Multitouch off: one touch at a time; others are ignored until it ends.
    if (!multitouch_ && q.phase == TouchPhase::Began) {
        // A Began turned away here leaves no entry in active_, so the rest of that touch is
        // dropped by the lookup below.
        for (auto& [id, a] : active_)
            if (id != q.id && a.delivered) return;
    }
    auto it = active_.find(q.id);
    if (q.phase == TouchPhase::Began) {
        // Overwrites any entry the id still had, so a new touch starts without a focus.
        active_[q.id] = Active{Obj(), q.x, q.y, rt_.frame(), true};
        it = active_.find(q.id);
    } else if (it == active_.end()) {
        return;  // a touch we never saw begin, or one ignored
    }
    TouchEvent ev;
    ev.phase = q.phase;
    ev.id = q.id;
    ev.x = q.x;
    ev.y = q.y;
    ev.xStart = it->second.xStart;
    ev.yStart = it->second.yStart;
    const bool ends = q.phase == TouchPhase::Ended || q.phase == TouchPhase::Cancelled;
    Obj focus = it->second.focus;
    if (focus.valid()) {
        auto n = nodeOf(focus);
        ev.target = focus;
        // A focused touch skips the hit test. If its object has no touch listener, nobody under
        // the finger gets the event instead.
        if (n->touch) {
            auto fn = n->touch;
            fn(ev);
        }
    } else {
        std::vector<std::shared_ptr<Node>> hits;
        collect(*rt_.stageNode(), q.x, q.y, false, hits);
        for (auto& n : hits) {
            // A listener called earlier in this loop may have removed this node or its listener.
            if (n->removed || !n->touch) continue;
            ev.target = n->handle();
            auto fn = n->touch;
            if (fn(ev)) break;
            // The listener may have taken the focus: the touch is its from now on.
            auto a = active_.find(q.id);
            if (a != active_.end() && a->second.focus.valid()) break;
        }
    }
    if (ends) {
        // Copied before the erase, as the tap test needs the start. Began at frame 100 on (50, 50)
        // and ended at frame 130 on (58, 58), it moved about 11.3 and is a tap; ended on (60, 60),
        // about 14.1, it is not.
        const Active a = it->second;
        active_.erase(q.id);
        // A real short touch that barely moved is also a tap.
        if (q.id != -1000 && q.phase == TouchPhase::Ended && rt_.frame() - a.startFrame <= 30 &&
            std::hypot(q.x - a.xStart, q.y - a.yStart) <= 12)
            deliverTap(q.x, q.y);
    }
}

// Runs its own hit test after the touch listeners are done, so their changes to the tree count. A
// touch listener that returned true does not hold back the tap.
void Input::deliverTap(double x, double y) {
    std::vector<std::shared_ptr<Node>> hits;
    collect(*rt_.stageNode(), x, y, true, hits);
    TapEvent ev{x, y, 1, Obj()};
    for (auto& n : hits) {
        if (n->removed || !n->tap) continue;
        ev.target = n->handle();
        auto fn = n->tap;
        if (fn(ev)) break;
    }
}

}  // namespace rk::engine
