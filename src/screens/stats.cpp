#include "screens/stats.hpp"

#include "game/context.hpp"
#include "records/tables.hpp"

namespace rk::screens {

namespace {
constexpr const char* kCountFont = "DS-Digital-Bold";
constexpr double kCountSize = 40;
const engine::Color kCountColor{120, 235, 255, 255};
constexpr double kCountMargin = 6;  // between the longest count and the screen's edge

// A count as whole decimal digits; a table without it (or with something else under
// its key) shows 0.
std::string countText(const records::Table& wins, const char* key) {
    return std::to_string(records::readCount(wins, key).value_or(0));
}

// The reset of the records on this device, after OK: the service's achievements first,
// then the counts and the shut-out record.
void resetRecords(game::GameContext& game) {
    if (auto& net = game.services.gameNetwork) net->resetAchievements();
    game.tables.save(records::zeroWins(), records::kWinsFile);
    game.tables.save(records::Table::object(), records::kAchievedFile);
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
    // start in one column to their right.
    const double labelX = cw / 2 - 62, countLeft = cw / 2 + 48;
    const double rowY[3] = {panelY - 80, panelY - 30, panelY + 20};
    auto label = [&](const char* path, double w, double h, int row, const char* name) {
        return addImage(rt(), view(), path, w, h, labelX, rowY[row], name);
    };
    txtBeg_ = label("Images/txtWinsAsBeg.png", 150, 23, 0, "txtWinsAsBeg");
    txtInt_ = label("Images/txtWinsAsInt.png", 180, 20, 1, "txtWinsAsInt");
    txtCha_ = label("Images/txtWinsAsCha.png", 150, 23, 2, "txtWinsAsCha");

    records::TableRead wins = game_.tables.read(records::kWinsFile);
    // No wins table: a fresh start, for the shut-out record too. A table that is there
    // but cannot be read is no fresh start: nothing is written, zeros are shown.
    if (wins.state == records::TableState::Missing || wins.state == records::TableState::Undecodable) {
        game_.tables.save(records::zeroWins(), records::kWinsFile);
        game_.tables.save(records::Table::object(), records::kAchievedFile);
        wins = game_.tables.read(records::kWinsFile);
    }
    wins_ = wins.state == records::TableState::Loaded ? wins.table : records::zeroWins();

    auto count = [&](int row, const char* name) {
        engine::Obj t = d.newText(view(), "0", countLeft, rowY[row], kCountFont, kCountSize, kCountColor);
        t.setReferencePoint(engine::RefPoint::CenterLeft);
        t.setPosition(countLeft, rowY[row]);
        t.setName(name);
        return t;
    };
    countBeg_ = count(0, "beginnerCount");
    countInt_ = count(1, "intermediateCount");
    countCha_ = count(2, "champCount");
    showCounts();

    const double buttonsY = panelY + 82;
    btnAchievements_ =
        addImage(rt(), view(), "Images/btnAchievements.png", 100, 45, cw / 2 - 60, buttonsY, "btnAchievements");
    btnReset_ = addImage(rt(), view(), "Images/btnResetAchievements.png", 100, 45, cw / 2 + 60, buttonsY,
                         "btnResetAchievements");
}

void Stats::showCounts() {
    // Three digits fit the column at full size; a longer count shrinks to stay on screen.
    const double room = rt().contentWidth() - kCountMargin - countBeg_.x();
    auto show = [room](engine::Obj t, const std::string& text) {
        t.setText(text);
        const double s = t.width() > room ? room / t.width() : 1.0;
        t.setScale(s, s);
    };
    show(countBeg_, countText(wins_, records::kEasyWinsKey));
    show(countInt_, countText(wins_, records::kMediumWinsKey));
    show(countCha_, countText(wins_, records::kHardWinsKey));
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
                               wins_ = records::zeroWins();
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
    wins_ = records::Table::object();
}

}  // namespace rk::screens
