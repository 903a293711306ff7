#pragma once
// The online match's step: the two-player match's rules as a pure function of the state
// and both players' inputs for one 1/60 s frame, bit-identical on every build. Both games
// run it; net::Session rolls it back and forth. The table is the 320 by 480 design
// rink whatever the screen: each game draws it scaled to its own.
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/sim_world.hpp"
#include "match/rules.hpp"
#include "net/session.hpp"

namespace rk::match {

enum class OnlinePhase : std::uint8_t {
    Play,    // the puck is in play
    Goal,    // a goal's text shows; the puck waits, hidden, in the conceding half
    Return,  // the score has counted; the puck grows back onto the table
    Over,    // a player reached the winning score
};

// What a frame did, for the light and sound of the screen that shows it.
struct OnlineEvents {
    bool malletHit[2] = {false, false};  // the puck met player 1's / player 2's mallet
    int borderHit = -1;                  // the border piece it met: leftBottom, rightBottom, rightTop, leftTop
    int goal = 0;                        // 1: into the top goal (player 1 scores), 2: the bottom one
    bool scored = false;                 // the score counted (the end of the goal's text)
    bool puckBack = false;               // the puck comes back onto the table
};

class OnlineMatch : public net::Simulation {
public:
    static constexpr double kW = 320, kH = 480;
    // The frames of a goal's text (in and out) and of the puck's return.
    static const int kGoalFrames;
    static const int kReturnFrames;

    // winningScore: the benchmark plays on past seven; a match is always to seven.
    explicit OnlineMatch(int winningScore = rules::kWinningScore);

    // One frame. Player 1 is the host (the bottom half of its table), player 2 the guest.
    void step(const net::Input& p1, const net::Input& p2) override;
    void save(std::vector<std::uint8_t>& out) const override;
    bool load(std::span<const std::uint8_t> bytes) override;
    std::uint32_t checksum() const override;

    const OnlineEvents& events() const { return events_; }
    std::uint32_t frame() const { return frame_; }
    int score(int player) const { return player == 1 ? score1_ : score2_; }
    OnlinePhase phase() const { return phase_; }
    int phaseFrames() const { return phaseFrames_; }  // frames left of a goal or a return
    int winner() const { return winner_; }            // 1 or 2 once over
    int lastGoal() const { return lastGoal_; }
    double puckX() const { return world_.x(puck_); }
    double puckY() const { return world_.y(puck_); }
    bool puckVisible() const { return phase_ != OnlinePhase::Goal; }
    double puckSpeed() const { return std::hypot(world_.vx(puck_), world_.vy(puck_)); }  // units a second
    double malletX(int player) const { return world_.x(player == 1 ? m1_ : m2_); }
    double malletY(int player) const { return world_.y(player == 1 ? m1_ : m2_); }
    // The limits of the mallet's centre along y, as the clamps hold it.
    double malletTop(int player) const;
    double malletBottom(int player) const;

    // Moves the puck by a hair: for the tests of a divergence healed.
    void nudgePuck(double dx);

private:
    engine::SimWorld world_;
    int puck_ = 0, m1_ = 0, m2_ = 0;
    std::array<int, 4> borders_{};
    std::uint32_t frame_ = 0;
    std::uint8_t score1_ = 0, score2_ = 0;
    OnlinePhase phase_ = OnlinePhase::Play;
    std::int16_t phaseFrames_ = 0;
    std::uint8_t lastGoal_ = 0, winner_ = 0;
    std::uint8_t touchBits_ = 0;  // what the puck touched after the last frame
    int winningScore_;
    OnlineEvents events_;

    bool detectGoal();
    void applyInput(int mallet, const net::Input& in);
    void clampMallets();
    void holdMalletVelocities();
    void advancePhase();
    std::uint8_t puckTouches() const;
};

}  // namespace rk::match
