/*
 * Runs a Box2D world behind the display nodes and hands out handles to its bodies and joints. A
 * node and its body point at each other, and both links are cut when the body goes. Each step
 * records where the nodes are, advances the world, copies the moved bodies back to their nodes and
 * only then tells the listeners about contacts, which were queued while the world was locked. Body
 * and Joint handles look up their target at every call, so once it is gone they read as zero or
 * false and their setters do nothing. Bodies and joints can be made only after start().
 */
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/assert.hpp"
#include "engine/box2d_bodies.hpp"
#include "engine/node.hpp"

namespace rk::engine {

namespace {
constexpr double kPxPerMetre = 30.0;
constexpr double kStep = 1.0 / 60.0;
constexpr double kPi = 3.14159265358979323846;

// Null for the ground body, which has no node, and for a body that removeBody() is destroying, so
// callers test the result.
Node* nodeOf(b2Body* b) { return reinterpret_cast<Node*>(b->GetUserData().pointer); }
}  // namespace

// What a Joint handle points at; joint is null once the joint is gone.
struct JointRecord {
    b2MouseJoint* joint = nullptr;
    b2World* world = nullptr;
    std::vector<std::shared_ptr<JointRecord>>* live = nullptr;  // the world's list, left when the joint goes
};

struct Physics::Impl : b2ContactListener {
    std::unique_ptr<b2World> world;
    b2Body* ground = nullptr;
    bool paused = false;
    b2Vec2 gravity{0, 9.8f};
    // How many fixture contacts each pair of bodies has. With two fixtures touching, the count
    // goes 1, 2, 1, 0: Began is queued at the first 1 and Ended at 0.
    std::map<std::pair<b2Body*, b2Body*>, int> touching;
    struct Pending {
        CollisionPhase phase;
        std::weak_ptr<Node> a, b;
    };
    std::vector<Pending> pending;
    struct Listener {
        const void* owner;
        std::string key;
        CollisionListener fn;
        // step() calls listeners from a copy of the list. The copy shares these records, so the
        // flag silences a listener that an earlier one has just removed.
        bool removed = false;
    };
    std::vector<std::shared_ptr<Listener>> listeners;
    std::vector<std::shared_ptr<JointRecord>> joints;  // the live ones

    static std::pair<b2Body*, b2Body*> key(b2Contact* c) {
        b2Body* a = c->GetFixtureA()->GetBody();
        b2Body* b = c->GetFixtureB()->GetBody();
        // Ordered by address, so that a contact finds the same entry whichever body Box2D names
        // first.
        return a < b ? std::make_pair(a, b) : std::make_pair(b, a);
    }
    void queue(CollisionPhase phase, b2Body* a, b2Body* b) {
        Node* na = nodeOf(a);
        Node* nb = nodeOf(b);
        if (!na || !nb) return;
        // Weak, because a node may be gone by the time step() delivers the event.
        pending.push_back({phase, na->weak_from_this(), nb->weak_from_this()});
    }
    // Reported once per pair of bodies, however many fixtures touch.
    void BeginContact(b2Contact* c) override {
        auto k = key(c);
        if (++touching[k] == 1) queue(CollisionPhase::Began, c->GetFixtureA()->GetBody(), c->GetFixtureB()->GetBody());
    }
    void EndContact(b2Contact* c) override {
        auto k = key(c);
        auto it = touching.find(k);
        // removeBody() drops the pair before Box2D ends the contacts of the dying body, so
        // removing a body reports no Ended.
        if (it == touching.end()) return;
        if (--it->second <= 0) {
            touching.erase(it);
            queue(CollisionPhase::Ended, c->GetFixtureA()->GetBody(), c->GetFixtureB()->GetBody());
        }
    }

    void syncBodyFromNode(Node* n) {
        b2Body* b = n->body;
        if (!b || !world || world->IsLocked()) return;
        const b2Vec2 v = b->GetLinearVelocity();
        b->SetTransform(b2Vec2(static_cast<float>(n->x / kPxPerMetre), static_cast<float>(n->y / kPxPerMetre)),
                        static_cast<float>(n->rotation * kPi / 180.0));
        b->SetLinearVelocity(v);
        // The moved pose becomes the new baseline. If the next step leaves the body there, the
        // node keeps its own double values instead of taking back rounded ones.
        remember(n, b);
    }
    static void remember(Node* n, const b2Body* b) {
        n->bodyX = b->GetPosition().x;
        n->bodyY = b->GetPosition().y;
        n->bodyAngle = b->GetAngle();
    }

