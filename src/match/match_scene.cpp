#include "match/match_scene.hpp"

#include <cmath>

#include "game/context.hpp"
#include "match/pause_parts.hpp"
#include "match/rules.hpp"
#include "records/tables.hpp"

namespace rk::match {

using engine::Obj;

namespace {

using rules::kBorderH;
using rules::kBorderW;
using rules::kMalletRadius;
using rules::kMalletSize;
using rules::kPuckRadius;
using rules::kPuckStartScale;

}  // namespace

// ---- Load, create, enter, exit ----

void MatchScene::load() {
    engine::Runtime& r = rt();
    if (mode_ == Mode::Two) r.input().setMultitouch(true);
    r.physics().start();
    r.physics().setGravity(0, 0);
    W_ = r.contentWidth();
    H_ = r.contentHeight();
    sx_ = W_ / 320.0;
    sy_ = H_ / 480.0;
    shapes_ = ShapeDefs3::physicsData(sx_, sy_);
    r.hideStatusBar();
    collisionSound_ = r.audio().loadSound("Sounds/collision.wav");
    strikeSound_ = r.audio().loadSound("Sounds/Strike.mp3");
    ballAppearSound_ = r.audio().loadSound("Sounds/ballAppear.mp3");
    readTables();
}

void MatchScene::readTables() {
    userDefaults_ = records::UserDefaults::load(game_.tables);
    vibration_ = records::Vibration::load(game_.tables);
}

void MatchScene::create(const engine::Params& params) {
    engine::Runtime& r = rt();
    if (mode_ == Mode::Two) game_.turnOnShouldPauseGame();
    game_.ads.clearForMatch();
    r.audio().stopAll();
    if (mode_ == Mode::Single) wins_ = records::Wins::load(game_.tables, records::Wins::FreshStart::WinsOnly);
    // The default colours, without the picker's positions, where no colour is stored yet.
    if (!userDefaults_.mallet(1).stored) {
        for (int player : {1, 2}) {
            records::UserDefaults::Mallet& m = userDefaults_.mallet(player);
            m.colour = records::kDefaultMalletColours[player - 1];
            m.stored = true;
        }
        userDefaults_.save(game_.tables, 0);
    }
    player1Score_ = 0;
    player2Score_ = 0;
    if (mode_ == Mode::Single) {
        if (const auto level = params.number("difficultyLevel")) {
            difficultyLevel_ = *level;
        } else {
            difficultyLevel_ = 0.1;
            r.log("1player: no difficultyLevel given; playing at Medium (0.1)");
        }
    }
    isTallIphone_ = r.device().model == "iPhone" && r.device().pixelHeight > 960;
    buildRink();
}

void MatchScene::enter() {
    tween(ball_, {.xScale = 1.0, .yScale = 1.0}, 200);
    pauseButton_.setTouchListener([this](const engine::TouchEvent& e) { return pause(e); });
    onFrame("gameLoop", [this] { gameLoop(); });
    // A puck's push within the physics step can still carry a mallet over its line:
    // put back before it is drawn.
    onFrame(
        "clampAfterStep", [this] { clampMallets(); }, engine::FramePhase::AfterPhysics);
    onFrame(
        "puckTrail",
        [this] {
            const engine::Body body = ball_.body();
            trail_.follow(ball_, rt().physics().isPaused(), std::hypot(body.vx(), body.vy()));
        },
        engine::FramePhase::AfterPhysics);
    Scene::onCollision("onCollision", [this](const engine::CollisionEvent& e) { onCollision(e); });
    attachMalletTouch();
    // Escape on a desktop, the back key on Android: the pause menu, as the pause button.
    for (const char* key : game::kBackKeys)
        onKey(key, [this](const engine::KeyEvent&) {
            if (pauseButton_.isVisible() && !gameEnded_) showPauseMenu();
        });
}

void MatchScene::exit() {
    if (mode_ == Mode::Two) rt().input().setMultitouch(false);
    player1_.obj.clearTouchListener();
    player2_.obj.clearTouchListener();
    pauseButton_.clearTouchListener();
    // The menu buttons too: a left match must not restart or resume from its picture.
    resumeButton_.clearTouchListener();
    restartButton_.clearTouchListener();
    homeButton_.clearTouchListener();
    offFrame("gameLoop");
    offFrame("clampAfterStep");
    offFrame("puckTrail");
    for (const char* key : game::kBackKeys) offKey(key);
    offCollision("onCollision");
}

// ---- The rink ----

Obj MatchScene::sprite(const std::string& sheet, double fw, double fh, int frames, engine::SequenceDef seq) {
    return rt().display().newSprite(view(), sheet, fw, fh, frames, {std::move(seq)});
}

// Back to front: each step draws over the ones before it.
void MatchScene::buildRink() {
    const std::string c1 = malletColour(1);
    const std::string c2 = malletColour(2);
    addTable();
    addScoreTexts();
    addCentreCurrents();
    addMallets(c1, c2);
    trail_.build(rt().display(), view());  // under the puck
    addPuck();
    addPauseMenu();
    describeBorders();
    addBorders();
    addGoalText();
    addBorderCurrents();
    addTopBar();
    addGoalPosts();
    // A goal's animation is ready before the first goal, at the size it is drawn, so that
    // goal does not stall.
    rt().display().preload("Images/goalAnimation.png", 320, 223, sx_, sy_);
    rt().display().preload("Images/goalAnimation2.png", 320, 223, sx_, sy_);
}

// The saved colour of a mallet, or the player's default when the table names none of
// the four.
std::string MatchScene::malletColour(int player) const {
    const records::UserDefaults::Mallet& m = userDefaults_.mallet(player);
    const std::string shown = m.shown(player);
    if (m.stored && !m.knownColour())
        rt().log(std::string("match: ") + records::kUserDefaultsFile + " has no colour named " + m.storedText +
                 " for player" + std::to_string(player) + "Mallet; using " + shown);
    return shown;
}

void MatchScene::addTable() {
    engine::Display& d = rt().display();
    const Obj v = view();
    const bool single = mode_ == Mode::Single;
    // The table with the score texts on it: they change only at a goal, so the renderer
    // keeps them as one picture.
    floor_ = d.newGroup(v);
    floor_.setName("rinkFloor");
    floor_.setStaticLayer(true);
    floor_.toBack();
    table_ = d.newImage(floor_, "Images/table.png", W_, 400.0 / 480 * H_);
    table_.setName("table");
    table_.setPosition(W_ / 2, (single ? 261.0 : 260.0) / 480 * H_);
}

void MatchScene::addScoreTexts() {
    engine::Display& d = rt().display();
    player1ScoreText_ = d.newText(floor_, "0", 0, 0, "DS-Digital-Bold", 130, kScoreColor);
    player1ScoreText_.setName("player1ScoreText");
    player2ScoreText_ = d.newText(floor_, "0", 0, 0, "DS-Digital-Bold", 130, kScoreColor);
    player2ScoreText_.setName("player2ScoreText");
    placeScoreTexts();
}

// The currents along the centre line.
void MatchScene::addCentreCurrents() {
    const double centreX[2] = {15.0 / 320 * W_, 308.0 / 320 * W_};
    for (int i = 0; i < 2; ++i) {
        Obj c = sprite("Images/current_BetweenBorders.png", 42, 71, 6, {"current_BetweenBorders", 1, 6, 300, 0});
        c.setName(i == 0 ? "leftCentreCurrent" : "rightCentreCurrent");
        c.setScale(sx_, sy_);
        c.setPosition(centreX[i], 260.0 / 480 * H_);
        c.play();
    }
}

// Each glow lies under its mallet.
void MatchScene::addMallets(const std::string& c1, const std::string& c2) {
    engine::Display& d = rt().display();
    const Obj v = view();
    const bool single = mode_ == Mode::Single;
    const double p1y = single ? H_ - 50 : H_ - 100;
    const double p2y = single ? 100 : 150;
    player1_.glow = d.newImage(v, "Images/" + c1 + "MalletGlow.png", 125, 125);
    player1_.glow.setName("player1Glow");
    player1_.glow.setPosition(W_ / 2, p1y);
    player1_.glow.setAlpha(0);
    addMallet(player1_, c1, "Player1Mallet", W_ / 2, p1y, false);
    player2_.glow = d.newImage(v, "Images/" + c2 + "MalletGlow.png", 125, 125);
    player2_.glow.setName("player2Glow");
    player2_.glow.setPosition(W_ / 2, p2y);
    player2_.glow.setAlpha(0);
    addMallet(player2_, c2, "Player2Mallet", W_ / 2, p2y, single);
}

// A bullet, so no mallet speed carries it through a wall or a mallet.
void MatchScene::addPuck() {
    engine::Display& d = rt().display();
    const Obj v = view();
    ball_ = d.newImage(v, "Images/ball.png", 145, 144);
    ball_.setName("ball");
    ball_.setPosition(W_ / 2, H_ / 2 + 20);
    ball_.setScale(kPuckStartScale, kPuckStartScale);
    engine::FixtureDef f;
    f.density = 0;  // the physics layer gives it the unit mass
    f.friction = 1;
    f.bounce = 1;
    f.radius = kPuckRadius;
    rt().physics().addBody(ball_, {.type = engine::BodyType::Dynamic, .fixtures = {f}, .bullet = true});
}

// The pause button and the menu it opens, hidden until then.
void MatchScene::addPauseMenu() {
    engine::Display& d = rt().display();
    const Obj v = view();
    const PauseParts parts = addPauseParts(d, v, W_, H_);
    pauseButton_ = parts.button;
    pauseOverlay_ = parts.overlay;
    auto menuButton = [&](const char* path, const char* name, double x) {
        return addPauseMenuButton(d, v, path, name, x, H_);
    };
    resumeButton_ = menuButton("Images/btnResume.png", "resumeButton", W_ / 2 + 100);
    restartButton_ = menuButton("Images/btnRestart.png", "restartButton", W_ / 2);
    homeButton_ = menuButton("Images/btnHome.png", "homeButton", W_ / 2 - 100);
}

// The border pieces, in the order the collision handler tests them.
void MatchScene::describeBorders() {
    borders_[0] = {"leftBottomBorder",
                   "leftBottomborder.png",
                   ShapeDefs3::kLeftBottom,
                   "Images/Glow/leftBottomGlow.png",
                   "current_LeftBottomBorder.png",
                   "current_LeftBottom"};
    borders_[1] = {"rightBottomBorder",
                   "rightBottomBorder.png",
                   ShapeDefs3::kRightBottom,
                   "Images/Glow/rightBottomGlow.png",
                   "current_RightBottomBorder.png",
                   "current_RightBottom"};
    borders_[2] = {"rightTopBorder",
                   "rightTopBorder.png",
                   ShapeDefs3::kRightTop,
                   "Images/Glow/rightTopGlow.png",
                   "current_RightTopBorder.png",
                   "current_RightTop"};
    borders_[3] = {"leftTopBorder",
                   "leftTopborder.png",
                   ShapeDefs3::kLeftTop,
                   "Images/Glow/leftTopGlow.png",
                   "current_LeftTopBorder.png",
                   "current_LeftTop"};
}

// The corner glows, then the pieces with their bodies over them.
void MatchScene::addBorders() {
    engine::Display& d = rt().display();
    const Obj v = view();
    Border& leftBottom = borders_[0];
    Border& rightBottom = borders_[1];
    Border& rightTop = borders_[2];
    Border& leftTop = borders_[3];
    auto glow = [&](Border& b, double x, double y) {
        b.glow = d.newImage(v, b.glowImage, 180, 320);
        b.glow.setName(b.name + "Glow");
        b.glow.setScale(sx_, sy_);
        b.glow.setPosition(x / 320 * W_, y / 480 * H_);
        b.glow.setAlpha(0);
    };
    glow(leftBottom, 55, 370);
    glow(rightBottom, 265, 370);
    glow(rightTop, 265, 150);
    glow(leftTop, 55, 150);

    addBorderPiece(rightBottom, true, true);
    addBorderPiece(leftBottom, false, true);
    addBorderPiece(leftTop, false, false);
    addBorderPiece(rightTop, true, false);
}

void MatchScene::addGoalText() {
    engine::Display& d = rt().display();
    const Obj v = view();
    goalText_ = d.newImage(v, "Images/txtGoal.png", 230, 90);
    goalText_.setName("goalText");
    goalText_.setPosition(W_ / 2, H_ / 2);
    goalText_.setAlpha(0);
}

// The pieces' currents, each over its piece; not started.
void MatchScene::addBorderCurrents() {
    Border& leftBottom = borders_[0];
    Border& rightBottom = borders_[1];
    Border& rightTop = borders_[2];
    Border& leftTop = borders_[3];
    for (Border* b : {&rightBottom, &leftBottom, &rightTop, &leftTop}) {
        b->current = sprite(b->currentSheet, 117, 221, 8, {b->sequence, 1, 8, 300, 1});
        b->current.setName(b->name + "Current");
        b->current.setScale(sx_, sy_);
        b->current.setPosition(b->piece.x(), b->piece.y());
    }
}

void MatchScene::addTopBar() {
    engine::Display& d = rt().display();
    const Obj v = view();
    topBar_ = d.newImage(v, "Images/bannerImage.png", W_, 50.0 / 480 * H_);
    topBar_.setName("topBar");
    topBar_.setReferencePoint(engine::RefPoint::TopLeft);
    topBar_.setPosition(0, 0);
}

// Nothing of the outline set stands beyond the end bars, so a puck that went through a
// mouth at a slant could leave the table sideways behind a bar (under the top bar
// image, or below the bottom bars) and never reach a goal line. Invisible posts carry
// each mouth's edges on past the goal line: the puck can only go on out or come back.
void MatchScene::addGoalPosts() {
    for (const rules::GoalPost& p : rules::kGoalPosts) {
        const Border& piece = borders_[p.piece];
        const double cx = piece.piece.x() + p.cornerX * sx_, cy = piece.piece.y() + p.cornerY * sy_;
        const auto [x0, y0, x1, y1] = rules::goalPostBox(p, cy, H_, sx_);
        Obj o = rt().display().newRect(view(), cx, cy, 0, 0, engine::Color{0, 0, 0, 0});
        o.setName(p.name);
        o.setVisible(false);
        engine::FixtureDef f;
        f.friction = 0;  // the post must not brake the puck on its way out
        f.bounce = 0;
        f.shape = {x0, y0, x1, y0, x1, y1, x0, y1};
        rt().physics().addBody(o, {.type = engine::BodyType::Static, .fixtures = {f}});
    }
}

void MatchScene::addMallet(Mallet& m, const std::string& colour, const std::string& name, double x, double y,
                           bool computer) {
    m.obj = sprite(colour + "Mallet.png", kMalletSize, kMalletSize, 5, {colour + "Mallet", 1, 5, 300, 0});
    m.obj.setName(name);
    m.obj.setPosition(x, y);
    m.obj.play();
    engine::FixtureDef f;
    if (!computer) f.density = rules::kMalletDensity;  // the computer's mallet keeps the physics default
    f.friction = 1;
    f.bounce = 0;
    f.radius = kMalletRadius;
    rt().physics().addBody(m.obj, {.type = engine::BodyType::Dynamic, .fixtures = {f}});
    m.obj.body().setLinearDamping(0);
}

void MatchScene::addBorderPiece(Border& b, bool right, bool bottom) {
    engine::Display& d = rt().display();
    b.piece = d.newImage(view(), b.image);
    if (b.piece.width() <= 0 || b.piece.height() <= 0) {
        b.piece.removeSelf();
        b.piece = d.newImage(view(), b.image, kBorderW, kBorderH);
    }
    b.piece.setName(b.name);
    b.piece.setScale(sx_, sy_);
    const double w = b.piece.width() * sx_, h = b.piece.height() * sy_;
    const double x = right ? W_ - w / 2 : w / 2;
    const double y = bottom ? H_ - h / 2 : 50.0 / 480 * H_ + h / 2;
    b.piece.setPosition(x, y);
    rt().physics().addBody(b.piece, {.type = engine::BodyType::Static, .fixtures = shapes_.get(b.key)});
}

void MatchScene::placeScoreTexts() {
    const double T = 400.0 / 480 * H_;
    struct Place {
        double x, y1, y2;
    };
    Place p;
    if (mode_ == Mode::Single)
        p = isTallIphone_ ? Place{130, 370, 115} : Place{125, 360, 100};
    else
        p = isTallIphone_ ? Place{130, 365, 105} : Place{125, 328, 68};
    for (auto [text, y] : {std::pair{player1ScoreText_, p.y1}, std::pair{player2ScoreText_, p.y2}}) {
        text.setReferencePoint(engine::RefPoint::TopLeft);
        text.setPosition(p.x / 320 * W_, y / 480 * T);
    }
}

bool MatchScene::vibrationOn() const { return vibration_.on(); }

// ---- Every frame ----

void MatchScene::gameLoop() {
    // The app was suspended while pause-on-suspend was on: show the menu.
    if (game_.flags.gameResume) {
        showPauseMenu();
        game_.changeResumeGameState();
    }
    if (detectGoal()) return;
    clampMallets();
    if (mode_ == Mode::Single) steerComputer();
    holdMalletVelocities();
    endCheck();
}

engine::StateDump MatchScene::dumpState() const {
    engine::StateDump j = {{"scene", sceneName()},
                           {"player1Score", player1Score_},
                           {"player2Score", player2Score_},
                           {"winningScore", kWinningScore},
                           {"isTallIphone", isTallIphone_},
                           {"player1GlowAlpha", player1_.glowAlpha},
                           {"player2GlowAlpha", player2_.glowAlpha},
                           {"physicsPaused", rt().physics().isPaused()}};
    if (mode_ == Mode::Single) {
        j.set("difficultyLevel", difficultyLevel_)
            .set("isMatchOver", isMatchOver_)
            .set("isOpponentAllowed", isOpponentAllowed_)
            .set("computerReturnArmed", computerReturnArmed_)
            .set("computerReturning", computerReturnTransition_.isActive());
    }
    return j;
}

}  // namespace rk::match
