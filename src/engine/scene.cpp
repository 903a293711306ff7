#include <algorithm>
#include <utility>

#include "engine/assert.hpp"
#include "engine/node.hpp"
#include "engine/platform/platform.hpp"

namespace rk::engine {

namespace {
constexpr double kPictureWaitMs = 2000;  // the longest a fade waits for the new scene's pictures
}  // namespace

// ---- Scene helpers: everything started here belongs to the scene ----

Tween Scene::tween(const Obj& target, const TweenProps& to, double timeMs, std::function<void()> done) {
    if (removed_) return Tween();
    return rt_->transitions().to(this, target, to, timeMs, std::move(done));
}
Timer Scene::after(double delayMs, std::function<void()> fn) {
    if (removed_) return Timer();
    return rt_->transitions().after(this, delayMs, std::move(fn));
}
void Scene::onFrame(const std::string& key, std::function<void()> fn, FramePhase phase) {
    if (!removed_) rt_->addFrameListener(this, key, std::move(fn), phase);
}
void Scene::offFrame(const std::string& key) { rt_->removeFrameListener(this, key); }
bool Scene::hasFrame(const std::string& key) const { return rt_->hasFrameListener(this, key); }
void Scene::onCollision(const std::string& key, CollisionListener fn) {
    if (!removed_) rt_->physics().addCollisionListener(this, key, std::move(fn));
}
void Scene::offCollision(const std::string& key) { rt_->physics().removeCollisionListener(this, key); }
void Scene::onKey(const std::string& key, std::function<void(const KeyEvent&)> fn) {
    if (!removed_) rt_->input().addKeyListener(this, key, std::move(fn));
}
void Scene::offKey(const std::string& key) { rt_->input().removeKeyListener(this, key); }

// ---- Scene manager ----

struct SceneManager::Waiting {
    std::string name;
    SceneChange change;
    Params params;
};

SceneManager::~SceneManager() = default;

void SceneManager::registerScene(const std::string& name, SceneFactory factory) {
    RK_ASSERT(factory);
    factories_[name] = std::move(factory);
}
bool SceneManager::isRegistered(const std::string& name) const { return factories_.count(name) > 0; }

Scene* SceneManager::find(const std::string& name) const {
    for (auto& s : held_)
        if (s->name_ == name) return s.get();
    return nullptr;
}
bool SceneManager::isHeld(const std::string& name) const { return find(name) != nullptr; }
std::string SceneManager::currentName() const { return current_ ? current_->name_ : std::string(); }
Scene* SceneManager::current() const { return current_; }
bool SceneManager::inTransition() const { return changing_; }
std::vector<std::string> SceneManager::heldNames() const {
    std::vector<std::string> v;
    for (auto& s : held_) v.push_back(s->name_);
    return v;
}

void SceneManager::gotoScene(const std::string& name, SceneChange change) { gotoScene(name, change, Params()); }

SceneManager::SceneManager(Runtime& rt) : rt_(rt) {}

void SceneManager::needsAssets(const std::string& name, int stage) { stages_[name] = stage; }
int SceneManager::stageOf(const std::string& name) const {
    auto it = stages_.find(name);
    return it == stages_.end() ? Runtime::kAllAssets : it->second;
}

void SceneManager::gotoScene(const std::string& name, SceneChange change, const Params& params) {
    RK_ASSERT(rt_.onLoopThread());
    RK_ASSERT(change.timeMs >= 0);
    // The scene on screen stays until the art of the next one is in.
    if (rt_.assetStage() < stageOf(name)) {
        waiting_ = std::make_unique<Waiting>(Waiting{name, change, params});
        return;
    }
    waiting_.reset();
    if (changing_) finishChange();  // a change asked for mid-fade completes the earlier one first
    auto fit = factories_.find(name);
    if (fit == factories_.end()) {
        rt_.log("gotoScene: no scene named \"" + name + "\"");
        return;
    }
    Scene* next = find(name);
    const bool fresh = next == nullptr;
    if (fresh) {
        auto s = fit->second();
        RK_ASSERT(s != nullptr);  // a factory makes a scene
        s->rt_ = &rt_;
        s->name_ = name;
        s->view_ = rt_.display().newGroup(rt_.scenesLayer());
        next = s.get();
        held_.push_back(std::move(s));
    }
    Scene* old = current_;
    // A removed scene's picture that stayed on show while this change waited leaves as the
    // old scene's would.
    const Obj stayed = old ? Obj() : std::exchange(leavingView_, Obj());
    first_ = old == nullptr && !stayed;
    if (old == next) old = nullptr;  // going to the scene on screen re-enters it
    // The new scene sits above the old while they change over.
    next->view_.toFront();
    next->view_.setVisible(true);
    next->view_.setAlpha(1);
    if (fresh) {
        next->load();
        if (!next->removed_) next->create(params);
    }
    current_ = next;
    if (old && !old->removed_) old->exit();
    leavingView_ = old ? old->view_ : stayed;
    change_ = change;
    // Where the new scene's pictures are decoded away from the drawing (a page), the change
    // waits, the old scene on show, until they are in, and a fade begins only then: read on
    // the spot, they stopped the frame that first showed the new scene (the match: 1.5 s on
    // a slow phone; the first splash 0.9 s).
    const bool fade = change.effect == Effect::Fade && change.timeMs > 0;
    const bool arriving = rt_.platform().renderer().picturesArriving() > 0;
    if (fade || arriving) {
        changing_ = true;
        changeStart_ = rt_.nowMs();
        holdUntilMs_ = arriving ? changeStart_ + kPictureWaitMs : 0;
        next->view_.setAlpha(0);
        return;
    }
    if (auto leaving = nodeOf(leavingView_)) {
        leaving->visible = false;
        if (leaving->removed) detachNode(leaving.get());
    }
    leavingView_ = Obj();
    if (!next->removed_) next->enter();
}

// A fade: the old scene fades out over the first half, the new one in over the second.
void SceneManager::update() {
    if (waiting_ && rt_.assetStage() >= stageOf(waiting_->name)) {
        Waiting w = std::move(*waiting_);
        gotoScene(w.name, w.change, w.params);
    }
    if (!changing_) return;
    if (holdUntilMs_ > 0) {
        if (rt_.nowMs() < holdUntilMs_ && rt_.platform().renderer().picturesArriving() > 0) {
            changeStart_ = rt_.nowMs();
            return;
        }
        holdUntilMs_ = 0;
    }
    const double t = change_.timeMs > 0 ? (rt_.nowMs() - changeStart_) / change_.timeMs : 1.0;
    Scene* next = current_;
    // The leaving view may belong to a removed scene: set it directly.
    auto leaving = nodeOf(leavingView_);
    if (t < 0.5) {
        if (leaving) leaving->alpha = 1.0 - t * 2;
        if (next) next->view_.setAlpha(0);
    } else {
        if (leaving) leaving->alpha = 0;
        if (next) next->view_.setAlpha(std::min(1.0, (t - 0.5) * 2));
    }
    if (t >= 1.0 - 1e-9) finishChange();
}

void SceneManager::finishChange() {
    changing_ = false;
    if (auto leaving = nodeOf(leavingView_)) {
        leaving->visible = false;
        leaving->alpha = 1;
        // A scene removed while fading out leaves its view until the fade ends.
        if (leaving->removed) detachNode(leaving.get());
    }
    leavingView_ = Obj();
    if (current_) {
        current_->view_.setAlpha(1);
        if (!current_->removed_) current_->enter();
    }
}

void SceneManager::removeScene(const std::string& name) {
    auto it = std::find_if(held_.begin(), held_.end(), [&](auto& s) { return s->name_ == name; });
    if (it == held_.end()) return;
    std::unique_ptr<Scene> s = std::move(*it);
    held_.erase(it);
    Scene* raw = s.get();
    const bool onShow = current_ == raw;
    if (onShow) current_ = nullptr;
    raw->destroy();
    raw->removed_ = true;
    rt_.removeListenersOf(raw);
    rt_.transitions().cancelOwner(raw);
    rt_.physics().removeListenersOf(raw);
    rt_.input().removeListenersOf(raw);
    if (raw->view_ == leavingView_ && changing_) {
        // Keep the picture for the rest of the fade, but nothing of it reacts any more.
        releaseNode(nodeOf(raw->view_).get());
    } else if (onShow && waiting_ && !changing_) {
        // The scene on show, removed while the change it asked for waits for its assets
        // (the menu, gone to Solo before the art came): its picture stays, inert, until the
        // change happens, rather than a black screen.
        releaseNode(nodeOf(raw->view_).get());
        leavingView_ = raw->view_;
    } else {
        raw->view_.removeSelf();
    }
    graveyard_.push_back(std::move(s));  // freed at the end of the frame: it may be running now
}

bool SceneManager::releaseRemoved() {
    const bool any = !graveyard_.empty();
    graveyard_.clear();
    return any;
}

}  // namespace rk::engine
