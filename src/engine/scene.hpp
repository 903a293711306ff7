#pragma once
#include "engine/display.hpp"
#include "engine/input.hpp"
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
    Tween tween(Obj target, const TweenProps& to, double timeMs, std::function<void()> done = {});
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

}  // namespace rk::engine
