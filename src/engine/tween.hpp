#pragma once
#include "engine/display.hpp"

namespace rk::engine {

// Targets of a linear transition; each one set runs from the value at the start.
struct TweenProps {
    std::optional<double> x, y, xScale, yScale, alpha, rotation;
};

class Tween {
public:
    Tween() = default;
    explicit Tween(std::weak_ptr<void> t) : t_(std::move(t)) {}
    bool isActive() const;
    void cancel();  // no completion runs

private:
    std::weak_ptr<void> t_;
};

class Timer {
public:
    Timer() = default;
    explicit Timer(std::weak_ptr<void> t) : t_(std::move(t)) {}
    bool isActive() const;
    void cancel();

private:
    std::weak_ptr<void> t_;
};

}  // namespace rk::engine
