// Mallets by touch, the clamps, the computer's mallet, collisions and light.
#include <algorithm>

#include "match/match_scene.hpp"

namespace rk::match {

using engine::Obj;
using engine::TouchPhase;

namespace {
constexpr double kDragForce = 1000000;
constexpr double kRestingDamping = 200;  // a released mallet hardly gives way to the puck
constexpr double kGlowStep = 0.03;
constexpr double kBorderGlowMs = 750;
constexpr double kComputerHomeY = 100;
constexpr double kComputerReturnMs = 500;
}  // namespace

// ---- Touch ----

bool MatchScene::onMalletTouch(Mallet& m, const engine::TouchEvent& e) {
    const bool single = mode_ == Mode::Single;
    engine::Body body = m.obj.body();
    if (single) body.setLinearDamping(0);
    if (e.phase == TouchPhase::Began) {
        rt().input().setFocus(m.obj, e.id);
        m.isFocus = true;
        m.touchId = e.id;
        if (!m.tempJoint.valid()) m.tempJoint = rt().physics().newTouchJoint(m.obj, e.x, e.y);
        return true;
    }
    // Only the finger that took the mallet drives it; another finger sliding over it
    // (two players at once) must not.
    if (!m.isFocus || e.id != m.touchId) return true;
    if (single && isMatchOver_) {
        m.obj.clearTouchListener();
        rt().input().setFocus(Obj(), e.id);
        m.isFocus = false;
        return true;
    }
    if (e.phase == TouchPhase::Moved) {
        m.tempJoint.setMaxForce(kDragForce);
        body.setFixedRotation(true);
        m.tempJoint.setTarget(e.x, dragLimitY(m, e.y));
    } else {
        rt().input().setFocus(Obj(), e.id);
        m.isFocus = false;
        m.tempJoint.removeSelf();
        m.tempJoint = engine::Joint();
        body.setAwake(false);
        if (single) body.setLinearDamping(kRestingDamping);
    }
    return true;
}

void MatchScene::attachMalletTouch() {
    // Setting a listener replaces the one there: it runs exactly once.
    player1_.obj.setTouchListener([this](const engine::TouchEvent& e) { return onMalletTouch(player1_, e); });
    if (mode_ == Mode::Two)
        player2_.obj.setTouchListener([this](const engine::TouchEvent& e) { return onMalletTouch(player2_, e); });
}

void MatchScene::startDragging() {
    if (gameEnded_) return;
    if (mode_ == Mode::Single) isOpponentAllowed_ = true;
    attachMalletTouch();
    ball_.body().setSensor(false);
}

// ---- Clamps: each mallet stays in its half ----

// The joint pulls no further than the clamps let the mallet go. Pulled at a finger far
// past its line, the joint's force would carry the mallet tens of units over the line in
// every physics step, after the clamp has put it back, and it would be drawn and strike
// the puck in the other half.
double MatchScene::dragLimitY(const Mallet& m, double y) const {
    const double h = m.obj.height() * m.obj.yScale();
    const double line = centreLineY();
    if (&m == &player1_) return std::clamp(y, line, std::max(line, H_ - h / 2));
    return std::clamp(y, 100.0, std::max(100.0, line));
}

// Player 1's limit in both modes, player 2's in the two-player match: 260/480 H.
double MatchScene::centreLineY() const { return H_ / 2 + 20.0 / 480 * H_; }

void MatchScene::clampMallets() {
    const double h = player1_.obj.height() * player1_.obj.yScale();
    const double centreLine = centreLineY();
    Obj p1 = player1_.obj;
    if (p1.y() < centreLine) p1.setY(centreLine);
    if (p1.y() + h / 2 > H_) p1.setY(H_ - h / 2);
    Obj p2 = player2_.obj;
    if (mode_ == Mode::Single) {
        if (p2.y() > H_ / 2) p2.setY(H_ / 2);
        if (p2.y() - h / 4 < 0) p2.setY(h / 4);
        if (ball_.y() <= 120 && p2.x() >= W_ - 105) p2.setX(W_ - 105);
        if (ball_.y() <= 120 && p2.x() <= 105) p2.setX(105);
    } else {
        if (p2.y() > centreLine) p2.setY(centreLine);
        if (p2.y() < 100) p2.setY(100);
    }
}

// ---- The computer ----

void MatchScene::steerComputer() {
    Obj cm = player2_.obj;
    const Point c{cm.x(), cm.y()};
    const Point p{ball_.x(), ball_.y()};
    if (p.y < H_ / 2 && isOpponentAllowed_) {
        cm.body().setAwake(true);
        computerReturnTransition_.cancel();
        computerReturnArmed_ = true;
        const ComputerRink rink{W_, H_, ball_.width() * ball_.xScale()};
        const Point target = moveComputerMallet(rink, c, p);
        if (const auto v = steerComputerMallet(difficultyLevel_, c, p, target)) cm.body().setLinearVelocity(v->x, v->y);
    } else if (computerReturnArmed_) {
        computerReturnTransition_ =
            tween(cm, {.x = W_ / 2, .y = kComputerHomeY}, kComputerReturnMs, [this] { fixBall(); });
        computerReturnArmed_ = false;
    }
}

// Named for the ball, acts on the computer's mallet: it rests at home.
void MatchScene::fixBall() { player2_.obj.body().setAwake(false); }

// ---- Collisions and light ----

void MatchScene::onCollision(const engine::CollisionEvent& e) {
    if (e.phase != engine::CollisionPhase::Began) return;
    auto pair = [&e](const Obj& a, const Obj& b) {
        return (e.object1 == a && e.object2 == b) || (e.object1 == b && e.object2 == a);
    };
    bool malletHit = false;
    if (pair(player1_.obj, ball_)) {
        lightMallet(player1_, "glowYellowMallet");
        malletHit = true;
    } else if (pair(player2_.obj, ball_)) {
        lightMallet(player2_, "glowRedMallet");
        malletHit = true;
    }
    if (malletHit) rt().audio().play(collisionSound_);
    for (Border& b : borders_) {
        if (!pair(ball_, b.piece)) continue;
        b.glow.setAlpha(1);
        playBorderCurrent(b);
        b.fade.cancel();
        b.fade = tween(b.glow, {.alpha = 0.0}, kBorderGlowMs);
        rt().audio().play(strikeSound_);
        break;
    }
}

void MatchScene::lightMallet(Mallet& m, const std::string& fader) {
    m.glowAlpha = 1;
    offFrame(fader);
    if (fader == "glowYellowMallet")
        onFrame(fader, [this] { glowYellowMallet(); });
    else
        onFrame(fader, [this] { glowRedMallet(); });
}

void MatchScene::fadeMalletGlow(Mallet& m, const std::string& fader) {
    m.glow.setPosition(m.obj.x(), m.obj.y());
    m.glowAlpha -= kGlowStep;
    m.glow.setAlpha(std::max(0.0, m.glowAlpha));
    if (m.glowAlpha <= 0) offFrame(fader);
}

void MatchScene::glowYellowMallet() { fadeMalletGlow(player1_, "glowYellowMallet"); }
void MatchScene::glowRedMallet() { fadeMalletGlow(player2_, "glowRedMallet"); }

void MatchScene::playBorderCurrent(Border& b) {
    b.current.setSequence(b.sequence);
    b.current.play();
}

}  // namespace rk::match
