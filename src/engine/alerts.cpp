/*
 * Builds modal alerts out of ordinary display objects in the runtime's overlay group. Showing one
 * measures and wraps the message, sizes the panel from the number of lines, and only then records
 * the alert in open_. Button taps and keys both end in close(), which takes the alert down before
 * telling its listener. open_ keeps the order of showing, and keys go to its last entry.
 */
#include <algorithm>

#include "engine/node.hpp"

namespace rk::engine {

namespace {
// Greedy word wrap by measured width.
std::vector<std::string> wrap(Display& d, const std::string& text, double size, double maxW) {
    std::vector<std::string> lines;
    std::string line, word;
    auto flush = [&](const std::string& w) {
        const std::string candidate = line.empty() ? w : line + " " + w;
        // A line breaks before the word that would overflow it. The empty-line test gives a word
        // wider than maxW a line to itself, unsplit.
        if (!line.empty() && d.measureText("default", size, candidate).first > maxW) {
            lines.push_back(line);
            line = w;
        } else {
            line = candidate;
        }
    };
    for (char c : text) {
        if (c == ' ') {
            if (!word.empty()) flush(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) flush(word);
    if (!line.empty()) lines.push_back(line);
    return lines;
}
}  // namespace

int Alerts::show(const std::string& title, const std::string& message, std::vector<std::string> buttons,
                 std::function<void(int)> listener) {
    // At least one button must exist: the width sum below divides by the count, and Return answers
    // with index 0.
    if (buttons.empty()) buttons.push_back("OK");
    Display& d = rt_.display();
    const double W = rt_.contentWidth(), H = rt_.contentHeight();
    Open o;
    o.id = nextId_++;
    o.info = {title, message, buttons, {}};
    o.listener = std::move(listener);
    o.group = d.newGroup(rt_.overlay());
    o.group.setName("alert");
    // The backdrop takes every touch: the alert is modal.
    Obj back = d.newRect(o.group, W / 2, H / 2, W * 2, H * 2, Color{0, 0, 0, 150});
    back.setTouchListener([](const TouchEvent&) { return true; });
    back.setTapListener([](const TapEvent&) { return true; });
    const double pw = std::min(280.0, W - 24);
    const auto lines = wrap(d, message, 13, pw - 28);
    const double btnH = 38;
    // A two-line message gives 20 + 24 + 36 + 16 + 38 + 14 = 148 units.
    const double ph = 20 + 24 + lines.size() * 18 + 16 + btnH + 14;
    const double top = H / 2 - ph / 2;
    d.newRect(o.group, W / 2, H / 2, pw + 4, ph + 4, Color{0, 200, 255, 200});
    d.newRect(o.group, W / 2, H / 2, pw, ph, Color{18, 20, 44, 250});
    Obj t = d.newText(o.group, title, W / 2, top + 28, "default", 16, Color{255, 255, 255, 255});
    t.setName("alertTitle");
    double y = top + 56;
    for (auto& l : lines) {
        d.newText(o.group, l, W / 2, y, "default", 13, Color{200, 215, 240, 255});
        y += 18;
    }
    const int n = static_cast<int>(buttons.size());
    // With pw 280 and two buttons, bw is (280 - 20 - 8) / 2 = 126, and the centres lie 73 and 207
    // units from the panel's left edge.
    const double gap = 8, bw = (pw - 20 - gap * (n - 1)) / n;
    const double by = top + ph - 14 - btnH / 2;
    const int id = o.id;
    for (int i = 0; i < n; ++i) {
        const double bx = W / 2 - pw / 2 + 10 + bw / 2 + i * (bw + gap);
        Obj b = d.newRect(o.group, bx, by, bw, btnH, Color{0, 120, 170, 255});
        b.setName("alertButton" + std::to_string(i));
        d.newText(o.group, buttons[i], bx, by, "default", 14, Color{255, 255, 255, 255});
        // Captures the id, since o is about to be moved and entries shift as alerts close.
        b.setTapListener([this, id, i](const TapEvent&) {
            close(id, i);
            return true;
        });
        o.info.buttonCentres.emplace_back(bx, by);
    }
    open_.push_back(std::move(o));
    return id;
}

void Alerts::close(int id, int index) {
    // An id already closed is not found, so a listener is called at most once.
    auto it = std::find_if(open_.begin(), open_.end(), [id](auto& o) { return o.id == id; });
    if (it == open_.end()) return;
    // Moved out and erased before the listener runs, so that it may open or close alerts itself
    // without disturbing this entry.
    Open o = std::move(*it);
    open_.erase(it);
    o.group.removeSelf();
    if (o.listener) o.listener(index);
}

std::vector<AlertInfo> Alerts::open() const {
    std::vector<AlertInfo> v;
    for (auto& o : open_) v.push_back(o.info);
    return v;
}

// Return picks the first button, Escape closes without one.
bool Alerts::handleKey(const std::string& key) {
    if (open_.empty()) return false;
    const int id = open_.back().id;
    if (key == "Return") {
        close(id, 0);
        return true;
    }
    if (key == "Escape" || key == "AC Back") {
        close(id, -1);
        return true;
    }
    return false;
}

}  // namespace rk::engine
