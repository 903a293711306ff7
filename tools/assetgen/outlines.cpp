/*
 * Holds the geometry of the four border pieces and derives drawing shapes from it. Each piece is a
 * table entry of three convex polygons: a side wall, an end bar and a small triangle joining them
 * at the corner. From such an entry the functions compute the rim of the joined shape, a centre
 * line with a rounded corner, and the piece's position within its glow image. They keep no state
 * between calls, and the table is built once, on first use.
 */
#include "outlines.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

namespace assetgen {

const std::vector<BorderPiece>& borderPieces() {
    static const std::vector<BorderPiece> pieces = {
        {"leftBottomborder",
         "current_LeftBottomBorder",
         "leftBottomGlow",
         false,
         true,
         {
             {{-38.5, -96.5}, {-38.5, 71.5}, {-52.5, 96.5}, {-52.5, -96.5}, {-45.5, -106.5}},
             {{27.5, 96.5}, {-52.5, 96.5}, {-27.5, 83.5}, {29.5, 83.5}, {36.5, 89.5}},
             {{-52.5, 96.5}, {-38.5, 71.5}, {-27.5, 83.5}},
         }},
        {"rightBottomBorder",
         "current_RightBottomBorder",
         "rightBottomGlow",
         false,
         false,
         {
             {{-26.5, 84.5}, {24.5, 84.5}, {53.5, 97.5}, {-25.5, 97.5}, {-35.5, 90.5}},
             {{53.5, -98.5}, {53.5, 97.5}, {36.5, 71.5}, {37.5, -97.5}, {43.5, -106.5}},
             {{36.5, 71.5}, {53.5, 97.5}, {24.5, 84.5}},
         }},
        {"rightTopBorder",
         "current_RightTopBorder",
         "rightTopGlow",
         true,
         false,
         {
             {{-24.5, -106.5}, {52.5, -106.5}, {23.5, -93.5}, {-22.5, -93.5}, {-33.5, -101.5}},
             {{37.5, 88.5}, {37.5, -82.5}, {52.5, -106.5}, {52.5, 86.5}, {44.5, 96.5}},
             {{52.5, -106.5}, {37.5, -82.5}, {23.5, -93.5}},
         }},
        {"leftTopborder",
         "current_LeftTopBorder",
         "leftTopGlow",
         true,
         true,
         {
             {{-52.5, 87.5}, {-53.5, -107.5}, {-38.5, -81.5}, {-38.5, 87.5}, {-45.5, 96.5}},
             {{29.5, -94.5}, {-22.5, -94.5}, {-53.5, -107.5}, {27.5, -107.5}, {38.5, -100.5}},
             {{-38.5, -81.5}, {-53.5, -107.5}, {-22.5, -94.5}},
         }},
    };
    return pieces;
}

namespace {

using Key = std::pair<long, long>;
Key keyOf(Point p) { return {std::lround(p.x * 100), std::lround(p.y * 100)}; }

struct Extent {
    // The bounds start inside out, so the first point sets all four. An empty polygon keeps them
    // that way and has negative width and height.
    double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
};
Extent extentOf(const Polyline& poly) {
    Extent e;
    for (Point p : poly) {
        e.x0 = std::min(e.x0, p.x);
        e.x1 = std::max(e.x1, p.x);
        e.y0 = std::min(e.y0, p.y);
        e.y1 = std::max(e.y1, p.y);
    }
    return e;
}

}  // namespace

// Finds the rim by cancelling shared edges, then walks the remaining ones end to start. All
// polygons of a piece must wind the same way, because a shared edge is recognised by its reversed
// twin. In the first piece, 13 edges include two such pairs, which leaves a rim of 9 points.
Polyline unionOutline(const BorderPiece& piece) {
    std::multimap<Key, std::pair<Point, Point>> edges;  // keyed by start point
    std::vector<std::pair<Point, Point>> all;
    for (const Polyline& poly : piece.polygons)
        for (size_t i = 0; i < poly.size(); ++i) all.push_back({poly[i], poly[(i + 1) % poly.size()]});
    for (const auto& e : all) {
        bool shared = std::any_of(all.begin(), all.end(), [&](const auto& o) {
            return keyOf(o.first) == keyOf(e.second) && keyOf(o.second) == keyOf(e.first);
        });
        if (!shared) edges.insert({keyOf(e.first), e});
    }
    if (edges.empty()) throw std::logic_error("border piece " + piece.file + " has no outline");
    Polyline loop;
    // The walk starts at the smallest key, that is the lowest x and then the lowest y, so the
    // result does not depend on the order of the polygons.
    Key start = edges.begin()->first, at = start;
    const size_t total = edges.size();
    for (size_t n = 0; n < total; ++n) {
        auto it = edges.find(at);
        // Running out of edges here means a gap, or a loop that closed while edges of another were
        // left over.
        if (it == edges.end()) throw std::logic_error("outline of " + piece.file + " is not one closed loop");
        loop.push_back(it->second.first);
        at = keyOf(it->second.second);
        edges.erase(it);
    }
    if (at != start || !edges.empty()) throw std::logic_error("outline of " + piece.file + " is not one closed loop");
    return loop;
}

// Builds the line as straight wall, curved corner, straight bar, 11 points in all. The piece needs
// at least one polygon, since the search results are dereferenced unchecked. For the first piece
// it runs from (-45.5, -100.5) to (31.5, 90).
Polyline tubeSpine(const BorderPiece& piece) {
    // The wall is the tallest polygon, the end bar the widest.
    auto tallest = std::max_element(piece.polygons.begin(), piece.polygons.end(), [](auto& a, auto& b) {
        Extent ea = extentOf(a), eb = extentOf(b);
        return ea.y1 - ea.y0 < eb.y1 - eb.y0;
    });
    auto widest = std::max_element(piece.polygons.begin(), piece.polygons.end(), [](auto& a, auto& b) {
        Extent ea = extentOf(a), eb = extentOf(b);
        return ea.x1 - ea.x0 < eb.x1 - eb.x0;
    });
    Extent wall = extentOf(*tallest), bar = extentOf(*widest);
    const double wallX = (wall.x0 + wall.x1) / 2, barY = (bar.y0 + bar.y1) / 2;
    // Both ends stop short of the polygon's extent, by 6 units on the wall and 5 on the bar. With
    // y down, a top piece has its far wall end at the largest y.
    const double farY = piece.top ? wall.y1 - 6 : wall.y0 + 6;
    const double postX = piece.left ? bar.x1 - 5 : bar.x0 + 5;
    const Point corner{wallX, barY};
    const double r = 14;
    const double dy = piece.top ? -1 : 1, dx = piece.left ? 1 : -1;
    Point a{wallX, barY - dy * r}, b{wallX + dx * r, barY};
    Polyline spine{{wallX, farY}, a};
    // A quadratic Bezier from a to b with the corner as control point. Only the inner steps are
    // computed here, as a and b are added separately. In the first piece the middle step gives
    // (-42, 86.5).
    for (int i = 1; i < 8; ++i) {
        double t = i / 8.0, u = 1 - t;
        spine.push_back(
            {u * u * a.x + 2 * u * t * corner.x + t * t * b.x, u * u * a.y + 2 * u * t * corner.y + t * t * b.y});
    }
    spine.push_back(b);
    spine.push_back({postX, barY});
    return spine;
}

Point pieceCentreInGlow(const BorderPiece& piece) {
    // Design positions on the 320 by 480 layout: pieces hug the screen edges
    // (the top ones start under the 50-unit bar); glows sit at fixed points.
    const double pieceX = piece.left ? kBorderW / 2 : 320 - kBorderW / 2;
    const double pieceY = piece.top ? 50 + kBorderH / 2 : 480 - kBorderH / 2;
    const double glowX = piece.left ? 55 : 265;
    const double glowY = piece.top ? 150 : 370;
    // The glow's own centre plus the distance between the two design centres. The left top piece
    // lies at (58.5, 160.5) and its glow at (55, 150), which gives (93.5, 170.5).
    return {kCornerGlowW / 2 + pieceX - glowX, kCornerGlowH / 2 + pieceY - glowY};
}

}  // namespace assetgen
