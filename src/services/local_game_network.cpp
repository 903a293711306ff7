/*
 * Plays the part of a game service on the local machine: timers give the answers, progress is a
 * JSON table loaded from disk whenever it is needed, and toasts and the list are drawn on the
 * overlay. An unlock passes the catalog check and the file update before its toast is scheduled,
 * and toasts go through one queue. The list is a fixed frame holding a page group that is rebuilt
 * on every turn. Delayed work that touches the object goes through a weak pointer, so the object
 * has to be owned by a shared_ptr for that work to happen.
 */
#include "services/local_game_network.hpp"

#include <algorithm>
#include <vector>

#include "records/difficulties.hpp"
#include "records/table_store.hpp"
#include "services/achievement_catalog.hpp"
#include "services/overlay_ui.hpp"

namespace rk::services {

using engine::Obj;

namespace {
// An identifier that is missing, or whose value is not a number, counts as 0, so an odd entry in
// the file reads as no progress instead of throwing.
double percentIn(const records::Table& t, const std::string& id) {
    auto it = t.find(id);
    return it != t.end() && it->is_number() ? it->get<double>() : 0.0;
}
}  // namespace

LocalGameNetwork::LocalGameNetwork(engine::Runtime& rt, bool reachable) : rt_(rt), reachable_(reachable) {}

// The timer's function holds the callback alone and not this object, so giving the answer doesn't
// depend on the object still being there.
void LocalGameNetwork::answerLater(double ms, GameNetworkCallback answer) {
    if (!reachable_) return;  // an unreachable service never answers
    rt_.transitions().after(nullptr, ms, [answer = std::move(answer)] {
        if (answer) answer(GameNetworkAnswer{});
    });
}

void LocalGameNetwork::init(const std::string&, GameNetworkCallback answer) { answerLater(kInitMs, std::move(answer)); }

void LocalGameNetwork::login(bool, GameNetworkCallback answer) {
    if (!reachable_) return;
    std::weak_ptr<LocalGameNetwork> weak = weak_from_this();
    // Only the toast needs the object; the answer is given even if the object has gone by then.
    // The empty heading selects the one-line toast.
    rt_.transitions().after(nullptr, kLoginMs, [weak, answer = std::move(answer)] {
        if (auto self = weak.lock()) self->queueToast({"", "Signed in as Player"});
        if (answer) answer(GameNetworkAnswer{});
    });
}

void LocalGameNetwork::loadLocalPlayer(GameNetworkCallback answer) { answerLater(kLocalPlayerMs, std::move(answer)); }

void LocalGameNetwork::unlockAchievement(const std::string& identifier, double percentComplete,
                                         bool showsCompletionBanner) {
    if (!reachable_) return;
    const AchievementInfo* info = findAchievement(identifier);
    if (!info) {
        rt_.log("game network: unknown achievement " + identifier);
        return;
    }
    const records::TableStore store(rt_.documentsDir());
    records::Table progress = store.load(kFile).value_or(records::Table::object());
    const double before = percentIn(progress, identifier);
    // A report of 150 is stored as 100. One of -5 becomes 0 and ends at the next test, since
    // stored progress is never below what a missing entry gives.
    const double after = std::clamp(percentComplete, 0.0, 100.0);
    if (after <= before) return;  // already there: no banner again
    progress[identifier] = after;
    // The comparison is made again on the table handed in here, which can differ from the one
    // loaded above. A higher value found there is kept, so progress doesn't go back.
    const auto saved = store.update(kFile, [identifier, after](records::Table& t) {
        if (percentIn(t, identifier) < after) t[identifier] = after;
    });
    if (!saved) {
        rt_.log("game network: could not save " + std::string(kFile));
        return;
    }
    // Partial progress is saved without a banner. As a failed save has returned already, a banner
    // is scheduled only for an unlock that reached the file.
    if (after < 100 || !showsCompletionBanner) return;
    std::weak_ptr<LocalGameNetwork> weak = weak_from_this();
    const std::string title = info->title + " (" + info->level + ")";
    rt_.transitions().after(nullptr, kBannerDelayMs, [weak, title] {
        if (auto self = weak.lock()) self->queueToast({"Achievement unlocked", title});
    });
}

// Reads the file whether or not the network is reachable; a table that can't be loaded means
// locked.
bool LocalGameNetwork::isUnlocked(const std::string& identifier) const {
    const auto progress = records::TableStore(rt_.documentsDir()).load(kFile);
    return progress && percentIn(*progress, identifier) >= 100;
}

// Stores an empty table in place of the old one. A list that is open keeps its summary until it is
// opened again, and its rows until the page is turned.
void LocalGameNetwork::resetAchievements() {
    if (!reachable_) return;
    if (!records::TableStore(rt_.documentsDir()).save(records::Table::object(), kFile))
        rt_.log("game network: could not reset " + std::string(kFile));
}

// ---- The completion banner: one toast at a time, the others wait their turn.

void LocalGameNetwork::queueToast(Toast t) {
    toasts_.push_back(std::move(t));
    // toast_ doubles as the busy mark: while it is set, the new entry just waits, and the end of
    // the running toast's fade-out takes it from the queue.
    if (!toast_) showNextToast();
}

void LocalGameNetwork::showNextToast() {
    if (toasts_.empty()) return;
    const Toast t = toasts_.front();
    toasts_.pop_front();
    const double W = rt_.contentWidth();
    // A content width of 320 gives a toast 280 wide, one of 300 gives 268. The height leaves room
    // for one line or for two.
    const double w = std::min(W - 32, 280.0), h = t.heading.empty() ? 36.0 : 54.0;
    // Where it covers no title, winner image or control of the screen below.
    const double cx = W / 2, cy = ui::freeBandTop(rt_, h, 14) + h / 2;
    Obj g = rt_.display().newGroup(rt_.overlay());
    g.setName("achievementToast");
    ui::panel(rt_, g, cx, cy, w, h, 12);
    if (t.heading.empty()) {
        rt_.display().newText(g, t.line, cx, cy, "default", 15, ui::kText).setName("achievementToastText");
    } else {
        rt_.display().newText(g, t.heading, cx, cy - 11, "default", 11, ui::kAccent);
        rt_.display().newText(g, t.line, cx, cy + 9, "default", 16, ui::kText).setName("achievementToastText");
    }
    g.setAlpha(0);
    toast_ = g;
    std::weak_ptr<LocalGameNetwork> weak = weak_from_this();
    auto& tr = rt_.transitions();
    // Each stage is started by the end of the one before: 250 ms fading in, 2600 held, 500 fading
    // out, so a toast occupies the queue for about 3.35 seconds.
    tr.to(this, g, {.alpha = 1.0}, kToastFadeInMs, [weak, g] {
        auto self = weak.lock();
        if (!self) return;
        self->rt_.transitions().after(self.get(), kToastHoldMs, [weak, g] {
            auto self = weak.lock();
            if (!self) return;
            self->rt_.transitions().to(self.get(), g, {.alpha = 0.0}, kToastFadeOutMs, [weak, g]() mutable {
                // Removed before the weak pointer is tested, so at this stage the group leaves the
                // display even when the object is gone.
                g.removeSelf();
                auto self = weak.lock();
                if (!self) return;
                // Cleared first because showNextToast returns at once on an empty queue; a handle
                // left set would keep later toasts waiting for good.
                self->toast_ = Obj();
                self->showNextToast();
            });
        });
    });
}

// ---- The achievements list, paged one level at a time.

void LocalGameNetwork::showAchievements() {
    if (!reachable_) return;
    // A second request while the list is up opens it again once it is closed.
    if (view_) {
        ++pendingViews_;
        return;
    }
    openView();
}

void LocalGameNetwork::openView() {
    const double W = rt_.contentWidth(), H = rt_.contentHeight();
    auto& d = rt_.display();
    Obj g = d.newGroup(rt_.overlay());
    g.setName("achievementsView");
    // The shade takes every touch, so the screen beneath doesn't react while we're open.
    Obj shade = d.newRect(g, W / 2, H / 2, W, H, engine::Color{0, 0, 0, 170});
    shade.setName("achievementsViewShade");
    shade.setTouchListener([](const engine::TouchEvent&) { return true; });
    shade.setTapListener([](const engine::TapEvent&) { return true; });

    const double pw = W - 16, ph = H - 24, left = W / 2 - pw / 2, top = H / 2 - ph / 2;
    ui::panel(rt_, g, W / 2, H / 2, pw, ph, 14);
    d.newText(g, "Achievements", W / 2, top + 24, "default", 20, ui::kAccent);

    const records::Table progress =
        records::TableStore(rt_.documentsDir()).load(kFile).value_or(records::Table::object());
    int unlocked = 0;
    // Counted over the catalog and not over the file, so identifiers the catalog doesn't know
    // can't push the number past the total.
    for (const auto& a : achievementCatalog())
        if (percentIn(progress, a.identifier) >= 100) ++unlocked;
    d.newText(g, std::to_string(unlocked) + " of " + std::to_string(achievementCatalog().size()) + " unlocked", W / 2,
              top + 46, "default", 11, ui::kDim)
        .setName("achievementsViewSummary");

    std::weak_ptr<LocalGameNetwork> weak = weak_from_this();
    const double by = top + ph - 28;
    ui::button(rt_, g, "<", left + 36, by, 50, 34, "achievementsViewPrev", [weak] {
        if (auto self = weak.lock()) self->showPage(self->page_ - 1);
    });
    ui::button(rt_, g, "Close", W / 2, by, 100, 34, "achievementsViewClose", [weak] {
        // Closed at the next frame: closing now would free the button whose tap is running.
        if (auto self = weak.lock())
            self->rt_.transitions().after(nullptr, 0, [weak] {
                if (auto self = weak.lock()) self->closeView();
            });
    });
    ui::button(rt_, g, ">", left + pw - 36, by, 50, 34, "achievementsViewNext", [weak] {
        if (auto self = weak.lock()) self->showPage(self->page_ + 1);
    });
    // Has to be set before showPage, which does nothing without a view and uses it as the parent
    // of the page.
    view_ = g;
    showPage(0);
}

void LocalGameNetwork::showPage(int page) {
    if (!view_) return;
    // A page per difficulty level.
    const int pages = static_cast<int>(records::kLevelCount);
    // Wraps both ways. In C++ -1 % 3 is -1, so with three levels going back from page 0 gives (-1
    // + 3) % 3 = 2, and going on from page 2 gives 3 % 3 = 0.
    page_ = (page % pages + pages) % pages;
    // Only the page group is replaced; the shade, panel, summary and buttons belong to view_ and
    // stay.
    viewPage_.removeSelf();

    const double W = rt_.contentWidth(), H = rt_.contentHeight();
    const double pw = W - 16, ph = H - 24, left = W / 2 - pw / 2 + 14, right = W / 2 + pw / 2 - 14;
    const double top = H / 2 - ph / 2;
    auto& d = rt_.display();
    Obj g = d.newGroup(view_);
    g.setName("achievementsViewPage");
    viewPage_ = g;
    const char* level = records::kDifficulties[page_].name;
    d.newText(g, std::string(level) + "   " + std::to_string(page_ + 1) + "/" + std::to_string(pages), W / 2, top + 68,
              "default", 13, ui::kText)
        .setName("achievementsViewLevel");

    const records::Table progress =
        records::TableStore(rt_.documentsDir()).load(kFile).value_or(records::Table::object());
    // Rows share the room between the level line and the buttons.
    const double rowsTop = top + 84, rowsBottom = top + ph - 52;
    // With a content height of 480 the panel is 456 high, which leaves 456 - 84 - 52 = 320 for the
    // rows, or 40 each. The division is fixed at kRowsPerPage, so a level with more entries than
    // that would run into the buttons.
    const double rowH = (rowsBottom - rowsTop) / kRowsPerPage;
    int row = 0;
    for (const auto& a : achievementCatalog()) {
        if (a.level != level) continue;
        const double y = rowsTop + rowH * row + rowH / 2;
        const bool done = percentIn(progress, a.identifier) >= 100;
        if (row > 0) d.newRect(g, W / 2, y - rowH / 2, right - left, 1, engine::Color{60, 70, 110, 255});
        const double titleY = y - rowH * 0.18;
        ui::alignedText(rt_, g, a.title, engine::RefPoint::CenterLeft, left, titleY, 14, done ? ui::kText : ui::kDim)
            .setName("achievementTitle." + a.identifier);
        ui::alignedText(rt_, g, a.howToEarn, engine::RefPoint::CenterLeft, left, y + rowH * 0.22, 10, ui::kDim);
        ui::alignedText(rt_, g, done ? "Unlocked" : "Locked", engine::RefPoint::CenterRight, right, titleY, 11,
                        done ? ui::kGood : ui::kDim)
            .setName("achievementStatus." + a.identifier);
        ++row;
    }
}

// Harmless when nothing is open. With two requests pending, the list has to be closed three times
// before it stays away.
void LocalGameNetwork::closeView() {
    if (!view_) return;
    view_.removeSelf();
    view_ = Obj();
    // The page went with its parent, so its handle is dropped too; the next opening then starts
    // from an empty one, as the first did.
    viewPage_ = Obj();
    if (pendingViews_ > 0) {
        --pendingViews_;
        openView();
    }
}

}  // namespace rk::services
