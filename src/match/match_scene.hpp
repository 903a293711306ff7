#pragma once
#include <array>
#include <map>
#include <optional>
#include <string>

#include "engine/runtime.hpp"
#include "engine/state_dump.hpp"
#include "game/constants.hpp"
#include "match/computer.hpp"
#include "match/puck_trail.hpp"
#include "match/rules.hpp"
#include "match/shape_defs3.hpp"
#include "records/user_defaults.hpp"
#include "records/vibration.hpp"
#include "records/wins.hpp"

namespace rk::game {
struct GameContext;
}

namespace rk::match {

enum class Mode { Single, Two };  // "1player" against the computer, "2player" on one device

// A match: both modes are built and run the same way; where they differ the code
// asks mode_.
class MatchScene : public engine::Scene {
public:
    static constexpr int kWinningScore = rules::kWinningScore;
    // The score digits' dark red, drawn on the table under the play.
    static constexpr engine::Color kScoreColor{128, 0, 0, 255};

    // Only stores its arguments and builds nothing. The context is held by reference, so it must
    // outlive the scene.
    MatchScene(Mode mode, game::GameContext& game) : game_(game), mode_(mode) {}

    void load() override;
    void create(const engine::Params& params) override;
    void enter() override;
    void exit() override;
    void destroy() override {}

    Mode mode() const { return mode_; }
    int player1Score() const { return player1Score_; }
    int player2Score() const { return player2Score_; }
    double difficultyLevel() const { return difficultyLevel_; }
    bool isMatchOver() const { return isMatchOver_; }
    bool isOpponentAllowed() const { return isOpponentAllowed_; }
    bool isTallIphone() const { return isTallIphone_; }
    // The match's state for the state dump.
    engine::StateDump dumpState() const;

private:
    game::GameContext& game_;
    // Both sides use this type, so a method that takes a Mallet& works for either player, or for
    // the computer's mallet.
    struct Mallet {
        engine::Obj obj, glow;
        engine::Joint tempJoint;
        bool isFocus = false;
        // Read it together with isFocus: it starts at 0, which alone does not tell whether a touch
        // is held.
        int touchId = 0;       // the touch that holds the focus
        double glowAlpha = 0;  // player1GlowAlpha / player2GlowAlpha
    };
    // Keeps the names a border piece is built from beside its display objects and its fade, so
    // that one method can serve all four pieces through a Border&.
    struct Border {
        std::string name, image, key, glowImage, currentSheet, sequence;
        engine::Obj piece, glow, current;
        engine::Tween fade;
    };

    Mode mode_;
    double W_ = 320, H_ = 480, sx_ = 1, sy_ = 1;
    ShapeDefs3 shapes_;
    engine::SoundId collisionSound_ = 0, strikeSound_ = 0, ballAppearSound_ = 0;
    records::UserDefaults userDefaults_;
    records::Vibration vibration_;
    records::Wins wins_;  // solo: as read when the match began, then as saved at its end

    int player1Score_ = 0, player2Score_ = 0;
    double difficultyLevel_ = game::kTwoPlayerLevel;
    bool isTallIphone_ = false;
    bool isMatchOver_ = false;
    bool isOpponentAllowed_ = true;
    bool computerReturnArmed_ = true;
    engine::Tween computerReturnTransition_;
    engine::Tween pausePress_;  // the pause button's press, until it opens the menu
    bool gameEnded_ = false;    // gameOver has run, in either mode

    engine::Obj floor_, table_, player1ScoreText_, player2ScoreText_, ball_;
    engine::Obj pauseButton_, pauseOverlay_, resumeButton_, restartButton_, homeButton_;
    engine::Obj goalText_, topBar_;
    Mallet player1_, player2_;
    PuckTrail trail_;
    // In the order the collision handler tests them.
    std::array<Border, 4> borders_;
    // When the puck's contact with each object (by name) last ended.
    std::map<std::string, double> contactEndedMs_;

    // Set-up (match_scene.cpp).
    void readTables();
    void buildRink();
    std::string malletColour(int player) const;
    void addTable();
    void addScoreTexts();
    void addCentreCurrents();
    void addMallets(const std::string& c1, const std::string& c2);
    void addPuck();
    void addPauseMenu();
    void describeBorders();
    void addBorders();
    void addGoalText();
    void addBorderCurrents();
    void addTopBar();
    void addBorderPiece(Border& b, bool right, bool bottom);
    void addGoalPosts();
    void addMallet(Mallet& m, const std::string& colour, const std::string& name, double x, double y, bool computer);
    void placeScoreTexts();
    engine::Obj sprite(const std::string& sheet, double fw, double fh, int frames, engine::SequenceDef seq);
    bool vibrationOn() const;
    void gameLoop();

    // Mallets by touch, the clamps and the computer (match_play.cpp).
    bool onMalletTouch(Mallet& m, const engine::TouchEvent& e);
    void attachMalletTouch();
    void startDragging();
    // With y growing downwards, top is the smaller number and bottom the larger.
    struct Limits {
        double left, right, top, bottom;
    };
    Limits malletLimits(const Mallet& m) const;
    void clampMallets();
    void holdMalletVelocities();
    // Const, so it moves nothing itself: the caller has to apply the y it returns.
    double dragLimitY(const Mallet& m, double y) const;
    double centreLineY() const;
    void steerComputer();
    void fixBall();

    // Collisions and light (match_play.cpp).
    void onCollision(const engine::CollisionEvent& e);
    void lightMallet(Mallet& m, const std::string& fader);
    void fadeMalletGlow(Mallet& m, const std::string& fader);
    void glowYellowMallet();
    void glowRedMallet();
    void playBorderCurrent(Border& b);

    // Goals and the end (match_goals.cpp).
    bool detectGoal();
    void playGoalAnimation(int side);
    void showGoal(int side);
    void player1Goal();
    void player2Goal();
    void returnPuck();
    void endCheck();
    void gameOver(const std::string& winner);

    // Pause and leaving (match_goals.cpp).
    bool pause(const engine::TouchEvent& e);
    void showPauseMenu();
    void hideMenuButtons();
    bool resume(const engine::TouchEvent& e);
    bool restart(const engine::TouchEvent& e);
    bool home(const engine::TouchEvent& e);
    void leaveTo(const std::string& scene, engine::SceneChange change, const engine::Params& params);
};

}  // namespace rk::match
