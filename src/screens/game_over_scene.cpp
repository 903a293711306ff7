/*
 * Shows the result of a finished match and offers the ways on from it. create() reads the match's
 * params into the scene's fields, and these decide which winner blinks, which buttons exist and
 * which scene a restart opens. An online result takes its own branch: createOnline() records it
 * and builds other buttons, and tickOnline() then watches the shared room each frame for the
 * friend's wish or departure. Buttons are made in create(), get their listeners in enter() and
 * lose them in exit(). leave_ is claimed by the first way out, so the others are ignored from then
 * on.
 */
#include "screens/game_over_scene.hpp"

#include <utility>

#include "game/achievements.hpp"
#include "game/context.hpp"
#include "records/achievements.hpp"
#include "records/online_results.hpp"
#include "records/share.hpp"

namespace rk::screens {

namespace {
// Length of one fade, so a full blink, in and out, takes 600 ms.
constexpr double kBlinkMs = 300;

// A goal count as decimal text; the match hands whole numbers.
std::string wholeText(const engine::Params& params, const char* key) {
    // Up to 2^53 a double holds whole numbers exactly. A value that wholeNumber() refuses falls
    // through to the parameter's own text; find() is dereferenced there, so the caller must have
    // made sure that the key is present.
    if (const auto n = params.wholeNumber(key, std::uint64_t{1} << 53)) return std::to_string(*n);
    return params.find(key)->shown();
}
}  // namespace

void GameOverScene::create(const engine::Params& params) {
    const double cw = rt().contentWidth(), ch = rt().contentHeight();

    game_.ads.prepareGameOverAd();
    records::achievementIds();  // the table of the check below, filled at its first use

    // Started here and never stopped by this screen: the menu plays on with it.
    engine::Audio& audio = rt().audio();
    audio.play(audio.loadStream("Sounds/bgMusic.mp3"), -1);

    // The field itself is the fallback: without whoWin the winner stays empty, which
    // animationLoop() shows as player 2.
    winner = params.text("whoWin", winner);
    // A result without a speed is treated like a two-player one: it counts nowhere.
    aiSpeed = params.number("AISpeed", aiSpeed);
    // Scores 7 and 3 give "7-3"; if either is missing, all three texts stay empty.
    if (params.number("score") && params.number("score2")) {
        scoreText = wholeText(params, "score");
        score2Text = wholeText(params, "score2");
        resultText = scoreText + "-" + score2Text;
    }
    now = records::Wins::fromParams(params, records::kMatchResultWins);
    if (params.number("online") == 1.0) {
        online = true;
        onlineWon = winner == "1player";  // seen from this player
        forfeit = params.flag("forfeit", false) || params.number("forfeit") == 1.0;
    }

    background_ = addBackground(*this, "Images/resultScreen.png", "resultBackground");
    player1Win_ = addImage(rt(), view(), "Images/player1Win.png", 200, 130, cw / 2, 100, "player1WinImage");
    player2Win_ = addImage(rt(), view(), "Images/player2Win.png", 200, 130, cw / 2, 100, "player2WinImage");
    // Both pictures stand at the same place and start invisible. The blink brings in only the
    // winner's, and after an online match neither shows.
    player1Win_.setAlpha(0);
    player2Win_.setAlpha(0);

    const double y = 370.0 / 480 * ch;
    // Ends create() for an online match: no blink starts, no restart or share button is made and
    // checkAchievements() isn't called.
    if (online) return createOnline(y);
    animationLoop();

    // The share button makes room for itself: three buttons stand at 70, 160 and 250 of 320, two
    // at 110 and 200, 90 apart either way.
    const bool share = isSoloWin();
    btnHome_ = addImage(rt(), view(), "Images/btnHome.png", 80, 80, (share ? 70.0 : 110.0) / 320 * cw, y, "btnHome");
    btnRestart_ =
        addImage(rt(), view(), "Images/btnRestart.png", 80, 80, (share ? 160.0 : 200.0) / 320 * cw, y, "btnRestart");
    if (share)
        btnShare_ = addImage(rt(), view(), "Images/result_facebook.png", 80, 80, 250.0 / 320 * cw, y, "btnShare");

    game::checkAchievements(game_, winner, aiSpeed, resultText, now);

    adHandle = game_.ads.requestGameOverAd();
}

// After an online match: who won, Rematch (both must tap) and Home; the result is counted
// in the online table, once, here.
void GameOverScene::createOnline(double y) {
    const double cw = rt().contentWidth(), ch = rt().contentHeight();
    engine::Display& d = rt().display();
    records::OnlineResults::record(game_.tables, onlineWon, forfeit);
    std::string title = onlineWon ? "You win!" : "Your friend wins";
    onlineTitle_ = d.newText(view(), title, cw / 2, 95, "default", 30, engine::Color{120, 235, 255, 255});
    onlineTitle_.setName("onlineTitle");
    std::string detail = resultText;
    // A forfeit replaces the score. The winner is the one who stayed, so onlineWon also tells who
    // left.
    if (forfeit) detail = onlineWon ? "Your friend left the match" : "You left the match";
    onlineDetail_ = d.newText(view(), detail, cw / 2, 135, "default", 18, engine::Color{230, 220, 255, 255});
    onlineDetail_.setName("onlineDetail");
    onlineStatus_ = d.newText(view(), "", cw / 2, 300.0 / 480 * ch, "default", 15, engine::Color{255, 230, 140, 255});
    onlineStatus_.setName("onlineStatus");
    btnHome_ = addImage(rt(), view(), "Images/btnHome.png", 80, 80, 110.0 / 320 * cw, y, "btnHome");
    btnRematch_ = addImage(rt(), view(), "Images/btnRematch.png", 80, 80, 200.0 / 320 * cw, y, "btnRematch");
    onFrame("online", [this] { tickOnline(); });
    // Run once by hand so that the status is right before the first frame callback.
    tickOnline();
    adHandle = game_.ads.requestGameOverAd();
}

void GameOverScene::tickOnline() {
    const std::shared_ptr<net::RoomClient>& room = game_.online;
    // Read before update(), so a departure that this update brings in shows on the next tick.
    const bool gone = !room || !room->inRoom() || room->peer() == net::PeerState::Left;
    if (room) {
        room->update(rt().nowMs());
        // What the old match's messages still bring is no use to the next.
        room->takeBinary();
        // Taking the events empties them, so the wish is kept in a field until this player taps
        // too.
        for (const engine::Params& e : room->takeEvents())
            if (e.has("rematch")) friendWantsRematch_ = true;
    }
    if (gone) {
        onlineStatus_.setText("Your friend has left");
        // Only dimmed: the listener stays, and gotoRematch() refuses the tap by the same
        // conditions.
        btnRematch_.setAlpha(0.4);
        return;
    }
    if (rematchTapped_ && friendWantsRematch_) return startRematch();
    if (rematchTapped_)
        onlineStatus_.setText("Waiting for your friend\u2026");
    else if (friendWantsRematch_)
        onlineStatus_.setText("Your friend wants a rematch");
}

void GameOverScene::gotoRematch() {
    const std::shared_ptr<net::RoomClient>& room = game_.online;
    // rematchTapped_ lets the wish be sent once. leave_ isn't claimed yet, so Home still works
    // while this player waits.
    if (rematchTapped_ || leave_.leaving() || !room || !room->inRoom() || room->peer() == net::PeerState::Left) return;
    rematchTapped_ = true;
    room->sendEvent({{"rematch", 1}});
    // A frame tick may start the rematch while the press animation runs; claim() in startRematch()
    // then turns this later call away.
    pressButton(*this, btnRematch_, [this] { tickOnline(); });
}

void GameOverScene::startRematch() {
    if (!leave_.claim()) return;
    engine::SceneManager& scenes = rt().scenes();
    // The finished match goes before its scene name is opened again. game_.online is left as it
    // is, so the rematch uses the same room.
    scenes.removeScene("online");
    scenes.gotoScene("online", engine::fade(kFadeMs), engine::Params{{"rematch", 1}});
    scenes.removeScene("GameOverScene");
}

void GameOverScene::animationLoop() {
    if (winner == "1player")
        fadeIn1Player();
    else
        fadeIn2Player();
}

void GameOverScene::fadeIn(const engine::Obj& image, void (GameOverScene::*next)()) {
    // The tween's end calls the next step, and each picture's two steps name each other, so the
    // blink repeats until exit() cancels it.
    fadeInTween_ = tween(image, {.alpha = 1.0}, kBlinkMs, [this, next] { (this->*next)(); });
}

void GameOverScene::fadeOut(const engine::Obj& image, void (GameOverScene::*next)()) {
    fadeOutTween_ = tween(image, {.alpha = 0.0}, kBlinkMs, [this, next] { (this->*next)(); });
}

void GameOverScene::fadeIn1Player() { fadeIn(player1Win_, &GameOverScene::fadeOut1Player); }
void GameOverScene::fadeOut1Player() { fadeOut(player1Win_, &GameOverScene::fadeIn1Player); }
void GameOverScene::fadeIn2Player() { fadeIn(player2Win_, &GameOverScene::fadeOut2Player); }
void GameOverScene::fadeOut2Player() { fadeOut(player2Win_, &GameOverScene::fadeIn2Player); }

// While the internet check runs the screen answers no taps, as when the check held the
// frame loop; now it only holds the buttons.
bool GameOverScene::checking() {
    // An entry is finished when the bool it points to has turned false; what remains is still
    // running and blocks the buttons.
    std::erase_if(checks_, [](const std::shared_ptr<const bool>& c) { return !*c; });
    return !checks_.empty();
}

void GameOverScene::gotoHome() {
    if (homeTapped_ || leave_.leaving() || checking()) return;
    homeTapped_ = true;
    // Claimed at the tap, not after the animation, so no other button can start a second change of
    // scene meanwhile.
    leave_.claim();
    pressButton(*this, btnHome_, [this] {
        engine::SceneManager& scenes = rt().scenes();
        // Going home gives up the room, unlike a rematch: it is left first, then the shared
        // pointer is dropped.
        if (online && game_.online) {
            game_.online->leave();
            game_.online.reset();
        }
        scenes.removeScene(matchScene());
        scenes.removeScene("MainMenu");
        scenes.gotoScene("MainMenu", engine::fade(kFadeMs));
        scenes.removeScene("GameOverScene");
    });
}

void GameOverScene::gotoRestart() {
    if (restartTapped_ || leave_.leaving() || checking()) return;
    restartTapped_ = true;
    leave_.claim();
    pressButton(*this, btnRestart_, [this] {
        engine::SceneManager& scenes = rt().scenes();
        const std::string match = matchScene();
        scenes.removeScene(match);
        // aiSpeed goes back as the level, so a solo match restarts at the same difficulty.
        scenes.gotoScene(match, engine::fade(kFadeMs), engine::Params{{"difficultyLevel", aiSpeed}});
        scenes.removeScene("GameOverScene");
    });
}

// No guard: every tap shares once more.
void GameOverScene::gotoFacebook() {
    if (leave_.leaving() || checking()) return;
    // leave_ is not claimed, as the screen stays. The bool that shareWin() returns keeps
    // checking() true until the check ends.
    pressButton(*this, btnShare_,
                [this] { checks_.push_back(records::shareWin(rt(), game_.services, scoreText, score2Text)); });
}

void GameOverScene::enter() {
    btnHome_.setTapListener(onTap([this] { gotoHome(); }));
    if (online) {
        btnRematch_.setTapListener(onTap([this] { gotoRematch(); }));
        return;
    }
    btnRestart_.setTapListener(onTap([this] { gotoRestart(); }));
    if (btnShare_) btnShare_.setTapListener(onTap([this] { gotoFacebook(); }));
}

void GameOverScene::exit() {
    // Which of these exist depends on the match: online has no restart or share, other matches no
    // rematch.
    for (engine::Obj b : {btnHome_, btnRestart_, btnShare_, btnRematch_}) b.clearTapListener();
    // Cancelled so that a fade's end can't start the next one after the screen has gone.
    fadeInTween_.cancel();
    fadeOutTween_.cancel();
}

}  // namespace rk::screens
