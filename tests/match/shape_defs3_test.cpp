// The rink's outline set.
#include "match/shape_defs3.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace rk::test {
namespace {

using match::ShapeDefs3;

// The four piece names as the class exports them, for the checks that have to hold on each piece.
// Other checks spell the names out, uneven capitals included.
const char* const kKeys[] = {ShapeDefs3::kLeftBottom, ShapeDefs3::kLeftTop, ShapeDefs3::kRightBottom,
                             ShapeDefs3::kRightTop};

TEST(ShapeDefs3, DesignAreaKeepsTheDesignValues) {
    const ShapeDefs3 set = ShapeDefs3::physicsData(1, 1);
    ASSERT_EQ(set.data.size(), 4u);
    const auto lb = set.get("leftBottomborder");
    ASSERT_EQ(lb.size(), 3u);
    // A shape is a flat list of x, y pairs, so these ten numbers are five vertices, the first at
    // (-38.5, -96.5). Exact equality works because scaling by 1 leaves a double unchanged.
    EXPECT_EQ(lb[0].shape, (std::vector<double>{-38.5, -96.5, -38.5, 71.5, -52.5, 96.5, -52.5, -96.5, -45.5, -106.5}));
    EXPECT_EQ(lb[2].shape, (std::vector<double>{-52.5, 96.5, -38.5, 71.5, -27.5, 83.5}));
    EXPECT_EQ(*lb[0].density, 1);
    EXPECT_EQ(*lb[0].friction, 1);
    EXPECT_EQ(*lb[0].bounce, 1);
    // The material differs by piece: 1, 1, 1 on the left bottom piece above, but 2, 0, 0 on the
    // other three.
    for (const char* key : {"leftTopborder", "rightBottomBorder", "rightTopBorder"}) {
        for (const auto& f : set.get(key)) {
            EXPECT_EQ(*f.density, 2) << key;
            EXPECT_EQ(*f.friction, 0) << key;
            EXPECT_EQ(*f.bounce, 0) << key;
        }
    }
    for (const char* key : kKeys) {
        for (const auto& f : set.get(key)) {
            EXPECT_EQ(f.filter.categoryBits, 1);
            EXPECT_EQ(f.filter.maskBits, 65535);
            EXPECT_EQ(f.filter.groupIndex, 0);
        }
    }
}

TEST(ShapeDefs3, TallAreaScalesOnlyTheHeights) {
    // 568 / 480 is about 1.18333, which takes the first wall height from -96.5 to about
    // -114.19167; the tolerance of 1e-4 below covers the rounded literal.
    const double sy = 568.0 / 480.0;
    const ShapeDefs3 design = ShapeDefs3::physicsData(1, 1);
    const ShapeDefs3 tall = ShapeDefs3::physicsData(1, sy);
    const auto tallPiece = tall.get("leftBottomborder");
    ASSERT_FALSE(tallPiece.empty());
    const auto wall = tallPiece[0].shape;
    ASSERT_GE(wall.size(), 2u);
    EXPECT_DOUBLE_EQ(wall[0], -38.5);
    EXPECT_NEAR(wall[1], -114.1916, 1e-4);
    for (const char* key : kKeys) {
        const auto a = design.get(key), b = tall.get(key);
        ASSERT_EQ(b.size(), a.size()) << key;
        for (size_t f = 0; f < a.size(); ++f) {
            ASSERT_EQ(b[f].shape.size(), a[f].shape.size()) << key;
            // Even indices hold x and odd ones y, so the height factor applies only where i % 2 is
            // 1.
            for (size_t i = 0; i < a[f].shape.size(); ++i)
                EXPECT_DOUBLE_EQ(b[f].shape[i], a[f].shape[i] * (i % 2 ? sy : 1.0)) << key;
        }
    }
    // Each call starts from the design values: nothing is scaled twice.
    const auto again = ShapeDefs3::physicsData(1, 1).get("leftBottomborder");
    // design was built before the tall set and again after it, so equal shapes show that the tall
    // call left the starting values alone.
    const auto first = design.get("leftBottomborder");
    ASSERT_FALSE(again.empty());
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(again[0].shape, first[0].shape);
    const auto widePiece = ShapeDefs3::physicsData(360.0 / 320, 1).get("rightTopBorder");
    ASSERT_FALSE(widePiece.empty());
    const auto wide = widePiece[0].shape;
    ASSERT_GE(wide.size(), 2u);
    // 360 / 320 is 1.125, so x goes from -24.5 to -27.5625 while y stays at -106.5.
    EXPECT_DOUBLE_EQ(wide[0], -24.5 * 360 / 320);
    EXPECT_DOUBLE_EQ(wide[1], -106.5);
}

TEST(ShapeDefs3, GetGivesTheFixturesInListOrder) {
    const ShapeDefs3 set = ShapeDefs3::physicsData(1, 1);
    const auto lt = set.get("leftTopborder");
    ASSERT_EQ(lt.size(), 3u);
    ASSERT_FALSE(lt[0].shape.empty());
    // The order is told by each fixture's first x or by its length; six numbers make a triangle.
    EXPECT_EQ(lt[0].shape.front(), -52.5);  // wall
    ASSERT_FALSE(lt[1].shape.empty());
    EXPECT_EQ(lt[1].shape.front(), 29.5);  // end bar
    EXPECT_EQ(lt[2].shape.size(), 6u);     // corner
    // A capital B in this key matches nothing and yields an empty list, not an error.
    EXPECT_TRUE(set.get("leftBottomBorder").empty()) << "keys are spelt exactly";
}

// Convex and clockwise on screen (y down), within the outline extents of each piece.
TEST(ShapeDefs3, PolygonsAreConvexClockwiseAndWithinTheirExtents) {
    struct Extent {
        const char* key;
        double x0, x1, y0, y1;
    };
    const Extent extents[] = {{"leftBottomborder", -52.5, 36.5, -106.5, 96.5},
                              {"leftTopborder", -53.5, 38.5, -107.5, 96.5},
                              {"rightBottomBorder", -35.5, 53.5, -106.5, 97.5},
                              {"rightTopBorder", -33.5, 52.5, -106.5, 96.5}};
    const ShapeDefs3 set = ShapeDefs3::physicsData(1, 1);
    for (const Extent& e : extents) {
        // The bounds start inside out so that the first vertex replaces all four. A piece with no
        // fixtures would keep them and fail the comparisons after the loop.
        double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
        for (const auto& f : set.get(e.key)) {
            const auto& s = f.shape;
            const size_t n = s.size() / 2;
            ASSERT_TRUE(n == 3 || n == 5) << e.key;
            for (size_t i = 0; i < n; ++i) {
                const size_t j = (i + 1) % n, k = (i + 2) % n;
                // Cross product of the edge into vertex j with the edge out of it. For (-52.5,
                // 96.5), (-38.5, 71.5), (-27.5, 83.5) the edges are (14, -25) and (11, 12), giving
                // 14 * 12 + 25 * 11 = 443. Collinear points give zero and fail too.
                const double cross = (s[2 * j] - s[2 * i]) * (s[2 * k + 1] - s[2 * j + 1]) -
                                     (s[2 * j + 1] - s[2 * i + 1]) * (s[2 * k] - s[2 * j]);
                EXPECT_GT(cross, 0) << e.key << " vertex " << j;  // y down: positive is clockwise on screen
                x0 = std::min(x0, s[2 * i]);
                x1 = std::max(x1, s[2 * i]);
                y0 = std::min(y0, s[2 * i + 1]);
                y1 = std::max(y1, s[2 * i + 1]);
            }
        }
        EXPECT_EQ(x0, e.x0) << e.key;
        EXPECT_EQ(x1, e.x1) << e.key;
        EXPECT_EQ(y0, e.y0) << e.key;
        EXPECT_EQ(y1, e.y1) << e.key;
    }
}

}  // namespace
}  // namespace rk::test
