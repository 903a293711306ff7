#pragma once
// Private to the engine: how a body's fixtures become Box2D's, shared by the scene's
// physics and the standalone world of the online step, so both build bodies alike.
#include <box2d/box2d.h>

#include "engine/physics.hpp"

namespace rk::engine::box2d {

inline constexpr double kUnitsPerMetre = 30.0;

// Every fixture of def onto b; a circle without a radius gets defaultRadius (content
// units). A dynamic body of density 0 would have no mass and ignore every contact: it
// gets the unit mass.
void addFixtures(b2Body* b, const BodyDef& def, double defaultRadius);

}  // namespace rk::engine::box2d
