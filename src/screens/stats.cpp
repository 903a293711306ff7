#include "screens/stats.hpp"

#include "game/context.hpp"
#include "records/achievements.hpp"

namespace rk::screens {

namespace {
constexpr const char* kCountFont = "DS-Digital-Bold";
constexpr double kCountSize = 40;  // with rows 50 apart; closer rows shrink it in proportion
const engine::Color kCountColor{120, 235, 255, 255};
constexpr double kCountMargin = 6;  // between the longest count and the screen's edge

// The reset of the records on this device, after OK: the service's achievements first,
// then the counts and the shut-out record.
void resetRecords(game::GameContext& game) {
    if (auto& net = game.services.gameNetwork) net->resetAchievements();
    records::Wins::zeros().save(game.tables);
    records::Achieved{}.save(game.tables);
}
}  // namespace

void Stats::create(const engine::Params&) {
    const double cw = rt().contentWidth(), ch = rt().contentHeight();
    engine::Display& d = rt().display();

    background_ = addBackground(*this, "Images/splash.png", "statsBackground");
    btnBack_ = addImage(rt(), view(), "Images/btnBack.png", 70, 40, 60.0 / 320 * cw, 430.0 / 480 * ch, "btnBack");
    // Level with the settings screen's box, clear of the title on the background.
    const double panelY = ch / 2 + 15.0 / 480 * ch;
    panel_ = addImage(rt(), view(), "Images/optionBox.png", panelWidth(cw), 260, cw / 2, panelY, "optionBox");

    // The labels' art centres its words, so a common centre lines them up; the counts
    // start in one column to their right. The rows share 150 units of the panel, the last
    // 20 below its middle (three rows: 50 apart, from 80 above the middle).
    const double labelX = cw / 2 - 62, countLeft = cw / 2 + 48;
    const double rowStep = 150.0 / records::kLevelCount;
    const Column rows{panelY, 20 - rowStep * (records::kLevelCount - 1), rowStep};
    for (const records::Difficulty& lv : records::kDifficulties) {
        const std::size_t i = records::indexOf(lv);
        labels_[i] =
            addImage(rt(), view(), lv.statsLabel, lv.labelWidth, lv.labelHeight, labelX, rows.at(i), lv.labelName);
    }

    wins_ = records::Wins::load(game_.tables, records::Wins::FreshStart::AlsoAchieved);

    const double countSize = rowStep >= 50 ? kCountSize : kCountSize * rowStep / 50;

    for (const records::Difficulty& lv : records::kDifficulties) {
        const std::size_t i = records::indexOf(lv);
        engine::Obj t = d.newText(view(), "0", countLeft, rows.at(i), kCountFont, countSize, kCountColor);
        t.setReferencePoint(engine::RefPoint::CenterLeft);
        t.setPosition(countLeft, rows.at(i));
        t.setName(lv.countName);
        counts_[i] = t;
    }
    showCounts();

    const double buttonsY = panelY + 82;
    btnAchievements_ =
        addImage(rt(), view(), "Images/btnAchievements.png", 100, 45, cw / 2 - 60, buttonsY, "btnAchievements");
    btnReset_ = addImage(rt(), view(), "Images/btnResetAchievements.png", 100, 45, cw / 2 + 60, buttonsY,
                         "btnResetAchievements");
}

void Stats::showCounts() {
    // Three digits fit the column at full size; a longer count shrinks to stay on screen.
    for (const records::Difficulty& lv : records::kDifficulties) {
        engine::Obj t = counts_[records::indexOf(lv)];
        const double room = rt().contentWidth() - kCountMargin - t.x();
        t.setText(std::to_string(wins_.shown(lv)));
        const double s = t.width() > room ? room / t.width() : 1.0;
        t.setScale(s, s);
    }
}

void Stats::onBack() {
    if (backTapped_ || leave_.leaving()) return;
    backTapped_ = true;
    leave_.claim();
    pressButton(*this, btnBack_, [this] {
        rt().scenes().gotoScene("MainMenu", engine::fade(kFadeMs));
        rt().scenes().removeScene("Stats");
    });
}

void Stats::onAchievements() {
    if (leave_.leaving()) return;
    pressButton(*this, btnAchievements_, [this] {
        if (!game_.flags.loggedIntoGC)
            game_.offlineAlert();
        else if (auto& net = game_.services.gameNetwork)
            net->showAchievements();
    });
}

void Stats::onReset() {
    if (leave_.leaving()) return;
    pressButton(*this, btnReset_, [this] {
        if (!game_.flags.loggedIntoGC) {
            game_.offlineAlert();
            return;
        }
        std::weak_ptr<int> alive = alive_;
        rt().alerts().show("Reset Achievements", "Are you sure to reset your all acievements?", {"OK", "Cancel"},
                           [this, alive, game = &game_](int index) {
                               if (index != 0) return;
                               // The player confirmed: the records are reset even if the
                               // screen has gone meanwhile.
                               resetRecords(*game);
                               if (alive.expired()) return;
                               wins_ = records::Wins::zeros();
                               showCounts();
                           });
    });
}

void Stats::enter() {
    btnBack_.setTapListener(onTap([this] { onBack(); }));
    for (const char* key : kBackKeys) onKey(key, [this](const engine::KeyEvent&) { onBack(); });
    btnAchievements_.setTapListener(onTap([this] { onAchievements(); }));
    btnReset_.setTapListener(onTap([this] { onReset(); }));
}

void Stats::exit() {
    for (engine::Obj b : {btnBack_, btnAchievements_, btnReset_}) b.clearTapListener();
    for (const char* key : kBackKeys) offKey(key);
}

// The display objects go with the scene's view once the fade out is over.
void Stats::destroy() {
    alive_.reset();
    wins_ = {};
}

}  // namespace rk::screens
