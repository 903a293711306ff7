#pragma once
// A physics world whose whole state is a plain value: saved by copying it, restored by
// assigning it. Box2D keeps contacts, warm starts and its broad-phase tree inside a world
// and cannot save them, so step() builds a fresh world from the state, steps it once and
// reads the bodies back: each step is then a function of the state alone, the same on
// every build (with -ffp-contract=off), which rollback networking needs.
//
// Positions in content units as in physics.hpp; the state keeps Box2D's own floats so a
// restore is exact.
#include <cstdint>
#include <vector>

#include "engine/physics.hpp"

namespace rk::engine {

// One body's changing part.
struct SimBodyState {
    float x = 0, y = 0;    // metres
    float vx = 0, vy = 0;  // metres per second
    bool awake = true;
    bool sensor = false;
    // A touch joint pulling the point (anchorX, anchorY) of the body (metres from its
    // centre) toward (targetX, targetY), metres.
    bool dragged = false;
    float anchorX = 0, anchorY = 0;
    float targetX = 0, targetY = 0;
    float maxForce = 0;  // newtons
};

class SimWorld {
public:
    // The unchanging part of the world, added once and in the same order on every machine.
    // Dynamic bodies never rotate here: their angle stays 0, so no sine of a changing angle
    // (whose last bit differs between C libraries) enters a step. Returns the body's index.
    int addBody(const BodyDef& def, double x, double y);

    std::vector<SimBodyState>& state() { return state_; }
    const std::vector<SimBodyState>& state() const { return state_; }

    // Content-unit views of one body's state.
    double x(int i) const;
    double y(int i) const;
    double vx(int i) const;
    double vy(int i) const;
    void setPosition(int i, double x, double y);
    void setVelocity(int i, double vx, double vy);
    void setAwake(int i, bool awake);  // asleep, a body stops at once, as Body::setAwake
    void setSensor(int i, bool sensor);
    // Takes hold of the body at the point (x, y) (as a touch joint created there does),
    // then pulls that point toward the target with at most maxForce (kilogram content
    // units per second squared).
    void grab(int i, double x, double y);
    // The touch joints' spring, for every body (part of the world, not of the state).
    void setDragSpring(double hertz, double dampingRatio) {
        dragHertz_ = hertz;
        dragRatio_ = dampingRatio;
    }
    void drag(int i, double targetX, double targetY, double maxForce);
    void release(int i);

    // One fixed 1/60 s step.
    void step();
    // Whether bodies a and b touched at the end of the last step (sensors count).
    bool touching(int a, int b) const;

private:
    // Body i's state; i is one addBody gave.
    SimBodyState& at(int i);
    const SimBodyState& at(int i) const;
    struct Shape {
        BodyDef def;
        double x, y;  // where a static body stands
    };
    std::vector<Shape> shapes_;
    std::vector<SimBodyState> state_;
    double dragHertz_ = 12, dragRatio_ = 1;  // as physics.cpp's touch joint
    std::vector<std::uint64_t> touching_;    // bit b of word a: a touches b (up to 64 bodies)
};

}  // namespace rk::engine
