#pragma once
// The results of online matches, in a table of their own: wins and losses (forfeits
// included), and how many of them ended by a forfeit, either way.
#include <cstdint>

#include "records/table_store.hpp"

namespace rk::records {

inline constexpr const char* kOnlineResultsFile = "onlineResults.json";

struct OnlineResults {
    std::uint64_t wins = 0, losses = 0, forfeits = 0;
};

// What the table holds; a missing or unreadable table, or a key without a count, reads 0.
OnlineResults readOnlineResults(const TableStore& tables);

// One more result; the other keys of the table stay as they are.
void recordOnlineResult(const TableStore& tables, bool won, bool forfeit);

}  // namespace rk::records
