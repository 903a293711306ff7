#pragma once
#include "engine/display.hpp"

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

// A touch (drag) joint pulling a body toward a target.
class Joint {
public:
    Joint() = default;
    explicit Joint(std::weak_ptr<void> j) : j_(std::move(j)) {}
    bool valid() const;
    void setTarget(double x, double y);
    void setMaxForce(double f);
    double maxForce() const;
    void removeSelf();

private:
    std::weak_ptr<void> j_;
};

enum class CollisionPhase { Began, Ended };

struct CollisionEvent {
    CollisionPhase phase = CollisionPhase::Began;
    Obj object1, object2;
};

using CollisionListener = std::function<void(const CollisionEvent&)>;

}  // namespace rk::engine
