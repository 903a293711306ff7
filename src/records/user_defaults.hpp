#pragma once
// userDefaults.json: the music volume and each player's mallet colour, with where the
// settings screen's picker shows that colour's swatch.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "records/store.hpp"

namespace rk::records {

// The mallet colours, in the order of the settings screen's swatches; each is the first
// word of its mallet's pictures ("blueMallet.png", "Images/blueMalletGlow.png").
inline constexpr const char* kMalletColours[] = {"yellow", "red", "blue", "green"};
// Player 1's (the bottom mallet) and player 2's colour until one is picked.
inline constexpr const char* kDefaultMalletColours[] = {"yellow", "red"};

inline bool isMalletColour(std::string_view c) {
    for (const char* known : kMalletColours)
        if (c == known) return true;
    return false;
}

struct UserDefaults {
    struct Mallet {
        bool stored = false;                // the table has the colour's key, whatever it holds
        std::optional<std::string> colour;  // what it holds, when that is a text
        std::string storedText;             // what it holds, as console-safe text (for a message)
        // Where the picker's highlight stands, in the picker's own coordinates; only the
        // settings screen writes it, so colours written by a match carry none.
        std::optional<double> x, y;

        // The colour to draw: the stored one when it is one of the four, else the player's
        // default.
        std::string shown(int player) const;
        bool knownColour() const { return colour && isMalletColour(*colour); }
    };
    std::array<Mallet, 2> mallets;  // player 1's, player 2's
    std::optional<double> volume;   // as stored, when a number

    Mallet& mallet(int player) { return mallets[static_cast<std::size_t>(player - 1)]; }
    const Mallet& mallet(int player) const { return mallets[static_cast<std::size_t>(player - 1)]; }

    // The master volume from 0 to 1: absent (or not a finite number) is full volume; a
    // value above 1 is an old percentage.
    double volumeFraction() const;

    // A missing or unreadable table reads as empty.
    static UserDefaults load(const TableStore& tables);

    // The parts a save names as changed.
    enum Part : unsigned { kVolume = 1, kMallet1 = 2, kMallet2 = 4 };
    static constexpr unsigned malletPart(int player) { return player == 1 ? kMallet1 : kMallet2; }
    // Into the table as saved now: the changed parts, and every other part this copy
    // holds that the file lacks (a default); what another game wrote meanwhile is kept.
    void save(const TableStore& tables, unsigned changed) const;
};

}  // namespace rk::records
