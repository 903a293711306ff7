// Mallets by touch, the clamps, the computer's mallet, collisions and light.
#include <algorithm>
#include <limits>

#include "match/match_scene.hpp"
#include "match/rules.hpp"

namespace rk::match {

using engine::Obj;
using engine::TouchPhase;

namespace {
using rules::kDragDampingRatio;
using rules::kDragForce;
using rules::kDragHertz;
constexpr double kRestingDamping = 200;  // a released mallet hardly gives way to the puck
constexpr double kGlowStep = 0.03;
constexpr double kBorderGlowMs = 750;
constexpr double kComputerHomeY = 100;
constexpr double kComputerReturnMs = 500;
using rules::kFrameSeconds;
constexpr double kSameHitMs = 100;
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
        if (!m.tempJoint.valid()) {
            m.tempJoint = rt().physics().newTouchJoint(m.obj, e.x, e.y);
            m.tempJoint.setStiffness(kDragHertz, kDragDampingRatio);
        }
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

// The box this frame's clamps hold the mallet's centre in; an open side is infinite.
MatchScene::Limits MatchScene::malletLimits(const Mallet& m) const {
    constexpr double open = std::numeric_limits<double>::infinity();
    const double h = m.obj.height() * m.obj.yScale();
    if (&m == &player1_) return {-open, open, centreLineY(), H_ - h / 2};
    if (mode_ == Mode::Two) return {-open, open, 100, centreLineY()};
    // The computer: near its goal, away from the corners too.
    const bool nearGoal = ball_.y() <= 120;
    return {nearGoal ? 105 : -open, nearGoal ? W_ - 105 : open, h / 4, H_ / 2};
}

// The joint pulls no further than the clamps let the mallet go. Pulled at a finger far
// past its line, the joint's force would carry the mallet tens of units over the line in
// every physics step, after the clamp has put it back, and it would be drawn and strike
// the puck in the other half.
double MatchScene::dragLimitY(const Mallet& m, double y) const {
    const Limits l = malletLimits(m);
    return std::clamp(y, l.top, std::max(l.top, l.bottom));
}

// Player 1's limit in both modes, player 2's in the two-player match: 260/480 H.
double MatchScene::centreLineY() const { return H_ / 2 + 20.0 / 480 * H_; }

void MatchScene::clampMallets() {
    for (Mallet* m : {&player1_, &player2_}) {
        const Limits l = malletLimits(*m);
        Obj o = m->obj;
        if (o.y() < l.top) o.setY(l.top);
        if (o.y() > l.bottom) o.setY(l.bottom);
        if (o.x() > l.right) o.setX(l.right);
        if (o.x() < l.left) o.setX(l.left);
    }
}

// Put back on its line with its velocity kept, a mallet pushed by the puck went on over
// the line in every physics step: drawn past it, it pressed on the puck, which froze. So
// the clamps also stop the motion across a line the mallet is on, and cut a motion
// toward one to reach it in the coming step, not pass it. Run after the computer has
// set its velocity for the step.
void MatchScene::holdMalletVelocities() {
    auto cut = [](double p, double v, double lo, double hi) {
        if (v > 0 && p + v * kFrameSeconds > hi) return std::max(0.0, (hi - p) / kFrameSeconds);
        if (v < 0 && p + v * kFrameSeconds < lo) return std::min(0.0, (lo - p) / kFrameSeconds);
        return v;
    };
    for (Mallet* m : {&player1_, &player2_}) {
        engine::Body b = m->obj.body();
        if (!b.isAwake()) continue;
        const Limits l = malletLimits(*m);
        const double vx = cut(m->obj.x(), b.vx(), l.left, l.right);
        const double vy = cut(m->obj.y(), b.vy(), l.top, l.bottom);
        if (vx != b.vx() || vy != b.vy()) b.setLinearVelocity(vx, vy);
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
    // Every effect here is the puck's; what it touched is named by the other object.
    const bool ballFirst = e.object1 == ball_;
    if (!ballFirst && !(e.object2 == ball_)) return;
    const std::string other = (ballFirst ? e.object2 : e.object1).name();
    // A contact pressed on from both sides (the puck wedged between the mallets) ends and
    // begins again in every physics step: a contact that comes back so soon is the hit
    // still going on, not a new one to light and sound.
    if (e.phase == engine::CollisionPhase::Ended) {
        contactEndedMs_[other] = rt().nowMs();
        return;
    }
    if (const auto it = contactEndedMs_.find(other);
        it != contactEndedMs_.end() && rt().nowMs() - it->second <= kSameHitMs)
        return;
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
