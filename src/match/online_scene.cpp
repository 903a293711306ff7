#include "match/online_scene.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/constants.hpp"
#include "game/context.hpp"
#include "match/match_scene.hpp"
#include "match/pause_parts.hpp"
#include "match/rules.hpp"
#include "records/tables.hpp"

namespace rk::match {

using engine::Obj;
using engine::TouchPhase;

namespace {
// The guest's table is the host's turned half a turn about the rink's centre, which
// the border pieces are laid out around (the top pieces stand below the top bar).
constexpr double kTurnX = 320, kTurnY = 530;
constexpr double kGlowStep = 0.03;
constexpr double kBorderGlowMs = 750;
constexpr std::int64_t kCatchUpFrames = 4;
constexpr int kLeaveCopies = 3;  // a leave or the end goes before the scene does: several, for loss
const engine::Color kFigure{120, 220, 255, 255};
const engine::Color kWarning{255, 80, 80, 255};
const engine::Color kWhite{255, 255, 255, 255};

struct BorderArt {
    const char* image;
    const char* glow;
    bool right, bottom;
    double glowX, glowY;
};
// In the match step's border order: leftBottom, rightBottom, rightTop, leftTop.
constexpr BorderArt kBorders[4] = {
    {"leftBottomborder.png", "Images/Glow/leftBottomGlow.png", false, true, 55, 370},
    {"rightBottomBorder.png", "Images/Glow/rightBottomGlow.png", true, true, 265, 370},
    {"rightTopBorder.png", "Images/Glow/rightTopGlow.png", true, false, 265, 150},
    {"leftTopborder.png", "Images/Glow/leftTopGlow.png", false, false, 55, 150},
};
}  // namespace

// ---- Load, create, enter, exit ----

void OnlineScene::load() {
    engine::Runtime& r = rt();
    W_ = r.contentWidth();
    H_ = r.contentHeight();
    sx_ = W_ / OnlineMatch::kW;
    sy_ = H_ / OnlineMatch::kH;
    r.hideStatusBar();
    collisionSound_ = r.audio().loadSound("Sounds/collision.wav");
    strikeSound_ = r.audio().loadSound("Sounds/Strike.mp3");
    ballAppearSound_ = r.audio().loadSound("Sounds/ballAppear.mp3");
    userDefaults_ = records::UserDefaults::load(game_.tables);
    vibration_ = records::Vibration::load(game_.tables);
}

void OnlineScene::create(const engine::Params&) {
    game_.turnOnShouldPauseGame();
    game_.ads.clearForMatch();
    rt().audio().stopAll();
    channel_ = makeChannel_ ? makeChannel_(game_) : nullptr;
    me_ = channel_ && channel_->role() == net::Role::Guest ? 2 : 1;
    other_ = 3 - me_;
    sim_ = std::make_unique<OnlineMatch>();
    session_ = std::make_unique<net::Session>(me_ == 1 ? net::Role::Host : net::Role::Guest, *sim_);
    buildRink();
    addMenu();
    draw();
}

void OnlineScene::enter() {
    if (!channel_) {
        rt().log("online: no online room to play in; back to the menu");
        onFrame("onlineLoop", [this] {
            offFrame("onlineLoop");
            rt().scenes().gotoScene("MainMenu", engine::noEffect(), engine::Params());
        });
        return;
    }
    lastHeardMs_ = rt().nowMs();
    own_.obj.setTouchListener([this](const engine::TouchEvent& e) { return onOwnMallet(e); });
    pauseButton_.setTouchListener([this](const engine::TouchEvent& e) { return onPauseButton(e); });
    // Shown while paused and while waiting for a lost connection.
    leaveButton_.setTouchListener([this](const engine::TouchEvent& e) { return onLeave(e); });
    onFrame("onlineLoop", [this] { loop(); });
    for (const char* key : game::kBackKeys)
        onKey(key, [this](const engine::KeyEvent&) {
            if (pause_ == Pause::None && !ended_) setPaused(Pause::Self, true);
        });
}

void OnlineScene::exit() {
    own_.obj.clearTouchListener();
    pauseButton_.clearTouchListener();
    resumeButton_.clearTouchListener();
    leaveButton_.clearTouchListener();
    offFrame("onlineLoop");
    for (const char* key : game::kBackKeys) offKey(key);
    if (holding_) rt().input().setFocus(Obj(), touchId_);
    holding_ = false;
}

void OnlineScene::destroy() {
    session_.reset();
    sim_.reset();
    channel_.reset();
}

// ---- The rink, as the local two-player match draws it ----

std::string OnlineScene::malletColour(int player) const { return userDefaults_.mallet(player).shown(player); }

double OnlineScene::screenX(double x) const { return (me_ == 1 ? x : kTurnX - x) * sx_; }
double OnlineScene::screenY(double y) const { return (me_ == 1 ? y : kTurnY - y) * sy_; }
double OnlineScene::tableX(double x) const { return me_ == 1 ? x / sx_ : kTurnX - x / sx_; }
double OnlineScene::tableY(double y) const { return me_ == 1 ? y / sy_ : kTurnY - y / sy_; }

void OnlineScene::buildRink() {
    engine::Display& d = rt().display();
    const Obj v = view();
    floor_ = d.newGroup(v);
    floor_.setName("rinkFloor");
    floor_.toBack();
    Obj table = d.newImage(floor_, "Images/table.png", W_, 400.0 / 480 * H_);
    table.setName("table");
    table.setPosition(W_ / 2, 260.0 / 480 * H_);
    // The own score nearer the own goal.
    const double T = 400.0 / 480 * H_;
    ownScoreText_ = d.newText(floor_, "0", 0, 0, "DS-Digital-Bold", 130, MatchScene::kScoreColor);
    ownScoreText_.setName("ownScoreText");
    otherScoreText_ = d.newText(floor_, "0", 0, 0, "DS-Digital-Bold", 130, MatchScene::kScoreColor);
    otherScoreText_.setName("otherScoreText");
    for (auto [text, y] : {std::pair{ownScoreText_, 328.0}, std::pair{otherScoreText_, 68.0}}) {
        text.setReferencePoint(engine::RefPoint::TopLeft);
        text.setPosition(125.0 / 320 * W_, y / 480 * T);
    }
    for (int i = 0; i < 2; ++i) {
        Obj c =
            d.newSprite(v, "Images/current_BetweenBorders.png", 42, 71, 6, {{"current_BetweenBorders", 1, 6, 300, 0}});
        c.setScale(sx_, sy_);
        c.setPosition((i == 0 ? 15.0 : 308.0) / 320 * W_, 260.0 / 480 * H_);
        c.play();
    }
    const std::string ownColour = malletColour(1);
    const std::string otherColour = malletColour(2);
    for (auto [piece, colour, name] :
         {std::tuple{&own_, ownColour, "ownMallet"}, std::tuple{&theirs_, otherColour, "otherMallet"}}) {
        piece->glow = d.newImage(v, "Images/" + colour + "MalletGlow.png", 125, 125);
        piece->glow.setName(std::string(name) + "Glow");
        piece->glow.setAlpha(0);
        piece->obj = d.newSprite(v, colour + "Mallet.png", rules::kMalletSize, rules::kMalletSize, 5,
                                 {{colour + "Mallet", 1, 5, 300, 0}});
        piece->obj.setName(name);
        piece->obj.play();
    }
    trail_.build(d, v);  // under the puck, as in the local match
    ball_ = d.newImage(v, "Images/ball.png", 145, 144);
    ball_.setName("ball");
    // The pieces stand where the match step's outlines are; the turned table has them in
    // the same places, so both screens draw the host's layout.
    for (int i = 0; i < 4; ++i) {
        const BorderArt& b = kBorders[i];
        borderGlows_[static_cast<std::size_t>(i)] = d.newImage(v, b.glow, 180, 320);
        Obj g = borderGlows_[static_cast<std::size_t>(i)];
        g.setScale(sx_, sy_);
        g.setPosition(b.glowX / 320 * W_, b.glowY / 480 * H_);
        g.setAlpha(0);
    }
    for (const BorderArt& b : kBorders) {
        Obj p = d.newImage(v, b.image, rules::kBorderW, rules::kBorderH);
        p.setScale(sx_, sy_);
        const double w = rules::kBorderW * sx_, h = rules::kBorderH * sy_;
        p.setPosition(b.right ? W_ - w / 2 : w / 2, b.bottom ? H_ - h / 2 : 50.0 / 480 * H_ + h / 2);
    }
    goalText_ = d.newImage(v, "Images/txtGoal.png", 230, 90);
    goalText_.setName("goalText");
    goalText_.setPosition(W_ / 2, H_ / 2);
    goalText_.setAlpha(0);
    topBar_ = d.newImage(v, "Images/bannerImage.png", W_, 50.0 / 480 * H_);
    topBar_.setReferencePoint(engine::RefPoint::TopLeft);
    topBar_.setPosition(0, 0);
    rt().display().preload("Images/goalAnimation.png", 320, 223, sx_, sy_);
    rt().display().preload("Images/goalAnimation2.png", 320, 223, sx_, sy_);
}

void OnlineScene::addMenu() {
    engine::Display& d = rt().display();
    const Obj v = view();
    const PauseParts parts = addPauseParts(d, v, W_, H_);
    pauseButton_ = parts.button;
    pauseOverlay_ = parts.overlay;
    auto button = [&](const char* path, const char* name, double x) {
        return addPauseMenuButton(d, v, path, name, x, H_);
    };
    // No Restart: it would need both players to agree; Leave ends the match instead.
    resumeButton_ = button("Images/btnResume.png", "resumeButton", W_ / 2 + 60);
    leaveButton_ = button("Images/btnLeave.png", "leaveButton", W_ / 2 - 60);
    // Under the pause button, clear of the banner over the top bar.
    rttText_ = d.newText(v, "", W_ - 46, H_ / 2 + 50, "default", 11, kFigure);
    rttText_.setName("connectionText");
    relayedText_ = d.newText(v, "Relayed", W_ - 46, H_ / 2 + 63, "default", 11, kFigure);
    relayedText_.setName("relayedText");
    relayedText_.setVisible(false);
    statusText_ = d.newText(v, "", W_ / 2, H_ / 2 - 50, "default", 24, kWhite);
    statusText_.setName("statusText");
    statusText_.setVisible(false);
}

bool OnlineScene::vibrationOn() const { return vibration_.on(); }

// ---- The finger ----

bool OnlineScene::onOwnMallet(const engine::TouchEvent& e) {
    if (e.phase == TouchPhase::Began) {
        rt().input().setFocus(own_.obj, e.id);
        holding_ = true;
        touchId_ = e.id;
        grabPending_ = true;
        grabX_ = tableX(e.x);
        grabY_ = tableY(e.y);
    } else if (!holding_ || e.id != touchId_) {
        return true;
    } else if (e.phase != TouchPhase::Moved) {
        rt().input().setFocus(Obj(), e.id);
        holding_ = false;
    }
    fingerX_ = tableX(e.x);
    fingerY_ = tableY(e.y);
    return true;
}

net::Input OnlineScene::ownInput() const {
    // Quarter units, well inside what the messages carry.
    auto q = [](double v) { return static_cast<std::int16_t>(std::lround(std::clamp(v, -500.0, 900.0) * 4)); };
    // A finger that came down and moved on within one frame takes the mallet where it came
    // down, not at the rim nearest to where it went (the mallet would trail it by that).
    if (holding_ && grabPending_) return {true, q(grabX_), q(grabY_)};
    return {holding_, q(fingerX_), q(fingerY_)};
}

// ---- Every frame ----

void OnlineScene::loop() {
    const double now = rt().nowMs();
    // Back from a suspension: the match goes on where it was (the other waited).
    if (game_.flags.gameResume) game_.changeResumeGameState();
    channel_->update(now);
    readChannel(now);
    readControls();
    if (ended_) return;
    if (channel_->peer() == net::PeerState::Left) return finish(me_, true);
    if (connectionLost(now)) {
        if (lostSinceMs_ < 0) lostSinceMs_ = channel_->connected() ? std::min(now, lastHeardMs_) : now;
        if (now - lostSinceMs_ >= kGraceMs) {
            // The player still there wins.
            if (channel_->connected()) {
                session_->sendControl(net::protocol::ControlType::Forfeit);
                for (auto& b : session_->outgoing(now)) channel_->sendBinary(b);
                return finish(me_, true);
            }
            return finish(other_, true);
        }
    } else {
        lostSinceMs_ = -1;
        if (pause_ == Pause::None && heard_) step(now);
    }
    for (auto& b : session_->outgoing(now)) channel_->sendBinary(b);
    readConfirmed();
    if (ended_) return;
    draw();
    showStatus(now);
}

void OnlineScene::readChannel(double now) {
    for (const std::string& m : channel_->takeBinary()) {
        session_->receive(std::span(reinterpret_cast<const std::uint8_t*>(m.data()), m.size()), now);
        lastHeardMs_ = now;
        heard_ = true;
    }
}

void OnlineScene::readControls() {
    using net::protocol::ControlType;
    for (ControlType c : session_->takeControls()) {
        if (ended_) return;
        if (c == ControlType::Pause) setPaused(Pause::Other, false);
        if (c == ControlType::Resume) setPaused(Pause::None, false);
        if (c == ControlType::Leave) finish(me_, true);
        if (c == ControlType::Forfeit) finish(other_, true);
    }
}

// Our link down, the other's lost (the server says so), or nothing heard from them for a
// second (their tab hidden or their app suspended).
bool OnlineScene::connectionLost(double now) const {
    return !channel_->connected() || channel_->peer() == net::PeerState::Lost || now - lastHeardMs_ > kSilentMs;
}

// Silent since the start, both of us connected: the other has not come in yet (said
// calmly, not as a lost connection; the grace runs the same).
bool OnlineScene::waitingForFriend() const {
    return !heard_ && channel_->connected() && channel_->peer() == net::PeerState::Present;
}

void OnlineScene::step(double now) {
    // What a late input or the host's state moves is drawn out over a few frames.
    const double px = sim_->puckX(), py = sim_->puckY();
    const double ox = sim_->malletX(other_), oy = sim_->malletY(other_);
    session_->settle();
    if (session_->rolledBack()) {
        puckErrX_ += px - sim_->puckX();
        puckErrY_ += py - sim_->puckY();
        otherErrX_ += ox - sim_->malletX(other_);
        otherErrY_ += oy - sim_->malletY(other_);
    }
    const int frames = session_->framesBehind() > kCatchUpFrames ? 2 : 1;
    for (int i = 0; i < frames; ++i) {
        const double px0 = sim_->puckX(), py0 = sim_->puckY();
        const double mx0[2] = {sim_->malletX(1), sim_->malletX(2)}, my0[2] = {sim_->malletY(1), sim_->malletY(2)};
        if (session_->advance(ownInput(), now)) grabPending_ = grabPending_ && !holding_;
        drawEffects();
        spinPuck(px0, py0, mx0, my0);
    }
}

void OnlineScene::readConfirmed() {
    if (!confirmed_.load(session_->confirmedState())) return;
    const int own = confirmed_.score(me_), other = confirmed_.score(other_);
    if (own != shownScore_[0] || other != shownScore_[1]) {
        shownScore_[0] = own;
        shownScore_[1] = other;
        ownScoreText_.setText(std::to_string(own));
        otherScoreText_.setText(std::to_string(other));
        if (confirmed_.phase() != OnlinePhase::Over) rt().audio().play(ballAppearSound_);
    }
    if (confirmed_.phase() == OnlinePhase::Goal) {
        const std::uint32_t goalFrame =
            confirmed_.frame() - static_cast<std::uint32_t>(OnlineMatch::kGoalFrames - confirmed_.phaseFrames());
        if (goalFrame != shownGoalFrame_) {
            shownGoalFrame_ = goalFrame;
            // Player 1 scores into the top goal (lastGoal 1).
            const bool mine = confirmed_.lastGoal() == me_;
            const std::string name = mine ? "goalAnimation" : "goalAnimation2";
            Obj a = rt().display().newSprite(view(), "Images/" + name + ".png", 320, 223, mine ? 11 : 10,
                                             {{name, 1, mine ? 11 : 10, 700, 1}});
            a.setName(name);
            a.setScale(sx_, sy_);
            a.setPosition(W_ / 2, mine ? H_ / 2 + 110.0 / 480 * H_ : H_ / 4 + 30.0 / 480 * H_);
            a.play();
            goalText_.setY((mine ? 310.0 : 200.0) / 480 * H_);
            tween(goalText_, {.alpha = 1.0}, rules::kGoalTextFadeMs,
                  [this] { tween(goalText_, {.alpha = 0.0}, rules::kGoalTextFadeMs); });
            if (vibrationOn()) rt().vibrate();
        }
    }
    if (confirmed_.phase() == OnlinePhase::Over) finish(confirmed_.winner(), false);
}

void OnlineScene::draw() {
    for (double* e : {&puckErrX_, &puckErrY_, &otherErrX_, &otherErrY_})
        *e = std::fabs(*e) < 0.05 ? 0 : *e * (e == &puckErrX_ || e == &puckErrY_ ? kPuckErrorKept : kMalletErrorKept);
    const bool visible = sim_->puckVisible();
    if (!visible) puckErrX_ = puckErrY_ = 0;
    ball_.setVisible(visible);
    ball_.setPosition(screenX(sim_->puckX() + puckErrX_), screenY(sim_->puckY() + puckErrY_));
    const double scale = sim_->phase() == OnlinePhase::Return
                             ? 1 + (rules::kPuckStartScale - 1) * sim_->phaseFrames() / OnlineMatch::kReturnFrames
                             : 1;
    ball_.setScale(scale, scale);
    ball_.setRotation(puckTurn_);
    // Held while no step ran (paused, waiting, or a lost link), as the local trail while paused.
    trail_.follow(ball_, sim_->frame() == trailFrame_, sim_->puckSpeed() * std::hypot(sx_, sy_) / std::sqrt(2.0));
    trailFrame_ = sim_->frame();
    own_.obj.setPosition(screenX(sim_->malletX(me_)), screenY(sim_->malletY(me_)));
    theirs_.obj.setPosition(screenX(sim_->malletX(other_) + otherErrX_), screenY(sim_->malletY(other_) + otherErrY_));
    for (Piece* p : {&own_, &theirs_}) {
        p->glow.setPosition(p->obj.x(), p->obj.y());
        p->glowAlpha = std::max(0.0, p->glowAlpha - kGlowStep);
        p->glow.setAlpha(p->glowAlpha);
    }
}

// The light and sound of the frame just run, as the local match's collisions make them.
void OnlineScene::drawEffects() {
    const OnlineEvents& ev = sim_->events();
    bool hit = false;
    for (int player = 1; player <= 2; ++player)
        if (ev.malletHit[player - 1]) {
            (player == me_ ? own_ : theirs_).glowAlpha = 1;
            hit = true;
        }
    if (hit) rt().audio().play(collisionSound_);
    if (ev.borderHit >= 0) {
        // The turned table has each piece where the host has the opposite one.
        const auto k = static_cast<std::size_t>(me_ == 1 ? ev.borderHit : (ev.borderHit + 2) % 4);
        borderGlows_[k].setAlpha(1);
        borderFades_[k].cancel();
        borderFades_[k] = tween(borderGlows_[k], {.alpha = 0.0}, kBorderGlowMs);
        rt().audio().play(strikeSound_);
    }
}

// As a disc with friction 1 meets a wall or a mallet: the friction of the hit brings the
// edge that touched toward the speed of what it touched (stopping there, a third of the
// way for a disc), at most as hard as the hit itself, and turns the puck by that.
void OnlineScene::spinPuck(double px, double py, const double (&mx)[2], const double (&my)[2]) {
    const OnlineEvents& ev = sim_->events();
    const double vx = sim_->puckX() - px, vy = sim_->puckY() - py;
    if (ev.puckBack || !sim_->puckVisible()) puckSpin_ = 0;  // put back at rest, as the local puck
    const int mallet = ev.malletHit[0] ? 0 : ev.malletHit[1] ? 1 : -1;
    if (mallet >= 0 || ev.borderHit >= 0) {
        // The touch's normal, toward what was touched: the hit pushed the puck the other way.
        const double dx = vx - puckVx_, dy = vy - puckVy_, hit = std::hypot(dx, dy);
        if (hit > 1e-3) {
            const double nx = -dx / hit, ny = -dy / hit;
            // What was touched moved as a mallet does, or not at all.
            const double sx = mallet >= 0 ? sim_->malletX(mallet + 1) - mx[mallet] : 0;
            const double sy = mallet >= 0 ? sim_->malletY(mallet + 1) - my[mallet] : 0;
            const double spin = puckSpin_ * std::numbers::pi / 180;  // radians a frame
            // The touching edge's speed across the normal, against what it touched.
            const double edge = (puckVx_ - sx) * -ny + (puckVy_ - sy) * nx + spin * rules::kPuckRadius;
            const double push = std::clamp(-edge / 3, -hit, hit);
            puckSpin_ += 2 * push / rules::kPuckRadius * 180 / std::numbers::pi;
        }
    }
    puckVx_ = vx;
    puckVy_ = vy;
    puckTurn_ = std::fmod(puckTurn_ + puckSpin_, 360);
}

void OnlineScene::showStatus(double now) {
    if (const auto rtt = session_->rttMs()) {
        const double ms = std::round(*rtt);
        rttText_.setText(std::to_string(static_cast<int>(ms)) + " ms");
        for (Obj t : {rttText_, relayedText_}) t.setColor(ms > kWarnRttMs ? kWarning : kFigure);
    }
    relayedText_.setVisible(!channel_->direct());
    std::string status;
    if (lostSinceMs_ >= 0 && waitingForFriend()) {
        status = "Waiting for your friend\u2026";
    } else if (lostSinceMs_ >= 0) {
        const int left = static_cast<int>(std::ceil((kGraceMs - (now - lostSinceMs_)) / 1000));
        status = "Reconnecting… " + std::to_string(std::max(0, left));
    } else if (pause_ == Pause::Self) {
        status = "Paused by you";
    } else if (pause_ == Pause::Other) {
        status = "Your friend paused";
    }
    const bool menu = pause_ != Pause::None && lostSinceMs_ < 0;
    const bool shade = !status.empty();
    if (status != statusText_.text()) {
        statusText_.setText(status);
        // The longest of them is wider than a narrow phone's table at this size.
        const double w = statusText_.width(), room = W_ - 24;
        const double k = w > room ? room / w : 1;
        statusText_.setScale(k, k);
    }
    statusText_.setVisible(shade);
    pauseOverlay_.setVisible(shade);
    // Waiting for a lost connection, only Leave.
    resumeButton_.setVisible(menu);
    leaveButton_.setVisible(shade);
    pauseButton_.setVisible(!shade);
    own_.obj.setVisible(true);
}

// ---- Pause, resume, leave ----

void OnlineScene::setPaused(Pause p, bool tell) {
    if (pause_ == p) return;
    if (tell)
        session_->sendControl(p == Pause::None ? net::protocol::ControlType::Resume
                                               : net::protocol::ControlType::Pause);
    pause_ = p;
    if (p != Pause::None) {
        resumeButton_.setTouchListener([this](const engine::TouchEvent& e) { return onResume(e); });
        own_.obj.pause();
        theirs_.obj.pause();
    } else {
        resumeButton_.clearTouchListener();
        own_.obj.play();
        theirs_.obj.play();
    }
    showStatus(rt().nowMs());
}

bool OnlineScene::onPauseButton(const engine::TouchEvent& e) {
    if (e.phase == TouchPhase::Began && pause_ == Pause::None && !ended_) setPaused(Pause::Self, true);
    return true;
}

bool OnlineScene::onResume(const engine::TouchEvent& e) {
    if (e.phase == TouchPhase::Began && lostSinceMs_ < 0) setPaused(Pause::None, true);
    return true;
}

bool OnlineScene::onLeave(const engine::TouchEvent& e) {
    if (e.phase != TouchPhase::Began || ended_) return true;
    session_->sendControl(net::protocol::ControlType::Leave);
    // The scene goes now: the leave is sent a few times at once instead of repeated.
    const double now = rt().nowMs();
    for (int i = 0; i < kLeaveCopies; ++i)
        for (auto& b : session_->outgoing(now + i * net::Session::kControlRepeatMs)) channel_->sendBinary(b);
    finish(other_, true);
    return true;
}

// Leaves for the game over screen, with the result seen from this player.
void OnlineScene::finish(int winner, bool forfeit) {
    if (ended_) return;
    ended_ = true;
    exit();
    // The host has just settled the end; the guest ends on the host's state saying so, and
    // this scene sends no more: it goes now, a few copies at once.
    if (!forfeit && me_ == 1) {
        const double now = rt().nowMs();
        for (int i = 0; i < kLeaveCopies; ++i)
            for (auto& b : session_->outgoing(now + (i + 1) * net::Session::kStateEveryMs)) channel_->sendBinary(b);
    }
    const engine::Params result = {{"whoWin", winner == me_ ? "1player" : "2player"},
                                   {"AISpeed", game::kTwoPlayerLevel},
                                   {"score", confirmed_.score(me_)},
                                   {"score2", confirmed_.score(other_)},
                                   {"online", 1},
                                   {"forfeit", forfeit ? 1 : 0}};
    rt().scenes().gotoScene("GameOverScene", engine::noEffect(), result);
}

engine::StateDump OnlineScene::dumpState() const {
    return {{"scene", sceneName()},
            {"role", me_ == 1 ? "host" : "guest"},
            {"frame", session_ ? session_->frame() : 0},
            {"confirmedFrame", session_ ? session_->confirmedFrame() : 0},
            {"ownScore", shownScore_[0]},
            {"otherScore", shownScore_[1]},
            {"status", statusText_.valid() && statusText_.isVisible() ? statusText_.text() : ""},
            {"connection", rttText_.valid() ? rttText_.text() + (relayedText_.isVisible() ? " Relayed" : "") : ""},
            {"paused", pause_ != Pause::None},
            {"ownMallet", {own_.obj.x(), own_.obj.y()}},
            {"otherMallet", {theirs_.obj.x(), theirs_.obj.y()}},
            {"puck", {ball_.x(), ball_.y()}}};
}

}  // namespace rk::match
