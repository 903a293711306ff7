#pragma once
// The online match on one of the two devices: the own mallet at the bottom (the guest
// sees the host's table turned half a turn), the match run by net::Session over the
// room's channel, pause and leave for both, waiting for a lost connection, and the score,
// goals and end taken from the confirmed state only.
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "engine/runtime.hpp"
#include "engine/state_dump.hpp"
#include "match/online_match.hpp"
#include "match/puck_trail.hpp"
#include "net/channel.hpp"
#include "net/session.hpp"
#include "records/user_defaults.hpp"
#include "records/vibration.hpp"

namespace rk::game {
struct GameContext;
}

namespace rk::match {

class OnlineScene : public engine::Scene {
public:
    static constexpr double kGraceMs = 20000;  // a lost connection's wait before the forfeit
    static constexpr double kSilentMs = 1000;  // no message this long: the other is away
    static constexpr double kWarnRttMs = 250;  // the connection figure's warning look above this
    // Of a correction still drawn, kept each frame: the puck's goes quicker (its own speed
    // hides it, and a puck drawn where it is not misleads the player's next strike).
    static constexpr double kPuckErrorKept = 0.5, kMalletErrorKept = 0.8;

    using MakeChannel = std::function<std::unique_ptr<net::Channel>(game::GameContext&)>;
    OnlineScene(game::GameContext& game, MakeChannel make) : game_(game), makeChannel_(std::move(make)) {}

    void load() override;
    void create(const engine::Params& params) override;
    void enter() override;
    void exit() override;
    void destroy() override;

    engine::StateDump dumpState() const;

private:
    enum class Pause { None, Self, Other };
    struct Piece {
        engine::Obj obj, glow;
        double glowAlpha = 0;
    };

    game::GameContext& game_;
    MakeChannel makeChannel_;
    std::unique_ptr<net::Channel> channel_;
    std::unique_ptr<OnlineMatch> sim_;
    std::unique_ptr<net::Session> session_;
    OnlineMatch confirmed_;
    int me_ = 1, other_ = 2;  // the players in the match step: the host is 1
    double W_ = 320, H_ = 480, sx_ = 1, sy_ = 1;
    records::UserDefaults userDefaults_;
    records::Vibration vibration_;
    engine::SoundId collisionSound_ = 0, strikeSound_ = 0, ballAppearSound_ = 0;

    PuckTrail trail_;
    std::uint32_t trailFrame_ = 0;  // the step the trail last followed
    engine::Obj floor_, ball_, ownScoreText_, otherScoreText_, goalText_, pauseButton_, pauseOverlay_;
    engine::Obj resumeButton_, leaveButton_, statusText_, rttText_, relayedText_, topBar_;
    Piece own_, theirs_;
    std::array<engine::Obj, 4> borderGlows_;  // by the match step's border order
    std::array<engine::Tween, 4> borderFades_;
    // The puck's turn, drawn only: the step keeps every body unturned (no sine of a changing
    // angle in it), so the spin a local puck takes from the friction of a hit is worked out
    // here from how the frame's hit changed the puck's way, and kept until the next.
    double puckTurn_ = 0, puckSpin_ = 0;  // degrees; degrees a frame
    double puckVx_ = 0, puckVy_ = 0;      // the last frame's travel, table units

    // The finger on the own mallet.
    bool holding_ = false;
    int touchId_ = 0;
    double fingerX_ = 0, fingerY_ = 0;  // table units, the host's table
    // Where the finger came down, until a frame has run with it: the step takes hold of
    // the mallet where its first held input is, as a touch joint made at the touch does.
    bool grabPending_ = false;
    double grabX_ = 0, grabY_ = 0;

    Pause pause_ = Pause::None;
    double lostSinceMs_ = -1;  // the connection (ours or theirs) was found gone then
    double lastHeardMs_ = 0;
    // Nothing heard yet from the other's match: their game is still coming into it (a slower
    // phone, pictures on their way). The match starts when it is there.
    bool heard_ = false;
    bool ended_ = false;
    int shownScore_[2] = {0, 0};
    std::uint32_t shownGoalFrame_ = 0;  // the confirmed frame whose goal was last shown
    double puckErrX_ = 0, puckErrY_ = 0, otherErrX_ = 0, otherErrY_ = 0;  // corrections still being drawn out

    // Set-up.
    void buildRink();
    std::string malletColour(int player) const;
    void addMenu();
    // Table units to the screen and back: the guest's table is the host's turned about
    // the rink's centre.
    double screenX(double x) const;
    double screenY(double y) const;
    double tableX(double x) const;
    double tableY(double y) const;

    void loop();
    bool onOwnMallet(const engine::TouchEvent& e);
    net::Input ownInput() const;
    bool waitingForFriend() const;
    void readChannel(double now);
    void readControls();
    bool connectionLost(double now) const;
    void step(double now);
    void readConfirmed();
    void draw();
    void drawEffects();
    void spinPuck(double px, double py, const double (&mx)[2], const double (&my)[2]);
    void showStatus(double now);
    void setPaused(Pause p, bool tell);
    bool onPauseButton(const engine::TouchEvent& e);
    bool onResume(const engine::TouchEvent& e);
    bool onLeave(const engine::TouchEvent& e);
    void finish(int winner, bool forfeit);
    bool vibrationOn() const;
};

}  // namespace rk::match
