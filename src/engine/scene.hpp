#pragma once
#include <map>

#include "engine/display.hpp"
#include "engine/input.hpp"
#include "engine/params.hpp"
#include "engine/physics.hpp"
#include "engine/tween.hpp"

namespace rk::engine {

// A screen of the game. Construction and load() are the scene's loading; create()
// builds it with the parameters; enter() runs when the change into it has finished;
// exit() when it is left; destroy() when it is removed. Everything started through the
// helpers below belongs to the scene and ends when it is removed.
class Scene {
public:
    virtual ~Scene() = default;
    virtual void load() {}
    virtual void create(const Params& params) { (void)params; }
    virtual void enter() {}
    virtual void exit() {}
    virtual void destroy() {}

    const std::string& sceneName() const { return name_; }
    Runtime& rt() const { return *rt_; }
    Obj view() const { return view_; }
    bool isRemoved() const { return removed_; }

protected:
    // Transitions and timers owned by this scene.
    Tween tween(const Obj& target, const TweenProps& to, double timeMs, std::function<void()> done = {});
    Timer after(double delayMs, std::function<void()> fn);
    // Frame listeners by key: attaching a key again replaces it (exactly one runs).
    void onFrame(const std::string& key, std::function<void()> fn, FramePhase phase = FramePhase::BeforePhysics);
    void offFrame(const std::string& key);
    bool hasFrame(const std::string& key) const;
    void onCollision(const std::string& key, CollisionListener fn);
    void offCollision(const std::string& key);
    void onKey(const std::string& key, std::function<void(const KeyEvent&)> fn);
    void offKey(const std::string& key);

private:
    friend class SceneManager;
    Runtime* rt_ = nullptr;
    std::string name_;
    Obj view_;
    bool removed_ = false;
};

enum class Effect { None, Fade };

struct SceneChange {
    Effect effect = Effect::None;
    double timeMs = 0;
};

inline SceneChange fade(double ms) { return {Effect::Fade, ms}; }
inline SceneChange noEffect() { return {}; }

using SceneFactory = std::function<std::unique_ptr<Scene>()>;

// Scenes by name: going to one, removing one, the one on screen.
class SceneManager {
public:
    explicit SceneManager(Runtime& rt);
    void registerScene(const std::string& name, SceneFactory factory);
    bool isRegistered(const std::string& name) const;
    // Load and create the scene unless held, exit the current one, play the effect,
    // then enter the new one.
    void gotoScene(const std::string& name, SceneChange change = {});
    void gotoScene(const std::string& name, SceneChange change, const Params& params);
    // Runs the scene's destroy and frees it, even while it is being left; none of its
    // handlers runs afterwards. Unknown or unheld names do nothing.
    void removeScene(const std::string& name);
    bool isHeld(const std::string& name) const;
    // The scene being shown, or being changed to.
    std::string currentName() const;
    Scene* current() const;
    Scene* find(const std::string& name) const;
    bool inTransition() const;
    std::vector<std::string> heldNames() const;
    // The stage of the assets a scene draws from (see Runtime::assetStage); kAllAssets
    // unless set. A change to a scene whose stage is not in yet waits, showing the scene
    // on screen, and happens as soon as it is.
    void needsAssets(const std::string& name, int stage);
    bool isWaitingForAssets() const { return waiting_ != nullptr; }
    // A change waiting for the new scene's pictures before it begins.
    bool holdingForPictures() const { return changing_ && holdUntilMs_ > 0; }
    // The first scene waits for its pictures with no scene before it: nothing to show yet.
    bool showsNothingYet() const { return holdingForPictures() && first_; }
    ~SceneManager();

private:
    friend class Runtime;
    void update();          // the fade, once a frame
    bool releaseRemoved();  // frees the scenes removed this frame, at its end; true when there were some
    Runtime& rt_;
    std::map<std::string, SceneFactory> factories_;
    std::vector<std::unique_ptr<Scene>> held_;
    std::vector<std::unique_ptr<Scene>> graveyard_;
    Scene* current_ = nullptr;
    Obj leavingView_;
    SceneChange change_;
    double changeStart_ = 0;
    double holdUntilMs_ = 0;  // a fade waits until then for the pictures on their way
    bool first_ = false;      // the change is to the first scene: none was on show before
    bool changing_ = false;
    struct Waiting;  // a change held until its scene's assets are in
    std::map<std::string, int> stages_;
    std::unique_ptr<Waiting> waiting_;
    int stageOf(const std::string& name) const;
    void finishChange();
};

}  // namespace rk::engine
