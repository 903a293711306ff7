/*
 * Runs the online match one frame at a time and turns its whole state into bytes and back. step()
 * feeds both fingers to the mallets, looks for a goal, holds the mallets to their halves, runs the
 * physics, then works out new touches and moves the phase on. The phase, its countdown and the
 * puck's sensor flag change together, so a goal passes through Goal and Return before play
 * resumes. save() and load() must agree byte for byte, and checksum() hashes what save() writes.
 * Whatever affects a later frame therefore has to be in those bytes.
 */
#include "match/online_match.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "match/rules.hpp"
#include "match/shape_defs3.hpp"

namespace rk::match {

using namespace rules;

// The text fades in and then out, hence twice the fade. Fractions of a frame are dropped: a fade
// of 510 ms would give 61.2, so 61 frames.
const int OnlineMatch::kGoalFrames = static_cast<int>(2 * kGoalTextFadeMs * 60 / 1000);
const int OnlineMatch::kReturnFrames = static_cast<int>(kPuckReturnMs * 60 / 1000);

namespace {
constexpr double kH = OnlineMatch::kH;
constexpr double kCentreLineY = kH / 2 + 20;  // as the local match's, at 480 high
constexpr double kQuarter = 0.25;             // an input's unit

// The key picks the outline, and the two flags pick the table corner from which the constructor
// works out the piece's centre.
struct Piece {
    const char* key;
    bool right, bottom;
};
// In the order of rules::GoalPost's piece index and OnlineEvents::borderHit.
constexpr Piece kPieces[4] = {{ShapeDefs3::kLeftBottom, false, true},
                              {ShapeDefs3::kRightBottom, true, true},
                              {ShapeDefs3::kRightTop, true, false},
                              {ShapeDefs3::kLeftTop, false, false}};

engine::FixtureDef circle(double density, double friction, double bounce, double radius) {
    engine::FixtureDef f;
    f.density = density;
    f.friction = friction;
    f.bounce = bounce;
    f.radius = radius;
    return f;
}

// Little-endian bytes, floats by their bits.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Moves pos on by four and checks no bounds: load() compares the whole size first.
std::uint32_t get32(std::span<const std::uint8_t> b, std::size_t& pos) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(b[pos++]) << (8 * i);
    return v;
}
// Emscripten's library has no std::bit_cast yet.
std::uint32_t bitsOf(float f) {
    std::uint32_t u = 0;
    std::memcpy(&u, &f, sizeof u);
    return u;
}
float floatOf(std::uint32_t u) {
    float f = 0;
    std::memcpy(&f, &u, sizeof f);
    return f;
}
// Nine floats and a flag byte make 37 bytes a body. With 12 bytes of match state before the three
// bodies, a state is 123 bytes. A field added to save() must be added here and in load() too.
constexpr std::size_t kBodyBytes = 9 * 4 + 1;
constexpr std::size_t kStateBytes = 4 + 5 + 2 + 1 + 3 * kBodyBytes;
}  // namespace