    // Cuts the links from joint records and nodes first, while the world can still list its
    // bodies; the world then frees bodies and joints itself. The contact counts go too, as their
    // keys are addresses that a later world could reuse. Gravity and listeners stay for the next
    // start().
    void destroyWorld() {
        for (auto& j : joints) j->joint = nullptr;
        joints.clear();
        if (world) {
            for (b2Body* b = world->GetBodyList(); b; b = b->GetNext())
                if (Node* n = nodeOf(b)) n->body = nullptr;
        }
        world.reset();
        ground = nullptr;
        touching.clear();
        pending.clear();
    }
};

Physics::Physics() : impl_(std::make_unique<Impl>()) {}
Physics::~Physics() { impl_->destroyWorld(); }

void Physics::start() {
    if (!impl_->world) {
        impl_->world = std::make_unique<b2World>(impl_->gravity);
        impl_->world->SetContactListener(impl_.get());
        b2BodyDef gd;
        // A static body without fixtures: the fixed end that every touch joint needs.
        impl_->ground = impl_->world->CreateBody(&gd);
    }
    impl_->paused = false;
}
void Physics::syncBody(Node* n) { impl_->syncBodyFromNode(n); }
void Physics::pause() { impl_->paused = true; }
void Physics::stop() {
    impl_->destroyWorld();
    impl_->paused = false;
}
bool Physics::isStarted() const { return impl_->world != nullptr; }
bool Physics::isPaused() const { return impl_->world && impl_->paused; }
void Physics::setGravity(double gx, double gy) {
    // Kept even without a world, for start() to use. Unlike velocities it is not divided by 30: it
    // is in metres per second squared.
    impl_->gravity = b2Vec2(static_cast<float>(gx), static_cast<float>(gy));
    if (impl_->world) impl_->world->SetGravity(impl_->gravity);
}

bool Physics::addBody(const Obj& obj, const BodyDef& def) {
    auto n = nodeOf(obj);
    RK_ASSERT(!impl_->world || !impl_->world->IsLocked());  // bodies come and go between steps
    if (!n || n->removed || !impl_->world || impl_->world->IsLocked()) return false;
    // An object has one body at most: a second call replaces the first body, and the joints on it
    // go as well.
    if (n->body) removeBody(obj);
    b2BodyDef bd;
    bd.type = def.type == BodyType::Static      ? b2_staticBody
              : def.type == BodyType::Kinematic ? b2_kinematicBody
                                                : b2_dynamicBody;
    bd.position.Set(static_cast<float>(n->x / kPxPerMetre), static_cast<float>(n->y / kPxPerMetre));
    bd.angle = static_cast<float>(n->rotation * kPi / 180.0);
    bd.bullet = def.bullet;
    // A bare pointer that step() follows, so the body has to be removed before its node is freed.
    bd.userData.pointer = reinterpret_cast<uintptr_t>(n.get());
    b2Body* b = impl_->world->CreateBody(&bd);
    // The last argument is half the object's longer side: 30 for an object of 40 by 60.
    box2d::addFixtures(b, def, std::max(n->w, n->h) / 2);
    n->body = b;
    Impl::remember(n.get(), b);
    return true;
}

void Physics::removeBody(const Obj& obj) {
    auto n = nodeOf(obj);
    // A node already marked removed is accepted here, unlike in addBody(), so that it can still
    // lose its body.
    if (!n || !n->body) return;
    b2Body* b = n->body;
    n->body = nullptr;
    if (!impl_->world) return;
    // Box2D destroys the body's joints with it.
    std::erase_if(impl_->joints, [b](const std::shared_ptr<JointRecord>& j) {
        // The dragged body is always the joint's B, the ground its A. This has to run before
        // DestroyBody(), which frees the joint being read.
        if (j->joint->GetBodyB() != b) return false;
        j->joint = nullptr;
        return true;
    });
    for (auto it = impl_->touching.begin(); it != impl_->touching.end();)
        it = (it->first.first == b || it->first.second == b) ? impl_->touching.erase(it) : std::next(it);
    b->GetUserData().pointer = 0;
    impl_->world->DestroyBody(b);
}

Joint Physics::newTouchJoint(const Obj& obj, double x, double y) {
    auto n = nodeOf(obj);
    if (!n || !n->body || !impl_->world) return Joint();
    b2Body* b = n->body;
    b2MouseJointDef jd;
    jd.bodyA = impl_->ground;
    jd.bodyB = b;
    // The joint grips the body at the point where the target starts, so x and y are where the body
    // is touched; setTarget() then pulls that point.
    jd.target.Set(static_cast<float>(x / kPxPerMetre), static_cast<float>(y / kPxPerMetre));
    // Scaled by mass so that light and heavy bodies follow alike: 1 kg gets 1000 newtons, which
    // maxForce() reports as 30000. The 12 hertz and ratio 1 below give a lag of 2 / (2 pi x 12),
    // about 0.027 s.
    jd.maxForce = 1000.0f * b->GetMass();
    // Stiff and well damped: the mallet keeps up with a fast finger without ringing.
    b2LinearStiffness(jd.stiffness, jd.damping, 12.0f, 1.0f, jd.bodyA, jd.bodyB);
    auto record = std::make_shared<JointRecord>();
    record->joint = static_cast<b2MouseJoint*>(impl_->world->CreateJoint(&jd));
    record->world = impl_->world.get();
    record->live = &impl_->joints;
    // This list owns the record and the Joint only watches it, so dropping the handle leaves the
    // joint in place.
    impl_->joints.push_back(record);
    return Joint(record);
}

void Physics::addCollisionListener(const void* owner, const std::string& key, CollisionListener fn) {
    for (auto& l : impl_->listeners)
        if (!l->removed && l->owner == owner && l->key == key) {
            // The same owner and key replace the function and keep its place in the calling order.
            l->fn = std::move(fn);
            return;
        }
    impl_->listeners.push_back(std::make_shared<Impl::Listener>(Impl::Listener{owner, key, std::move(fn)}));
}
void Physics::removeCollisionListener(const void* owner, const std::string& key) {
    for (auto& l : impl_->listeners)
        if (l->owner == owner && l->key == key) l->removed = true;
    std::erase_if(impl_->listeners, [](auto& l) { return l->removed; });
}
void Physics::removeListenersOf(const void* owner) {
    for (auto& l : impl_->listeners)
        if (l->owner == owner) l->removed = true;
    std::erase_if(impl_->listeners, [](auto& l) { return l->removed; });
}

void Physics::step() {
    Impl& m = *impl_;
    if (!m.world) return;
    // Drawing between steps goes from here to where the step takes each body (nowhere
    // while paused).
    for (b2Body* b = m.world->GetBodyList(); b; b = b->GetNext()) {
        Node* n = nodeOf(b);
        if (!n || b->GetType() == b2_staticBody) continue;
        n->prevX = n->x;
        n->prevY = n->y;
        n->prevRotation = n->rotation;
        n->hasPrev = true;
    }
    if (m.paused) return;
    // 8 velocity and 3 position iterations.
    m.world->Step(static_cast<float>(kStep), 8, 3);
    // Objects follow their bodies. A coordinate the step left alone keeps the object's
    // own value: single precision would turn a puck set at y = -10 into -10.0000003.
    for (b2Body* b = m.world->GetBodyList(); b; b = b->GetNext()) {
        Node* n = nodeOf(b);
        if (!n || b->GetType() == b2_staticBody) continue;
        const b2Vec2 p = b->GetPosition();
        if (p.x != n->bodyX) n->x = p.x * kPxPerMetre;
        if (p.y != n->bodyY) n->y = p.y * kPxPerMetre;
        if (b->GetAngle() != n->bodyAngle) n->rotation = b->GetAngle() * 180.0 / kPi;
        Impl::remember(n, b);
    }
    // Collision events after the step, when the world is unlocked.
    auto events = std::move(m.pending);
    m.pending.clear();
    for (auto& e : events) {
        CollisionEvent ev{e.phase, Obj(e.a), Obj(e.b)};
        if (!ev.object1.valid() || !ev.object2.valid()) continue;
        // Copied for each event, since a listener may add or remove listeners. One added now is
        // first called for the next event.
        auto ls = m.listeners;
        for (auto& l : ls)
            if (!l->removed && l->fn) l->fn(ev);
    }
}

// ---- Body ----

namespace {
b2Body* bodyOf(const Obj& o) {
    auto n = nodeOf(o);
    return n && !n->removed ? n->body : nullptr;
}
}  // namespace

Body Obj::body() const {
    auto n = node_.lock();
    // The handle keeps the object and not the b2Body, so after a second addBody() it acts on the
    // new body.
    return n && n->body ? Body(*this) : Body();
}
bool Body::valid() const { return bodyOf(obj_) != nullptr; }
double Body::vx() const {
    auto b = bodyOf(obj_);
    return b ? b->GetLinearVelocity().x * kPxPerMetre : 0;
}
double Body::vy() const {
    auto b = bodyOf(obj_);
    return b ? b->GetLinearVelocity().y * kPxPerMetre : 0;
}
void Body::setLinearVelocity(double vx, double vy) {
    if (auto b = bodyOf(obj_)) {
        b->SetLinearVelocity(b2Vec2(static_cast<float>(vx / kPxPerMetre), static_cast<float>(vy / kPxPerMetre)));
        // A zero velocity does not wake a sleeping body.
        if (vx != 0 || vy != 0) b->SetAwake(true);
    }
}
double Body::linearDamping() const {
    auto b = bodyOf(obj_);
    // A rate per second with no length in it, so it needs no conversion.
    return b ? b->GetLinearDamping() : 0;
}
void Body::setLinearDamping(double d) {
    if (auto b = bodyOf(obj_)) b->SetLinearDamping(static_cast<float>(d));
}
bool Body::isFixedRotation() const {
    auto b = bodyOf(obj_);
    return b && b->IsFixedRotation();
}
void Body::setFixedRotation(bool f) {
    if (auto b = bodyOf(obj_)) b->SetFixedRotation(f);
}
bool Body::isSensor() const {
    auto b = bodyOf(obj_);
    // Reads a single fixture. Fixtures can be defined differently, so it speaks for the whole body
    // only when they agree, as they do after setSensor().
    return b && b->GetFixtureList() && b->GetFixtureList()->IsSensor();
}
void Body::setSensor(bool s) {
    if (auto b = bodyOf(obj_))
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) f->SetSensor(s);
}
bool Body::isAwake() const {
    auto b = bodyOf(obj_);
    return b && b->IsAwake();
}
void Body::setAwake(bool a) {
    if (auto b = bodyOf(obj_)) b->SetAwake(a);
}
bool Body::isBullet() const {
    auto b = bodyOf(obj_);
    return b && b->IsBullet();
}
void Body::setBullet(bool v) {
    if (auto b = bodyOf(obj_)) b->SetBullet(v);
}
double Body::mass() const {
    auto b = bodyOf(obj_);
    return b ? b->GetMass() : 0;
}

