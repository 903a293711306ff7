/*
 * Moves the volume and both mallets between the saved table and a UserDefaults copy. Loading keeps
 * only values of the expected type and leaves the rest empty, and saving skips whatever is empty.
 * Both directions build their keys with the same helpers, so a renamed key changes for reading and
 * writing together.
 */
#include "records/user_defaults.hpp"

#include <algorithm>
#include <cmath>

#include "engine/json_text.hpp"
#include "records/table_store.hpp"
#include "records/tables.hpp"

namespace rk::records {

namespace {
constexpr const char* kVolumeKey = "volume";

std::string colourKey(int player) { return "player" + std::to_string(player) + "Mallet"; }
std::string xKey(int player) { return colourKey(player) + "_X_Position"; }
std::string yKey(int player) { return colourKey(player) + "_Y_Position"; }

// Whole numbers count too, so 50 reads as 50.0, while the text "50" reads as nothing.
std::optional<double> numberAt(const Table& t, const std::string& key) {
    const auto it = t.find(key);
    if (it == t.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}
}  // namespace

// player must be 1 or 2, since it indexes the defaults unchecked.
std::string UserDefaults::Mallet::shown(int player) const {
    return knownColour() ? *colour : kDefaultMalletColours[player - 1];
}

double UserDefaults::volumeFraction() const {
    if (!volume || !std::isfinite(*volume)) return 1.0;
    double v = *volume;
    // 50 becomes 0.5 and 250 ends clamped at 1, but exactly 1 stays full volume, not one percent.
    if (v > 1) v /= 100;
    return std::clamp(v, 0.0, 1.0);
}

UserDefaults UserDefaults::load(const TableStore& tables) {
    const Table t = tables.load(kUserDefaultsFile).value_or(Table::object());
    UserDefaults u;
    for (int player : {1, 2}) {
        Mallet& m = u.mallet(player);
        const auto c = t.find(colourKey(player));
        m.stored = c != t.end();
        if (m.stored) {
            if (c->is_string()) m.colour = c->get<std::string>();
            m.storedText = engine::consoleText(c->dump());
        }
        // A position is both numbers or none.
        m.x = numberAt(t, xKey(player));
        m.y = numberAt(t, yKey(player));
        // Half a position is dropped here, so save never writes one coordinate without the other.
        if (!m.x || !m.y) m.x = m.y = std::nullopt;
    }
    u.volume = numberAt(t, kVolumeKey);
    return u;
}

void UserDefaults::save(const TableStore& tables, unsigned changed) const {
    // The change may run again on another tab's copy: it holds copies, not this.
    tables.update(kUserDefaultsFile, [u = *this, changed](Table& t) {
        // With only kVolume changed, the volume is overwritten while mallet keys are added only
        // where absent.
        auto put = [&](const std::string& key, bool partChanged, const auto& value) {
            if (partChanged || !t.contains(key)) t[key] = value;
        };
        for (int player : {1, 2}) {
            const Mallet& m = u.mallet(player);
            const bool mine = (changed & malletPart(player)) != 0;
            if (m.colour) put(colourKey(player), mine, *m.colour);
            if (m.x && m.y) {
                put(xKey(player), mine, *m.x);
                put(yKey(player), mine, *m.y);
            }
        }
        if (u.volume) put(kVolumeKey, (changed & kVolume) != 0, *u.volume);
    });
}

}  // namespace rk::records
