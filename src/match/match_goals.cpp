// Goals, the end of a match, pause and leaving.
#include <cmath>

#include "game/context.hpp"
#include "match/match_scene.hpp"
#include "match/rules.hpp"

namespace rk::match {

using engine::Obj;
using engine::TouchPhase;

namespace {
using rules::kGoalTextFadeMs;
using rules::kPuckReturnMs;
using rules::kPuckStartScale;
constexpr double kPressScale = 1.2;
constexpr double kPressMs = 100;
constexpr double kLeaveFadeMs = 500;

}  // namespace

// ---- Goals ----

bool MatchScene::detectGoal() {
    const double y = ball_.y();
    // The puck's centre must be more than 10 units past an edge: with H_ at 480, y = 490 is no
    // goal yet and 491 is side 2. Side 1 is the top edge and scores for player 1, side 2 the
    // bottom and scores for player 2.
    const int side = y > H_ + 10 ? 2 : y < -10 ? 1 : 0;
    if (side == 0) return false;
    // A sensor gets no collision response, so the hidden puck pushes nothing while the goal is
    // being shown.
    ball_.body().setSensor(true);
    if (mode_ == Mode::Single) isOpponentAllowed_ = false;
    playGoalAnimation(side);
    showGoal(side);
    ball_.setVisible(false);
    // Back in the half of the side that conceded.
    ball_.setPosition(W_ / 2, side == 2 ? H_ / 2 + 100.0 / 480 * H_ : H_ / 2 - 80.0 / 480 * H_);
    if (vibrationOn()) rt().vibrate();
    ball_.body().setAwake(false);
    return true;
}

void MatchScene::playGoalAnimation(int side) {
    const bool one = side == 1;
    const std::string name = one ? "goalAnimation" : "goalAnimation2";
    Obj a = sprite("Images/" + name + ".png", 320, 223, one ? 11 : 10, {name, 1, one ? 11 : 10, 700, 1});
    a.setName(name);
    a.setScale(sx_, sy_);
    // With H_ at 480, y is 350 for side 1 and 150 for side 2: the half opposite the goal that was
    // hit.
    a.setPosition(W_ / 2, one ? H_ / 2 + 110.0 / 480 * H_ : H_ / 4 + 30.0 / 480 * H_);
    a.play();
}

void MatchScene::showGoal(int side) {
    goalText_.setY((side == 2 ? 200.0 : 310.0) / 480 * H_);
    // The text fades in, then out, and only then does the score change, so the count lags
    // detectGoal by two fades. The puck's return hangs on the same chain: the point is always
    // added before the puck comes back.
    tween(goalText_, {.alpha = 1.0}, kGoalTextFadeMs, [this, side] {
        tween(goalText_, {.alpha = 0.0}, kGoalTextFadeMs, [this, side] {
            if (side == 1) {
                ++player1Score_;
                player1ScoreText_.setText(std::to_string(player1Score_));
                player1Goal();
            } else {
                ++player2Score_;
                player2ScoreText_.setText(std::to_string(player2Score_));
                player2Goal();
            }
        });
    });
}

// Both sides can return the puck alike, because detectGoal has already placed it in the right
// half.
void MatchScene::player1Goal() { returnPuck(); }
void MatchScene::player2Goal() { returnPuck(); }

void MatchScene::returnPuck() {
    rt().audio().play(ballAppearSound_);
    // Shrunk before it is shown, so it grows into view. startDragging waits until it has its full
    // size.
    ball_.setScale(kPuckStartScale, kPuckStartScale);
    ball_.setVisible(true);
    tween(ball_, {.xScale = 1.0, .yScale = 1.0}, kPuckReturnMs, [this] { startDragging(); });
}

// Player 1 is tested first and would be named if both had reached the winning score.
void MatchScene::endCheck() {
    if (player1Score_ >= kWinningScore)
        gameOver("1player");
    else if (player2Score_ >= kWinningScore)
        gameOver("2player");
}

void MatchScene::gameOver(const std::string& winner) {
    engine::Runtime& r = rt();
    gameEnded_ = true;
    if (mode_ == Mode::Two) {
        // The marker in place of a level tells later code that this was no solo match;
        // checkAchievements, for one, returns at once on it.
        const engine::Params result = {{"whoWin", winner}, {"AISpeed", game::kTwoPlayerLevel}};
        r.physics().stop();
        offFrame("gameLoop");
        r.scenes().gotoScene("GameOverScene", engine::noEffect(), result);
        return;
    }
    isMatchOver_ = true;
    engine::Params result = {
        {"whoWin", winner}, {"AISpeed", difficultyLevel_}, {"score", player1Score_}, {"score2", player2Score_}};
    r.physics().stop();
    // The table is saved whoever won; only a win of player 1 at one of the levels counts.
    wins_ = wins_.withWin(game_.tables, winner == "1player" ? records::difficultyAt(difficultyLevel_) : nullptr);
    // Put in after withWin, so the game over screen receives the table with this match already
    // counted.
    wins_.putInto(result, records::kMatchResultWins);
    offFrame("gameLoop");
    r.scenes().gotoScene("GameOverScene", engine::fade(kLeaveFadeMs), result);
}

// ---- Pause, resume, restart, home ----

bool MatchScene::pause(const engine::TouchEvent& e) {
    // A touch that arrives while the button is still animating is ignored, so the menu opens once
    // per press.
    if (e.phase != TouchPhase::Began || pausePress_.isActive()) return true;
    pausePress_ = tween(pauseButton_, {.xScale = kPressScale, .yScale = kPressScale}, kPressMs, [this] {
        // The same handle takes over the second half, so isActive() and cancel() cover the whole
        // press. The menu opens about 200 ms after the touch, 100 for each half.
        pausePress_ = tween(pauseButton_, {.xScale = 1.0, .yScale = 1.0}, kPressMs, [this] { showPauseMenu(); });
    });
    return true;
}

void MatchScene::showPauseMenu() {
    // Opened another way (Escape, a return from suspension) while the button was pressed:
    // the press must not open it a second time when it ends.
    pausePress_.cancel();
    // Cancelling leaves the button at whatever size it had reached, so the scale is put back by
    // hand.
    pauseButton_.setScale(1.0, 1.0);
    pauseButton_.setVisible(false);
    // Resume installs this listener again; the three menu listeners below are set on each opening
    // and cleared there.
    pauseButton_.clearTouchListener();
    pauseOverlay_.setVisible(true);
    resumeButton_.setVisible(true);
    resumeButton_.setTouchListener([this](const engine::TouchEvent& e) { return resume(e); });
    restartButton_.setVisible(true);
    restartButton_.setTouchListener([this](const engine::TouchEvent& e) { return restart(e); });
    homeButton_.setVisible(true);
    homeButton_.setTouchListener([this](const engine::TouchEvent& e) { return home(e); });
    player1_.obj.pause();
    player2_.obj.pause();
    // Paused rather than stopped, so that start() in resume can carry on with the same match.
    rt().physics().pause();
}

// Leaves the overlay alone: resume hides it itself, while restart and home keep it up as the match
// goes away.
void MatchScene::hideMenuButtons() {
    resumeButton_.setVisible(false);
    restartButton_.setVisible(false);
    homeButton_.setVisible(false);
}

// Undoes showPauseMenu step by step; anything added there needs its counterpart here.
bool MatchScene::resume(const engine::TouchEvent& e) {
    if (e.phase != TouchPhase::Began) return true;
    hideMenuButtons();
    player1_.obj.play();
    player2_.obj.play();
    rt().physics().start();
    pauseOverlay_.setVisible(false);
    resumeButton_.clearTouchListener();
    restartButton_.clearTouchListener();
    homeButton_.clearTouchListener();
    pauseButton_.setTouchListener([this](const engine::TouchEvent& ev) { return pause(ev); });
    pauseButton_.setVisible(true);
    return true;
}

bool MatchScene::restart(const engine::TouchEvent& e) {
    if (e.phase != TouchPhase::Began) return true;
    hideMenuButtons();
    offFrame("gameLoop");
    exit();
    rt().physics().stop();
    const bool single = mode_ == Mode::Single;
    // A scene cannot easily replace itself under its own name, so the relay does it. The level
    // decides which match it opens: the two-player marker brings back "2player", a solo level
    // "1player".
    leaveTo("dummyScene", single ? engine::fade(kLeaveFadeMs) : engine::noEffect(),
            {{"difficultyLevel", single ? difficultyLevel_ : game::kTwoPlayerLevel}});
    return true;
}

bool MatchScene::home(const engine::TouchEvent& e) {
    if (e.phase != TouchPhase::Began) return true;
    hideMenuButtons();
    rt().physics().stop();
    exit();
    offFrame("gameLoop");
    leaveTo("MainMenu", mode_ == Mode::Single ? engine::fade(kLeaveFadeMs) : engine::noEffect(), engine::Params());
    return true;
}

// Discards this match and changes scene. With a fade the change is asked first, so the
// match's picture fades out; without one the match goes first, because the next scene
// may already be entered (dummyScene reopens a match of this very name at once).
void MatchScene::leaveTo(const std::string& scene, engine::SceneChange change, const engine::Params& params) {
    engine::SceneManager& scenes = rt().scenes();
    // Copied before the removal. Nothing after removeScene here, nor in restart or home once this
    // returns, reads a member of the match; keep it that way.
    const std::string self = sceneName();
    if (change.effect == engine::Effect::Fade) {
        scenes.gotoScene(scene, change, params);
        scenes.removeScene(self);
    } else {
        scenes.removeScene(self);
        scenes.gotoScene(scene, change, params);
    }
}

}  // namespace rk::match
