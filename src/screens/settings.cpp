/*
 * Builds and runs the screen for the volume and the two mallet colours. create loads the
 * preferences into prefs_, lays out the objects and leaves both pickers folded; enter attaches the
 * listeners and exit removes them. A tap on a current mallet unfolds that player's picker; a tap
 * on a swatch stores the colour, redraws the mallet, moves the highlight and folds the picker. The
 * slider and the swatches save their own part of prefs_ at once, so leaving has nothing to write.
 */
#include "screens/settings.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

#include "game/context.hpp"

namespace rk::screens {

namespace {
constexpr double kFolded = 0.0001;
constexpr double kPickerHeight = 200;  // design units of 480
constexpr double kHighlightSize = 90;
constexpr engine::Color kPickerFill{12, 8, 34, 255};
constexpr double kOpen = 1;
constexpr double kPickerMs = 250;
using Prefs = records::UserDefaults;
}  // namespace

// The swatches stand two by two in the order of records::kMalletColours: down the left
// column, then down the right.
std::pair<double, double> Settings::swatchPosition(const std::string& colour) const {
    const double cw = rt().contentWidth(), ch = rt().contentHeight();
    // The search stops at the last index, so a colour missing from the list gets the last swatch's
    // place.
    std::size_t i = 0;
    while (i + 1 < std::size(records::kMalletColours) && colour != records::kMalletColours[i]) ++i;
    // On a 320 by 480 screen index 0 lands at (100, 80), 1 at (100, 150), 2 at (220, 80) and 3 at
    // (220, 150).
    const bool left = i < 2, top = i % 2 == 0;
    return {cw / 2 + (left ? -60.0 : 60.0) / 320 * cw, (top ? 80.0 : 150.0) / 480 * ch};
}

engine::Obj Settings::newMallet(const engine::Obj& parent, const std::string& colour) const {
    engine::Obj m = rt().display().newSprite(parent, colour + "Mallet.png", 75, 75, 5, {{"spin", 1, 5, 300, 0}});
    m.play();
    return m;
}

void Settings::buildPicker(Picker& p) {
    const double cw = rt().contentWidth(), ch = rt().contentHeight();
    p.group = rt().display().newGroup(view());
    p.group.setName("player" + std::to_string(p.player) + "Picker");
    p.group.setPosition(0, 280.0 / 480 * ch);
    // Opaque, so the labels below do not show through, and short enough to end at the
    // bottom of the screen (280 + 200 = 480 of 480).
    const double h = kPickerHeight / 480 * ch;
    rt().display()
        .newRect(p.group, cw / 2, h / 2, cw, h, kPickerFill)
        .setName("player" + std::to_string(p.player) + "PickerFill");
    p.background = addImage(rt(), p.group, "Images/optionBox.png", cw, h, cw / 2, h / 2,
                            "player" + std::to_string(p.player) + "PickerBox");
    for (const std::string c : records::kMalletColours) {
        engine::Obj s = newMallet(p.group, c);
        auto [x, y] = swatchPosition(c);
        s.setPosition(x, y);
        s.setName(c);
        p.swatches[c] = s;
    }
}

void Settings::placeCurrentMallet(int player) {
    const double cw = rt().contentWidth(), ch = rt().contentHeight();
    // A reference, so the new sprite replaces the member that enter and exit attach to and clear.
    engine::Obj& m = player == 1 ? current1_ : current2_;
    m.removeSelf();
    // A colour this screen does not know is shown as the player's default until a pick
    // replaces it; nothing is written for it.
    m = newMallet(base_, prefs_.mallet(player).shown(player));
    m.setPosition(cw / 2 + (player == 1 ? 37.5 : 112.5), 270.0 / 480 * ch);
    m.setName("player" + std::to_string(player) + "Mallet");
    // The tap listener belonged to the removed sprite, so a mallet replaced after enter needs its
    // own. During create entered_ is still false and enter attaches it.
    if (entered_) m.setTapListener(onTap([this, player] { openPicker(player); }));
}

void Settings::placeHighlight(int player) {
    Picker& p = picker(player);
    const Prefs::Mallet& m = prefs_.mallet(player);
    std::pair<double, double> pos;
    // A stored position wins only when both coordinates are there; otherwise the place follows
    // from the colour.
    if (m.x && m.y)
        pos = {*m.x, *m.y};
    else
        pos = swatchPosition(m.shown(player));  // colours written by a match carry no position
    // Made on the first call and only moved by later ones, so a picker has one ring.
    if (!p.highlight) {
        // A ring that fits the round swatch, not a wide frame around it.
        p.highlight = rt().display().newImage(p.group, "Images/selected.png", kHighlightSize, kHighlightSize);
        p.highlight.setName("player" + std::to_string(player) + "Highlight");
    }
    p.highlight.setPosition(pos.first, pos.second);
}

void Settings::create(const engine::Params&) {
    const double cw = rt().contentWidth(), ch = rt().contentHeight();

    game_.ads.requestSettingsAd();

    prefs_ = Prefs::load(game_.tables);
    const double volume = prefs_.volumeFraction();

    base_ = rt().display().newGroup(view());
    background_ = addImage(rt(), base_, "Images/splash.png", 360, 570, cw / 2, ch / 2, "settingsBackground");
    optionBox_ = addImage(rt(), base_, "Images/optionBox.png", panelWidth(cw), 260, cw / 2, ch / 2 + 15.0 / 480 * ch,
                          "optionBox");
    txtMusic_ = addImage(rt(), base_, "Images/txtMusic.png", 89, 20, cw / 2 - 89, 202.0 / 480 * ch, "txtMusic");
    // The slider counts in whole percent: a volume of 0.354 starts it at 35, and onSlider turns 35
    // back into 0.35.
    slider_ = rt().display().newSlider(
        base_, 180.0 / 320 * cw, 190.0 / 480 * ch, 100, static_cast<int>(std::lround(volume * 100)),
        [this](int value, bool) { onSlider(value); }, "Images/sliderKnob.png");
    slider_.setName("volumeSlider");
    txtChangeMallet_ =
        addImage(rt(), base_, "Images/txtChangeMallet.png", 110, 20, cw / 2 - 89, 270.0 / 480 * ch, "txtChangeMallet");
    txtPlayer1_ =
        addImage(rt(), base_, "Images/txtPlayer1.png", 60, 20, cw / 2 + 37.5, 270.0 / 480 * ch + 47.5, "txtPlayer1");
    txtPlayer2_ =
        addImage(rt(), base_, "Images/txtPlayer2.png", 60, 20, cw / 2 + 112.5, 270.0 / 480 * ch + 47.5, "txtPlayer2");

    // Both pickers lie above everything else, player 2's on top.
    picker1_.player = 1;
    picker2_.player = 2;
    buildPicker(picker1_);
    buildPicker(picker2_);

    // Only player 1's flag decides, and the defaults of both players are then written together.
    // This has to come before the placing calls below, which read the colours and positions set
    // here.
    if (!prefs_.mallet(1).stored) {
        for (int player : {1, 2}) {
            Prefs::Mallet& m = prefs_.mallet(player);
            m.colour = records::kDefaultMalletColours[player - 1];
            std::tie(m.x, m.y) = swatchPosition(*m.colour);
            m.stored = true;
        }
        prefs_.save(game_.tables, Prefs::kMallet1 | Prefs::kMallet2);
    }

    placeCurrentMallet(1);
    placeCurrentMallet(2);
    placeHighlight(1);
    placeHighlight(2);
    // Both pickers start in the state fold leaves them in, flat and hidden, so the first tap on a
    // mallet finds neither open.
    for (Picker* p : {&picker1_, &picker2_}) {
        p->group.setYScale(kFolded);
        p->group.setVisible(false);
    }

    btnBack_ = addImage(rt(), base_, "Images/btnBack.png", 70, 40, 60.0 / 320 * cw, 430.0 / 480 * ch, "btnBack");
}

// Runs for each value the slider reports: the sound follows at once, and only the volume part of
// the preferences is saved.
void Settings::onSlider(int value) {
    const double v = value / 100.0;
    rt().audio().setMasterVolume(v);
    prefs_.volume = v;
    prefs_.save(game_.tables, Prefs::kVolume);
}

// The comparison is exact, which works because unfold sets kOpen itself when its tween ends. A
// picker still moving does not count as open.
bool Settings::isOpen(const Picker& p) { return p.group.yScale() == kOpen; }

// p is kept by reference until the tween ends, so it must be one of the scene's two pickers and
// not a local copy. done runs last, when the group is already hidden, and may be empty.
void Settings::fold(Picker& p, std::function<void()> done) {
    p.running.cancel();
    p.running = tween(p.group, {.yScale = kFolded}, kPickerMs, [&p, done = std::move(done)] {
        p.group.setYScale(kFolded);
        p.group.setVisible(false);  // folded flat, its opaque fill would still show as a line
        if (done) done();
    });
}

// An unfinished fold is cancelled first, or its ending would hide the group that is being opened.
void Settings::unfold(Picker& p) {
    p.running.cancel();
    p.group.setVisible(true);
    p.running = tween(p.group, {.yScale = kOpen}, kPickerMs, [&p] { p.group.setYScale(kOpen); });
}

// Shows one picker at a time: if the other is fully open, it folds first and this one unfolds from
// its done callback, 250 ms later.
void Settings::openPicker(int player) {
    if (leave_.leaving()) return;
    Picker& other = picker(player == 1 ? 2 : 1);
    if (isOpen(other)) {
        fold(other, [this, player] { unfold(picker(player)); });
    } else {
        unfold(picker(player));
    }
    // Back stops answering at once, without waiting for the animations above.
    answerBack(false);
}

// The order matters: the colour is set before placeCurrentMallet reads it, and the position before
// save and placeHighlight use it. The swatch position is stored with the colour, so the highlight
// returns to the same place next time.
void Settings::pickColour(int player, const std::string& colour) {
    if (leave_.leaving()) return;
    Prefs::Mallet& m = prefs_.mallet(player);
    m.colour = colour;
    m.stored = true;
    placeCurrentMallet(player);
    std::tie(m.x, m.y) = swatchPosition(colour);
    prefs_.save(game_.tables, Prefs::malletPart(player));
    placeHighlight(player);
    fold(picker(player), [this] { answerBack(true); });
}

// An open picker covers Back: it takes no taps until the fold that follows a pick.
void Settings::answerBack(bool on) {
    // A fold can end after exit has run; testing entered_ keeps its callback from giving the
    // button a listener again.
    backAnswers_ = on && entered_;
    if (backAnswers_)
        btnBack_.setTapListener(onTap([this] { onBack(); }));
    else
        btnBack_.clearTapListener();
}

void Settings::onBack() {
    // The back keys stay registered while a picker is open and also come here, so clearing the
    // button's tap listener is not enough and the flag is tested too.
    if (!backAnswers_ || backTapped_ || leave_.leaving()) return;
    backTapped_ = true;
    // Claimed before the press animation starts, so openPicker and pickColour ignore taps during
    // its 200 ms.
    leave_.claim();
    pressButton(*this, btnBack_, [this] {
        rt().scenes().gotoScene("MainMenu", engine::fade(kFadeMs));
        rt().scenes().removeScene("Settings");
    });
}

void Settings::enter() {
    entered_ = true;
    current1_.setTapListener(onTap([this] { openPicker(1); }));
    current2_.setTapListener(onTap([this] { openPicker(2); }));
    for (Picker* p : {&picker1_, &picker2_}) {
        const int player = p->player;
        // The player and colour are copied into the listener, since the loop's variables are gone
        // by the time a tap comes.
        for (auto& [colour, swatch] : p->swatches)
            swatch.setTapListener(onTap([this, player, c = colour] { pickColour(player, c); }));
    }
    answerBack(true);
    for (const char* key : kBackKeys) onKey(key, [this](const engine::KeyEvent&) { onBack(); });
}

void Settings::exit() {
    entered_ = false;
    current1_.clearTapListener();
    current2_.clearTapListener();
    for (Picker* p : {&picker1_, &picker2_})
        for (auto& [colour, swatch] : p->swatches) swatch.clearTapListener();
    btnBack_.clearTapListener();
    for (const char* key : kBackKeys) offKey(key);
}

// The objects, pickers included, go with the scene's view once the fade out is over.
void Settings::destroy() { prefs_ = {}; }

}  // namespace rk::screens
