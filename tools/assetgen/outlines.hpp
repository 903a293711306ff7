#pragma once
// The four rink border pieces as the physics sees them, so the drawn tubes,
// their currents and their corner glows sit exactly where the puck rebounds.
#include <string>
#include <vector>

#include "draw.hpp"

namespace assetgen {

struct BorderPiece {
    std::string file;         // image at the assets root, spelt as the outline key
    std::string currentFile;  // its current sheet at the assets root
    std::string glowFile;     // its corner glow under Images/Glow/
    bool top = false, left = false;
    // Convex polygons in design units relative to the image centre, y down.
    std::vector<Polyline> polygons;
};

inline constexpr double kBorderW = 117, kBorderH = 221;
inline constexpr double kCornerGlowW = 180, kCornerGlowH = 320;

const std::vector<BorderPiece>& borderPieces();

// The outline of the union of a piece's polygons: the polygons meet along whole
// shared edges, so dropping every edge that two polygons share leaves the rim.
Polyline unionOutline(const BorderPiece& piece);

// The centre line of the tube, from the far end of the side wall round the
// corner to the goal post, for the arcs that run along it.
Polyline tubeSpine(const BorderPiece& piece);

// Where the piece's centre falls inside its corner glow image. The glow and the
// piece are placed at fixed design points; this is their offset.
Point pieceCentreInGlow(const BorderPiece& piece);

}  // namespace assetgen