// ---- Joint ----

namespace {
b2MouseJoint* jointOf(const std::weak_ptr<JointRecord>& w) {
    auto p = w.lock();
    return p ? p->joint : nullptr;
}
}  // namespace

bool Joint::valid() const { return jointOf(j_) != nullptr; }
void Joint::setTarget(double x, double y) {
    if (auto j = jointOf(j_)) {
        j->SetTarget(b2Vec2(static_cast<float>(x / kPxPerMetre), static_cast<float>(y / kPxPerMetre)));
        // A sleeping body is left out of the step and would not follow the target.
        j->GetBodyB()->SetAwake(true);
    }
}
// Box2D's newtons are kilogram metres per second squared; ours are kilogram content
// units per second squared.
void Joint::setMaxForce(double f) {
    if (auto j = jointOf(j_)) j->SetMaxForce(static_cast<float>(f / kPxPerMetre));
}
void Joint::setStiffness(double hertz, double dampingRatio) {
    auto j = jointOf(j_);
    if (!j) return;
    float stiffness = 0, damping = 0;
    // Worked out from the masses at this moment; a later change of mass does not adjust the
    // spring.
    b2LinearStiffness(stiffness, damping, static_cast<float>(hertz), static_cast<float>(dampingRatio), j->GetBodyA(),
                      j->GetBodyB());
    j->SetStiffness(stiffness);
    j->SetDamping(damping);
}
double Joint::maxForce() const {
    auto j = jointOf(j_);
    return j ? j->GetMaxForce() * kPxPerMetre : 0;
}
void Joint::removeSelf() {
    auto p = j_.lock();
    // A non-null joint also means the world is alive, since destroyWorld() clears the joints
    // first. The local p keeps the record alive while it leaves the list.
    if (!p || !p->joint) return;
    p->world->DestroyJoint(p->joint);
    p->joint = nullptr;
    std::erase(*p->live, p);
}

}  // namespace rk::engine