OnlineMatch::OnlineMatch(int winningScore) : winningScore_(winningScore) {
    const ShapeDefs3 shapes = ShapeDefs3::physicsData(1, 1);
    world_.setDragSpring(kDragHertz, kDragDampingRatio);
    puck_ =
        world_.addBody({.type = engine::BodyType::Dynamic, .fixtures = {circle(0, 1, 1, kPuckRadius)}, .bullet = true},
                       kW / 2, kH / 2 + 20);
    const engine::FixtureDef mallet = circle(kMalletDensity, 1, 0, kMalletRadius);
    // The mallets start at y 380 and 150, which add up to 530, the sum the scene turns the guest's
    // table by. Each player so sees the own mallet start at the same height.
    m1_ = world_.addBody({.type = engine::BodyType::Dynamic, .fixtures = {mallet}}, kW / 2, kH - 100);
    m2_ = world_.addBody({.type = engine::BodyType::Dynamic, .fixtures = {mallet}}, kW / 2, 150);
    double pieceX[4], pieceY[4];
    for (int i = 0; i < 4; ++i) {
        const Piece& p = kPieces[i];
        pieceX[i] = p.right ? kW - kBorderW / 2 : kBorderW / 2;
        // The top pieces hang from y 50 instead of 0.
        pieceY[i] = p.bottom ? kH - kBorderH / 2 : 50.0 + kBorderH / 2;
        borders_[i] =
            world_.addBody({.type = engine::BodyType::Static, .fixtures = shapes.get(p.key)}, pieceX[i], pieceY[i]);
    }
    // A post is placed relative to the centre of its border piece, so the piece positions above
    // must be filled in first.
    for (const GoalPost& p : kGoalPosts) {
        const double cx = pieceX[p.piece] + p.cornerX, cy = pieceY[p.piece] + p.cornerY;
        const auto [x0, y0, x1, y1] = goalPostBox(p, cy, kH, 1);
        engine::FixtureDef f;
        f.friction = 0;
        f.bounce = 0;
        f.shape = {x0, y0, x1, y0, x1, y1, x0, y1};
        world_.addBody({.type = engine::BodyType::Static, .fixtures = {f}}, cx, cy);
    }
}

// Player 1's centre may go from y 260 down, player 2's from 100 to 260. Both may reach the centre
// line itself.
double OnlineMatch::malletTop(int player) const { return player == 1 ? kCentreLineY : 100; }
double OnlineMatch::malletBottom(int player) const { return player == 1 ? kH - kMalletSize / 2 : kCentreLineY; }

void OnlineMatch::applyInput(int mallet, const net::Input& in) {
    const int player = mallet == m1_ ? 1 : 2;
    if (in.down) {
        // As dragLimitY: the joint pulls no further than the clamps let the mallet go.
        const double top = malletTop(player), bottom = std::max(top, malletBottom(player));
        const double x = in.x * kQuarter;
        // Only the first frame of a touch grabs; later ones just move the target. The flag lives
        // in the saved body state, so a replayed frame takes the same branch.
        if (!world_.state()[static_cast<std::size_t>(mallet)].dragged) {
            // Taken where the finger is, within the mallet's rim.
            const double mx = world_.x(mallet), my = world_.y(mallet);
            world_.grab(mallet, std::clamp(x, mx - kMalletRadius, mx + kMalletRadius),
                        std::clamp(in.y * kQuarter, my - kMalletRadius, my + kMalletRadius));
        }
        world_.drag(mallet, x, std::clamp(in.y * kQuarter, top, bottom), kDragForce);
    } else if (world_.state()[static_cast<std::size_t>(mallet)].dragged) {
        world_.release(mallet);
        // holdMalletVelocities() passes over a mallet that is not awake.
        world_.setAwake(mallet, false);
    }
}

void OnlineMatch::clampMallets() {
    for (int player = 1; player <= 2; ++player) {
        const int m = player == 1 ? m1_ : m2_;
        const double top = malletTop(player), bottom = malletBottom(player);
        double y = world_.y(m);
        if (y < top) y = top;
        if (y > bottom) y = bottom;
        // Written only when a limit was passed, so a mallet within its range is left untouched.
        // Along x nothing is clamped here.
        if (y != world_.y(m)) world_.setPosition(m, world_.x(m), y);
    }
}

// As the local match's: a mallet on its line stops moving across it, and one moving
// toward it reaches it in the coming step, not past it.
void OnlineMatch::holdMalletVelocities() {
    for (int player = 1; player <= 2; ++player) {
        const int m = player == 1 ? m1_ : m2_;
        if (!world_.state()[static_cast<std::size_t>(m)].awake) continue;
        const double lo = malletTop(player), hi = malletBottom(player);
        const double p = world_.y(m), v = world_.vy(m);
        double cut = v;
        // The cut speed covers just the distance left. With the limit at 260, a mallet at 258
        // moving 240 a second would reach 262 in a 1/60 s frame, so it is cut to 2 * 60 = 120.
        // Already past the limit, it gets 0.
        if (v > 0 && p + v * kFrameSeconds > hi) cut = std::max(0.0, (hi - p) / kFrameSeconds);
        if (v < 0 && p + v * kFrameSeconds < lo) cut = std::min(0.0, (lo - p) / kFrameSeconds);
        if (cut != v) world_.setVelocity(m, world_.vx(m), cut);
    }
}

