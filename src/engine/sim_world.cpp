/*
 * Keeps three arrays indexed by body: the fixed shapes, the changing state and a word of contact
 * bits. The setters only write the state, converting content units to metres, so what they change
 * reaches Box2D at the next step(). That call turns shapes and state into a temporary world,
 * advances it, then copies the moved bodies and the contacts back. touching() therefore answers
 * for the last step, whatever the setters have done since.
 */
#include "engine/sim_world.hpp"

#include <box2d/box2d.h>

#include <algorithm>

#include "engine/assert.hpp"
#include "engine/box2d_bodies.hpp"

namespace rk::engine {

namespace {
constexpr double kPxPerMetre = box2d::kUnitsPerMetre;
constexpr float kStep = 1.0f / 60.0f;
// A body is one bit in a 64-bit contact word, so raising this needs a wider word in touching_ too.
constexpr int kMaxBodies = 64;

// Narrows to float, so a position read back through x() can differ in its last digits from the one
// set. Copying the state avoids that round trip.
float metres(double units) { return static_cast<float>(units / kPxPerMetre); }
double units(float m) { return m * kPxPerMetre; }

}  // namespace

int SimWorld::addBody(const BodyDef& def, double x, double y) {
    RK_ASSERT(static_cast<int>(shapes_.size()) < kMaxBodies);
    shapes_.push_back({def, x, y});
    SimBodyState s;
    s.x = metres(x);
    s.y = metres(y);
    state_.push_back(s);
    // The three arrays grow together, so one index serves them all.
    touching_.push_back(0);
    return static_cast<int>(shapes_.size()) - 1;
}

SimBodyState& SimWorld::at(int i) {
    RK_ASSERT(i >= 0 && i < static_cast<int>(state_.size()));
    return state_[static_cast<std::size_t>(i)];
}
const SimBodyState& SimWorld::at(int i) const {
    RK_ASSERT(i >= 0 && i < static_cast<int>(state_.size()));
    return state_[static_cast<std::size_t>(i)];
}

double SimWorld::x(int i) const { return units(at(i).x); }
double SimWorld::y(int i) const { return units(at(i).y); }
double SimWorld::vx(int i) const { return units(at(i).vx); }
double SimWorld::vy(int i) const { return units(at(i).vy); }
void SimWorld::setPosition(int i, double x, double y) {
    at(i).x = metres(x);
    at(i).y = metres(y);
}
void SimWorld::setVelocity(int i, double vx, double vy) {
    at(i).vx = metres(vx);
    at(i).vy = metres(vy);
    // A sleeping body would not move, so a real velocity wakes it. Setting zero leaves the flag as
    // it was.
    if (vx != 0 || vy != 0) at(i).awake = true;
}
void SimWorld::setAwake(int i, bool awake) {
    SimBodyState& s = at(i);
    s.awake = awake;
    if (!awake) s.vx = s.vy = 0;
}
void SimWorld::setSensor(int i, bool sensor) { at(i).sensor = sensor; }
void SimWorld::grab(int i, double x, double y) {
    SimBodyState& s = at(i);
    // Stored as an offset from the centre, so the held point travels with the body; with no
    // rotation it needs no angle. The pull itself starts only with drag().
    s.anchorX = metres(x) - s.x;
    s.anchorY = metres(y) - s.y;
}
void SimWorld::drag(int i, double targetX, double targetY, double maxForce) {
    SimBodyState& s = at(i);
    s.dragged = true;
    s.targetX = metres(targetX);
    s.targetY = metres(targetY);
    // Kilogram content units per second squared, divided by units per metre, give newtons.
    s.maxForce = static_cast<float>(maxForce / kPxPerMetre);
    s.awake = true;
}
void SimWorld::release(int i) { at(i).dragged = false; }

// Both must be indexes from addBody: a picks the word, b the bit.
bool SimWorld::touching(int a, int b) const { return (touching_[a] >> b) & 1u; }

void SimWorld::step() {
    b2World world(b2Vec2(0, 0));
    b2BodyDef groundDef;
    // The fixed end of the drag joints. It has no fixtures, so it touches nothing.
    b2Body* ground = world.CreateBody(&groundDef);
    std::vector<b2Body*> bodies(shapes_.size());
    // Bodies are created in index order, and Box2D's solving order follows creation, so another
    // order could change the result.
    for (size_t i = 0; i < shapes_.size(); ++i) {
        const Shape& sh = shapes_[i];
        const SimBodyState& s = state_[i];
        b2BodyDef bd;
        bd.type = sh.def.type == BodyType::Static      ? b2_staticBody
                  : sh.def.type == BodyType::Kinematic ? b2_kinematicBody
                                                       : b2_dynamicBody;
        bd.position.Set(s.x, s.y);
        bd.linearVelocity.Set(s.vx, s.vy);
        bd.bullet = sh.def.bullet;
        bd.fixedRotation = true;
        // Sleep is the state's: Box2D's own sleep timer is not part of it.
        bd.allowSleep = false;
        bd.awake = s.awake;
        // One more than the index, because 0 is what a body without user data, such as the ground,
        // reports.
        bd.userData.pointer = i + 1;
        b2Body* b = world.CreateBody(&bd);
        box2d::addFixtures(b, sh.def, 15);
        if (s.sensor)
            for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) f->SetSensor(true);
        bodies[i] = b;
    }
    for (size_t i = 0; i < shapes_.size(); ++i) {
        const SimBodyState& s = state_[i];
        if (!s.dragged || bodies[i]->GetType() != b2_dynamicBody) continue;
        b2MouseJointDef jd;
        jd.bodyA = ground;
        jd.bodyB = bodies[i];
        // The joint holds the body where it was created: at the anchor, then pulled on.
        jd.target.Set(s.x + s.anchorX, s.y + s.anchorY);
        jd.maxForce = s.maxForce;
        // Computes the spring from the bodies' masses, so the fixtures must already be attached.
        b2LinearStiffness(jd.stiffness, jd.damping, static_cast<float>(dragHertz_), static_cast<float>(dragRatio_),
                          jd.bodyA, jd.bodyB);
        static_cast<b2MouseJoint*>(world.CreateJoint(&jd))->SetTarget(b2Vec2(s.targetX, s.targetY));
    }
    // The iteration counts (8 for velocity, 3 for position) shape the result: machines that must
    // agree need the same ones.
    world.Step(kStep, 8, 3);
    for (size_t i = 0; i < shapes_.size(); ++i) {
        if (shapes_[i].def.type == BodyType::Static) continue;
        const b2Body* b = bodies[i];
        SimBodyState& s = state_[i];
        // Plain float copies without unit conversion, so the next step starts from exactly these
        // values.
        s.x = b->GetPosition().x;
        s.y = b->GetPosition().y;
        s.vx = b->GetLinearVelocity().x;
        s.vy = b->GetLinearVelocity().y;
        s.awake = b->IsAwake();
    }
    std::fill(touching_.begin(), touching_.end(), 0);
    for (b2Contact* c = world.GetContactList(); c; c = c->GetNext()) {
        // The list also holds pairs whose bounding boxes merely overlap.
        if (!c->IsTouching()) continue;
        const auto a = c->GetFixtureA()->GetBody()->GetUserData().pointer;
        const auto b = c->GetFixtureB()->GetBody()->GetUserData().pointer;
        if (a == 0 || b == 0) continue;
        // If bodies 0 and 2 touch, the pointers are 1 and 3: bit 2 of word 0 and bit 0 of word 2
        // are set, so touching() gives the same answer either way round. The 64-bit one is needed
        // because shifting an int by 32 or more is undefined.
        touching_[a - 1] |= std::uint64_t{1} << (b - 1);
        touching_[b - 1] |= std::uint64_t{1} << (a - 1);
    }
}

}  // namespace rk::engine
