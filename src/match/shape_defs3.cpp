/*
 * Holds the outlines of the four border pieces in design units and hands them out scaled to the
 * screen. physicsData builds a set and scales it once; get then looks up one piece's fixtures by
 * key. The points are flat lists of x, y pairs, so each list needs an even length.
 */
#include "match/shape_defs3.hpp"

namespace rk::match {

namespace {

struct Material {
    double density, friction, bounce;
};

// The bottom-left piece is the only lively one; the other three are dead and slippery.
constexpr Material kLively{1, 1, 1};
constexpr Material kDead{2, 0, 0};

// Takes the points by value so that they can be moved into the fixture.
engine::FixtureDef polygon(const Material& m, std::vector<double> shape) {
    engine::FixtureDef f;
    f.density = m.density;
    f.friction = m.friction;
    f.bounce = m.bounce;
    f.filter = engine::CollisionFilter{1, 65535, 0};
    f.shape = std::move(shape);
    return f;
}

// Design units, y down, clockwise on screen.
std::map<std::string, std::vector<engine::FixtureDef>> designValues() {
    return {
        {ShapeDefs3::kLeftBottom,
         {
             polygon(kLively, {-38.5, -96.5, -38.5, 71.5, -52.5, 96.5, -52.5, -96.5, -45.5, -106.5}),
             polygon(kLively, {27.5, 96.5, -52.5, 96.5, -27.5, 83.5, 29.5, 83.5, 36.5, 89.5}),
             polygon(kLively, {-52.5, 96.5, -38.5, 71.5, -27.5, 83.5}),
         }},
        {ShapeDefs3::kLeftTop,
         {
             polygon(kDead, {-52.5, 87.5, -53.5, -107.5, -38.5, -81.5, -38.5, 87.5, -45.5, 96.5}),
             polygon(kDead, {29.5, -94.5, -22.5, -94.5, -53.5, -107.5, 27.5, -107.5, 38.5, -100.5}),
             polygon(kDead, {-38.5, -81.5, -53.5, -107.5, -22.5, -94.5}),
         }},
        {ShapeDefs3::kRightBottom,
         {
             polygon(kDead, {-26.5, 84.5, 24.5, 84.5, 53.5, 97.5, -25.5, 97.5, -35.5, 90.5}),
             polygon(kDead, {53.5, -98.5, 53.5, 97.5, 36.5, 71.5, 37.5, -97.5, 43.5, -106.5}),
             polygon(kDead, {36.5, 71.5, 53.5, 97.5, 24.5, 84.5}),
         }},
        {ShapeDefs3::kRightTop,
         {
             polygon(kDead, {-24.5, -106.5, 52.5, -106.5, 23.5, -93.5, -22.5, -93.5, -33.5, -101.5}),
             polygon(kDead, {37.5, 88.5, 37.5, -82.5, 52.5, -106.5, 52.5, 86.5, 44.5, 96.5}),
             polygon(kDead, {52.5, -106.5, 37.5, -82.5, 23.5, -93.5}),
         }},
    };
}

}  // namespace

// Starts from fresh design values on each call, so scales never build up. Both factors should be
// positive, since mirroring one axis would reverse the clockwise order of the points.
ShapeDefs3 ShapeDefs3::physicsData(double sx, double sy) {
    ShapeDefs3 set;
    set.data = designValues();
    for (auto& [key, fixtures] : set.data) {
        for (engine::FixtureDef& f : fixtures) {
            if (!f.shape.empty()) {
                // Even indexes are x and odd ones y: with sx 2 and sy 1.5 the point -38.5, -96.5
                // becomes -77, -144.75.
                for (std::size_t i = 0; i < f.shape.size(); ++i) f.shape[i] *= (i % 2 == 0) ? sx : sy;
            } else if (f.radius) {
                *f.radius *= sy;
            }
        }
    }
    return set;
}

// Returns a copy, so a caller may alter the fixtures without touching the set.
std::vector<engine::FixtureDef> ShapeDefs3::get(const std::string& key) const {
    auto it = data.find(key);
    return it == data.end() ? std::vector<engine::FixtureDef>{} : it->second;
}

}  // namespace rk::match