bool OnlineMatch::detectGoal() {
    const double y = world_.y(puck_);
    // Past the bottom edge is player 2's goal, past the top edge player 1's. The puck must be
    // beyond the line, not on it.
    const int side = y > kH + kGoalLine ? 2 : y < -kGoalLine ? 1 : 0;
    if (side == 0) return false;
    // The puck stays a sensor through Goal and Return, until advancePhase() puts it back in play.
    world_.setSensor(puck_, true);
    // Back in the half of the side that conceded.
    world_.setPosition(puck_, kW / 2, side == 2 ? kH / 2 + 100 : kH / 2 - 80);
    world_.setAwake(puck_, false);
    phase_ = OnlinePhase::Goal;
    phaseFrames_ = static_cast<std::int16_t>(kGoalFrames);
    lastGoal_ = static_cast<std::uint8_t>(side);
    events_.goal = side;
    return true;
}

void OnlineMatch::advancePhase() {
    // step() calls this in the very frame of the goal, so that frame already counts as the first
    // of the countdown.
    if (phase_ == OnlinePhase::Goal && --phaseFrames_ <= 0) {
        std::uint8_t& score = lastGoal_ == 1 ? score1_ : score2_;
        // The point counts when the text ends, not when the puck goes in. On the winning point the
        // match stops here, without a Return.
        ++score;
        events_.scored = true;
        if (score >= winningScore_) {
            phase_ = OnlinePhase::Over;
            winner_ = lastGoal_;
            return;
        }
        phase_ = OnlinePhase::Return;
        phaseFrames_ = static_cast<std::int16_t>(kReturnFrames);
        events_.puckBack = true;
    } else if (phase_ == OnlinePhase::Return && --phaseFrames_ <= 0) {
        world_.setSensor(puck_, false);
        phase_ = OnlinePhase::Play;
    }
}

std::uint8_t OnlineMatch::puckTouches() const {
    // Bit 0 is player 1's mallet, bit 1 player 2's, and bits 2 to 5 the border pieces in kPieces
    // order.
    std::uint8_t bits = 0;
    if (world_.touching(puck_, m1_)) bits |= 1;
    if (world_.touching(puck_, m2_)) bits |= 2;
    for (int i = 0; i < 4; ++i)
        if (world_.touching(puck_, borders_[static_cast<std::size_t>(i)])) bits |= static_cast<std::uint8_t>(4 << i);
    return bits;
}

void OnlineMatch::step(const net::Input& p1, const net::Input& p2) {
    events_ = {};
    ++frame_;
    // A finished match still counts frames, but nothing else moves and the events stay empty.
    if (phase_ == OnlinePhase::Over) return;
    applyInput(m1_, p1);
    applyInput(m2_, p2);
    if (!detectGoal()) {
        clampMallets();
        holdMalletVelocities();
    }
    world_.step();
    // A puck's push within the step can still carry a mallet over its line.
    clampMallets();
    const std::uint8_t touches = puckTouches();
    // Only touches absent after the previous frame count as hits. With 1 before and 5 now, 4
    // began: border piece 0 is hit, and the mallet still resting on the puck is not reported
    // again.
    const std::uint8_t began = static_cast<std::uint8_t>(touches & ~touchBits_);
    touchBits_ = touches;
    events_.malletHit[0] = began & 1;
    events_.malletHit[1] = began & 2;
    for (int i = 0; i < 4; ++i)
        if (began & (4 << i)) {
            // If two pieces are met in one frame, the lower index is reported.
            events_.borderHit = i;
            break;
        }
    advancePhase();
}

