#pragma once
// The numbers of the match's table and pieces that the local match (match_*.cpp) and
// the online match's step (online_match.cpp) share.
namespace rk::match::rules {

inline constexpr int kWinningScore = 7;
inline constexpr double kFrameSeconds = 1.0 / 60;  // one physics step

inline constexpr double kMalletSize = 75;  // the mallet's image; the clamps keep half of it on the table
inline constexpr double kMalletRadius = 35;
inline constexpr double kMalletDensity = 1.5;  // the players' mallets; the computer's keeps the default
inline constexpr double kPuckRadius = 16.5;
inline constexpr double kDragForce = 30e6;  // kilogram content units per second squared
// A stiff, critically damped pull: at 40 Hz a steady finger is 8 ms ahead of the mallet
// (half a frame of travel), and a finger that stops is met without overshoot.
inline constexpr double kDragHertz = 40;
inline constexpr double kDragDampingRatio = 1;

// The border art's design size.
inline constexpr double kBorderW = 117, kBorderH = 221;
// Goal posts reach this far past the content area's edge (beyond the goal line at 10)
// and are this wide in design units.
inline constexpr double kGoalPostReach = 60;
inline constexpr double kGoalPostWidth = 12;
inline constexpr double kGoalLine = 10;  // the puck is in a goal this far past the edge

// A goal: the goal text fades in and out, then the score counts and the puck comes back.
inline constexpr double kGoalTextFadeMs = 800;
inline constexpr double kPuckReturnMs = 200;
inline constexpr double kPuckStartScale = 5;

// The posts that carry each mouth's edges past the goal line: which border piece (in the
// order leftBottom, rightBottom, rightTop, leftTop), the end bar's outer corner on the
// mouth side in design units from the piece's centre, and the side.
struct GoalPost {
    int piece;
    const char* name;
    double cornerX, cornerY;
    bool left, top;
};
inline constexpr GoalPost kGoalPosts[] = {{3, "leftTopGoalPost", 27.5, -107.5, true, true},
                                          {2, "rightTopGoalPost", -24.5, -106.5, false, true},
                                          {0, "leftBottomGoalPost", 27.5, 96.5, true, false},
                                          {1, "rightBottomGoalPost", -25.5, 97.5, false, false}};

// A post's outline relative to its corner (cx, cy), on a table of height h.
struct PostBox {
    double x0, y0, x1, y1;
};
inline PostBox goalPostBox(const GoalPost& p, double cy, double h, double sx) {
    const double farY = p.top ? -kGoalPostReach : h + kGoalPostReach;
    const double x0 = p.left ? -kGoalPostWidth * sx : 0, x1 = p.left ? 0 : kGoalPostWidth * sx;
    const double y0 = p.top ? farY - cy : 0, y1 = p.top ? 0 : farY - cy;
    return {x0, y0, x1, y1};
}

}  // namespace rk::match::rules
