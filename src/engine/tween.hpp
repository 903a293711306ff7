#pragma once
#include "engine/display.hpp"

namespace rk::engine {

// Targets of a linear transition; each one set runs from the value at the start.
struct TweenProps {
    std::optional<double> x, y, xScale, yScale, alpha, rotation;
};

struct TransitionItem;

class Tween {
public:
    Tween() = default;
    explicit Tween(std::weak_ptr<TransitionItem> t) : t_(std::move(t)) {}
    bool isActive() const;
    void cancel();  // no completion runs

private:
    std::weak_ptr<TransitionItem> t_;
};

class Timer {
public:
    Timer() = default;
    explicit Timer(std::weak_ptr<TransitionItem> t) : t_(std::move(t)) {}
    bool isActive() const;
    void cancel();

private:
    std::weak_ptr<TransitionItem> t_;
};

// Linear transitions and timers, each belonging to an owner (a scene) that can cancel
// them all.
class Transitions {
public:
    explicit Transitions(Runtime& rt) : rt_(rt) {}
    Tween to(const void* owner, const Obj& target, const TweenProps& props, double timeMs,
             std::function<void()> done = {});
    Timer after(const void* owner, double delayMs, std::function<void()> fn);
    void cancelOwner(const void* owner);

private:
    friend class Runtime;
    friend void releaseNode(Node* n);
    void cancelTarget(const Node* node);
    void updateTimers();
    void updateTweens();
    Runtime& rt_;
    std::vector<std::shared_ptr<TransitionItem>> tweens_, timers_;
};

}  // namespace rk::engine
