#pragma once
// onlineResults.json: the results of online matches, in a table of their own: wins and
// losses (forfeits included), and how many of them ended by a forfeit, either way.
#include <cstdint>

#include "records/store.hpp"

namespace rk::records {

struct OnlineResults {
    std::uint64_t wins = 0, losses = 0, forfeits = 0;

    // A missing or unreadable table, or a key without a count, reads 0.
    static OnlineResults load(const TableStore& tables);
    // One more result, counted in the table as saved now; its other keys stay as they are.
    static void record(const TableStore& tables, bool won, bool forfeit);
};

}  // namespace rk::records
