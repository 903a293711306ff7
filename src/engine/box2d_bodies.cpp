/*
 * Converts a body definition's fixtures from content units to Box2D's metres and attaches them to
 * a body that the caller has already created.
 */
#include "engine/box2d_bodies.hpp"

#include <vector>

#include "engine/assert.hpp"

namespace rk::engine::box2d {

void addFixtures(b2Body* b, const BodyDef& def, double defaultRadius) {
    for (const FixtureDef& f : def.fixtures) {
        // A convex polygon of 3 to 8 corners, or a circle of a radius above 0.
        RK_ASSERT(f.shape.empty() ||
                  (f.shape.size() % 2 == 0 && f.shape.size() >= 6 && f.shape.size() <= 2 * b2_maxPolygonVertices));
        RK_ASSERT(!f.radius || *f.radius > 0);
        b2FixtureDef fd;
        fd.density = static_cast<float>(f.density.value_or(1.0));
        fd.friction = static_cast<float>(f.friction.value_or(0.3));
        fd.restitution = static_cast<float>(f.bounce.value_or(0.2));
        fd.filter.categoryBits = f.filter.categoryBits;
        fd.filter.maskBits = f.filter.maskBits;
        fd.filter.groupIndex = f.filter.groupIndex;
        fd.isSensor = f.isSensor;
        b2PolygonShape poly;
        b2CircleShape circle;
        if (f.shape.size() >= 6) {
            std::vector<b2Vec2> pts;
            // The shape is a flat x, y list: 0,0, 30,0, 0,30 becomes the corners (0,0), (1,0),
            // (0,1) in metres.
            for (size_t i = 0; i + 1 < f.shape.size() && pts.size() < b2_maxPolygonVertices; i += 2)
                pts.emplace_back(static_cast<float>(f.shape[i] / kUnitsPerMetre),
                                 static_cast<float>(f.shape[i + 1] / kUnitsPerMetre));
            if (pts.size() < 3) continue;
            poly.Set(pts.data(), static_cast<int32>(pts.size()));
            fd.shape = &poly;
        } else {
            circle.m_radius = static_cast<float>(f.radius.value_or(defaultRadius) / kUnitsPerMetre);
            fd.shape = &circle;
        }
        // CreateFixture clones the shape, so poly and circle may go out of scope after each pass.
        b->CreateFixture(&fd);
    }
    // This has to follow the loop: adding a fixture with density recomputes the body's mass and
    // would overwrite what is set here.
    if (b->GetType() == b2_dynamicBody && b->GetMass() <= 0) {
        b2MassData md;
        b->GetMassData(&md);
        md.mass = 1.0f;
        // Half of mass times radius squared: 0.5 * 1 * 0.25 = 0.125.
        md.I = 0.5f * md.mass * 0.25f;  // about a disc of half a metre
        b->SetMassData(&md);
    }
}

}  // namespace rk::engine::box2d
