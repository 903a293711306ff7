#pragma once
#include <map>
#include <string>
#include <vector>

#include "engine/physics.hpp"

namespace rk::match {

// The rink's four border pieces as physics outlines: three convex polygons each (side
// wall, end bar, corner), relative to the centre of the piece's image.
class ShapeDefs3 {
public:
    // Keys of the pieces, as the outline set names them.
    static constexpr const char* kLeftBottom = "leftBottomborder";
    static constexpr const char* kLeftTop = "leftTopborder";
    static constexpr const char* kRightBottom = "rightBottomBorder";
    static constexpr const char* kRightTop = "rightTopBorder";

    // A new set from the design values (320 by 480), x scaled by sx and y by sy.
    static ShapeDefs3 physicsData(double sx, double sy);

    // The fixtures of one piece, in list order; empty for an unknown key.
    std::vector<engine::FixtureDef> get(const std::string& key) const;

    std::map<std::string, std::vector<engine::FixtureDef>> data;
};

}  // namespace rk::match
