#pragma once
// numberOfWins.json: the solo wins against the computer, one count per difficulty level
// under the level's winsKey (records/difficulties.hpp).
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/params.hpp"
#include "records/difficulties.hpp"
#include "records/store.hpp"

namespace rk::records {

struct Wins {
    // Nothing where the table holds no count from 0 to 2^53 under the level's key (absent,
    // a fraction, a negative or larger number, a text): Stats shows 0 there, and no count
    // achievement is asked for it.
    std::array<std::optional<std::uint64_t>, kLevelCount> counts{};

    std::optional<std::uint64_t> count(const Difficulty& d) const { return counts[indexOf(d)]; }
    std::uint64_t shown(const Difficulty& d) const { return count(d).value_or(0); }

    // A table with no win yet at any level.
    static Wins zeros();

    // What to do when there is no wins table yet (missing, or not a JSON object): a
    // fresh start, which writes zeros (unless another game has made the table meanwhile);
    // Stats' fresh start empties the achieved record too. A table that is there but
    // cannot be read is no fresh start: nothing is written, and it reads as zeros.
    enum class FreshStart { WinsOnly, AlsoAchieved };
    static Wins load(const TableStore& tables, FreshStart fresh);
    // Replaces the table whole with these counts (a reset).
    void save(const TableStore& tables) const;

    // One more win at level (none: a level that counts nowhere, or the computer won),
    // counted in the table as saved now so that a win another game saved meanwhile counts
    // too, and the table saved whoever won. When it cannot be saved, counted in this copy.
    // A count at 2^53 stays there. Gives the counts as they are now.
    Wins withWin(const TableStore& tables, const Difficulty* level) const;

    // The counts as a table, and back: a caller of these two
    // holds JSON, so it includes <nlohmann/json.hpp>.
    Table toTable() const;
    static Wins fromTable(const Table& t);

    // The counts in a scene's parameters, one number a level under "prefix.winsKey"
    // ("NOW.beginner"), and back: a level with no count there has none.
    void putInto(engine::Params& params, std::string_view prefix) const;
    static Wins fromParams(const engine::Params& params, std::string_view prefix);
};

// The match result's parameters hold the wins as counted after the match under this prefix.
inline constexpr std::string_view kMatchResultWins = "NOW";

}  // namespace rk::records
