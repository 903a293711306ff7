/*
 * Keeps the tally of online matches: load turns the saved table into three counts, and record adds
 * one finished match in a single update of that table.
 */
#include "records/online_results.hpp"

#include "records/table_store.hpp"
#include "records/tables.hpp"

namespace rk::records {

namespace {
constexpr const char* kWinsKey = "wins";
constexpr const char* kLossesKey = "losses";
constexpr const char* kForfeitsKey = "forfeits";
}  // namespace

OnlineResults OnlineResults::load(const TableStore& tables) {
    const TableRead r = tables.read(kOnlineResultsFile);
    OnlineResults out;
    if (r.state != TableState::Loaded) return out;
    out.wins = readCount(r.table, kWinsKey).value_or(0);
    out.losses = readCount(r.table, kLossesKey).value_or(0);
    out.forfeits = readCount(r.table, kForfeitsKey).value_or(0);
    return out;
}

void OnlineResults::record(const TableStore& tables, bool won, bool forfeit) {
    tables.update(kOnlineResultsFile, [won, forfeit](Table& t) {
        // A key without a count starts again from 0, silently.
        countOne(t, won ? kWinsKey : kLossesKey, nullptr);
        // Counted on top of the win or loss: from 2 losses and 0 forfeits, a match lost by forfeit
        // leaves 3 and 1.
        if (forfeit) countOne(t, kForfeitsKey, nullptr);
    });
}

}  // namespace rk::records
