#pragma once
#include "engine/display.hpp"

// Units: lengths and positions in content units, velocities in content units per
// second, angles in degrees, masses in kilograms (density 1 gives a square of 30 by 30
// content units one kilogram), forces in kilogram content units per second squared.
// The engine converts to Box2D's metres at 30 content units to the metre.

namespace rk::engine {

enum class BodyType { Static, Dynamic, Kinematic };

struct CollisionFilter {
    std::uint16_t categoryBits = 1;
    std::uint16_t maskBits = 0xFFFF;
    std::int16_t groupIndex = 0;
};

// One fixture of a body. Without a value the physics defaults apply:
// density 1, friction 0.3, bounce 0.2.
struct FixtureDef {
    std::optional<double> density, friction, bounce;
    CollisionFilter filter;
    std::vector<double> shape;     // convex polygon x1,y1,x2,y2,... relative to the body, content units
    std::optional<double> radius;  // a circle when there is no shape
    bool isSensor = false;
};

struct BodyDef {
    BodyType type = BodyType::Dynamic;
    std::vector<FixtureDef> fixtures;
    bool bullet = false;
};

// Handle to the body of a display object.
class Body {
public:
    Body() = default;
    explicit Body(Obj o) : obj_(std::move(o)) {}
    bool valid() const;
    explicit operator bool() const { return valid(); }

    double vx() const;
    double vy() const;
    void setLinearVelocity(double vx, double vy);  // content units per second
    double linearDamping() const;
    void setLinearDamping(double d);
    bool isFixedRotation() const;
    void setFixedRotation(bool f);
    bool isSensor() const;
    void setSensor(bool s);
    bool isAwake() const;
    void setAwake(bool a);  // sleeping stops the body at once
    bool isBullet() const;
    void setBullet(bool b);
    double mass() const;

private:
    Obj obj_;
};

struct JointRecord;

// A touch (drag) joint pulling a body toward a target.
class Joint {
public:
    Joint() = default;
    explicit Joint(std::weak_ptr<JointRecord> j) : j_(std::move(j)) {}
    bool valid() const;
    void setTarget(double x, double y);
    void setMaxForce(double f);  // kilogram content units per second squared
    double maxForce() const;
    // The spring toward the target: its frequency in hertz and its damping ratio (1 is
    // critical: no overshoot). It trails a steady target by 2 x ratio / (2 pi x hertz) s.
    void setStiffness(double hertz, double dampingRatio);
    void removeSelf();

private:
    std::weak_ptr<JointRecord> j_;
};

enum class CollisionPhase { Began, Ended };

struct CollisionEvent {
    CollisionPhase phase = CollisionPhase::Began;
    Obj object1, object2;
};

using CollisionListener = std::function<void(const CollisionEvent&)>;

// The Box2D world: 30 content units to the metre, fixed 1/60 s steps.
class Physics {
public:
    Physics();
    ~Physics();
    Physics(const Physics&) = delete;
    Physics& operator=(const Physics&) = delete;
    void start();  // creates the world when there is none; resumes a paused one
    void pause();
    void stop();  // destroys the world and every body
    bool isStarted() const;
    bool isPaused() const;
    void setGravity(double gx, double gy);
    bool addBody(const Obj& obj, const BodyDef& def);
    void removeBody(const Obj& obj);
    Joint newTouchJoint(const Obj& obj, double x, double y);
    void addCollisionListener(const void* owner, const std::string& key, CollisionListener fn);
    void removeCollisionListener(const void* owner, const std::string& key);
    void removeListenersOf(const void* owner);

private:
    friend class Runtime;
    friend class Obj;
    friend class Transitions;
    void step();
    void syncBody(Node* n);  // the body follows its object after x, y or rotation changed
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace rk::engine