void OnlineMatch::save(std::vector<std::uint8_t>& out) const {
    out.clear();
    out.reserve(kStateBytes);
    put32(out, frame_);
    out.push_back(score1_);
    out.push_back(score2_);
    out.push_back(static_cast<std::uint8_t>(phase_));
    out.push_back(lastGoal_);
    out.push_back(winner_);
    out.push_back(static_cast<std::uint8_t>(phaseFrames_));
    out.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(phaseFrames_) >> 8));
    out.push_back(touchBits_);
    // Only these three bodies are saved; the borders and posts are static and built by the
    // constructor. The winning score is not saved either, so it must be equal on both sides.
    for (int i : {puck_, m1_, m2_}) {
        const engine::SimBodyState& s = world_.state()[static_cast<std::size_t>(i)];
        for (float f : {s.x, s.y, s.vx, s.vy, s.anchorX, s.anchorY, s.targetX, s.targetY, s.maxForce})
            put32(out, bitsOf(f));
        out.push_back(static_cast<std::uint8_t>((s.awake ? 1 : 0) | (s.sensor ? 2 : 0) | (s.dragged ? 4 : 0)));
    }
}

bool OnlineMatch::load(std::span<const std::uint8_t> b) {
    if (b.size() != kStateBytes) return false;
    std::size_t pos = 0;
    const std::uint32_t frame = get32(b, pos);
    // Each of these is read in full before the next, so the order must stay that of save().
    const std::uint8_t s1 = b[pos++], s2 = b[pos++], phase = b[pos++], lastGoal = b[pos++], winner = b[pos++];
    const auto phaseFrames = static_cast<std::int16_t>(b[pos] | b[pos + 1] << 8);
    pos += 2;
    const std::uint8_t touchBits = b[pos++];
    // Everything is checked before a member is written, so a refused state leaves the match as it
    // was. The countdown limit serves Return as well, so kReturnFrames must not exceed
    // kGoalFrames. 63 is all six touch bits set.
    if (s1 > winningScore_ || s2 > winningScore_ || phase > static_cast<std::uint8_t>(OnlinePhase::Over) ||
        lastGoal > 2 || winner > 2 || phaseFrames < 0 || phaseFrames > kGoalFrames || touchBits > 63)
        return false;
    engine::SimBodyState bodies[3];
    for (engine::SimBodyState& s : bodies) {
        float* fields[] = {&s.x, &s.y, &s.vx, &s.vy, &s.anchorX, &s.anchorY, &s.targetX, &s.targetY, &s.maxForce};
        for (float* f : fields) {
            *f = floatOf(get32(b, pos));
            // A body far off the table or moving absurdly fast is no state of a match.
            if (!std::isfinite(*f) || std::fabs(*f) > 1e6f) return false;
        }
        const std::uint8_t flags = b[pos++];
        if (flags > 7) return false;
        s.awake = flags & 1;
        s.sensor = flags & 2;
        s.dragged = flags & 4;
    }
    frame_ = frame;
    score1_ = s1;
    score2_ = s2;
    phase_ = static_cast<OnlinePhase>(phase);
    lastGoal_ = lastGoal;
    winner_ = winner;
    phaseFrames_ = phaseFrames;
    touchBits_ = touchBits;
    int k = 0;
    for (int i : {puck_, m1_, m2_}) world_.state()[static_cast<std::size_t>(i)] = bodies[k++];
    // Events are not part of the state: after a load there are none until the next step.
    events_ = {};
    return true;
}

// FNV-1a over the saved state.
std::uint32_t OnlineMatch::checksum() const {
    std::vector<std::uint8_t> bytes;
    save(bytes);
    std::uint32_t h = 2166136261u;
    // The product wraps at 32 bits. Floats are hashed by their bits, so 0.0 and -0.0 count as
    // different.
    for (std::uint8_t c : bytes) h = (h ^ c) * 16777619u;
    return h;
}

void OnlineMatch::nudgePuck(double dx) { world_.setPosition(puck_, world_.x(puck_) + dx, world_.y(puck_)); }

}  // namespace rk::match
