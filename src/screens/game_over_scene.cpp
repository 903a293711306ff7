#include "screens/game_over_scene.hpp"

#include <utility>

#include "engine/json_text.hpp"
#include "game/achievements.hpp"
#include "game/context.hpp"
#include "records/achievements.hpp"
#include "records/share.hpp"

namespace rk::screens {

namespace {
constexpr double kBlinkMs = 300;

// A goal count as decimal text; the match hands whole numbers.
std::string wholeText(const engine::Json& v) {
    if (const auto n = engine::wholeNumber(v, std::uint64_t{1} << 53)) return std::to_string(*n);
    return v.dump();
}
}  // namespace

void GameOverScene::create(const engine::Params& params) {
    const double cw = rt().contentWidth(), ch = rt().contentHeight();

    game_.ads.prepareGameOverAd();
    records::achievementIds();  // the table of the check below, filled at its first use

    // Started here and never stopped by this screen: the menu plays on with it.
    engine::Audio& audio = rt().audio();
    audio.play(audio.loadStream("Sounds/bgMusic.mp3"), -1);

    if (auto w = params.find("whoWin"); w != params.end() && w->is_string()) winner = w->get<std::string>();
    // A result without a speed is treated like a two-player one: it counts nowhere.
    if (auto s = params.find("AISpeed"); s != params.end() && s->is_number()) aiSpeed = s->get<double>();
    auto s1 = params.find("score"), s2 = params.find("score2");
    if (s1 != params.end() && s2 != params.end() && s1->is_number() && s2->is_number()) {
        scoreText = wholeText(*s1);
        score2Text = wholeText(*s2);
        resultText = scoreText + "-" + score2Text;
    }
    if (auto n = params.find("NOW"); n != params.end() && n->is_object()) now = *n;

    background_ = addBackground(*this, "Images/resultScreen.png", "resultBackground");
    player1Win_ = addImage(rt(), view(), "Images/player1Win.png", 200, 130, cw / 2, 100, "player1WinImage");
    player2Win_ = addImage(rt(), view(), "Images/player2Win.png", 200, 130, cw / 2, 100, "player2WinImage");
    player1Win_.setAlpha(0);
    player2Win_.setAlpha(0);

    animationLoop();

    const double y = 370.0 / 480 * ch;
    const bool share = isSoloWin();
    btnHome_ = addImage(rt(), view(), "Images/btnHome.png", 80, 80, (share ? 70.0 : 110.0) / 320 * cw, y, "btnHome");
    btnRestart_ =
        addImage(rt(), view(), "Images/btnRestart.png", 80, 80, (share ? 160.0 : 200.0) / 320 * cw, y, "btnRestart");
    if (share)
        btnShare_ = addImage(rt(), view(), "Images/result_facebook.png", 80, 80, 250.0 / 320 * cw, y, "btnShare");

    game::checkAchievements(game_, winner, aiSpeed, resultText, now);

    adHandle = game_.ads.requestGameOverAd();
}

void GameOverScene::animationLoop() {
    if (winner == "1player")
        fadeIn1Player();
    else
        fadeIn2Player();
}

void GameOverScene::fadeIn(const engine::Obj& image, void (GameOverScene::*next)()) {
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
    std::erase_if(checks_, [](const std::shared_ptr<const bool>& c) { return !*c; });
    return !checks_.empty();
}

void GameOverScene::gotoHome() {
    if (homeTapped_ || leave_.leaving() || checking()) return;
    homeTapped_ = true;
    leave_.claim();
    pressButton(*this, btnHome_, [this] {
        engine::SceneManager& scenes = rt().scenes();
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
        scenes.gotoScene(match, engine::fade(kFadeMs), engine::Params{{"difficultyLevel", aiSpeed}});
        scenes.removeScene("GameOverScene");
    });
}

// No guard: every tap shares once more.
void GameOverScene::gotoFacebook() {
    if (leave_.leaving() || checking()) return;
    pressButton(*this, btnShare_,
                [this] { checks_.push_back(records::shareWin(rt(), game_.services, scoreText, score2Text)); });
}

void GameOverScene::enter() {
    btnHome_.setTapListener(onTap([this] { gotoHome(); }));
    btnRestart_.setTapListener(onTap([this] { gotoRestart(); }));
    if (btnShare_) btnShare_.setTapListener(onTap([this] { gotoFacebook(); }));
}

void GameOverScene::exit() {
    for (engine::Obj b : {btnHome_, btnRestart_, btnShare_}) b.clearTapListener();
    fadeInTween_.cancel();
    fadeOutTween_.cancel();
}

}  // namespace rk::screens
