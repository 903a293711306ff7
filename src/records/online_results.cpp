#include "records/online_results.hpp"

#include "records/tables.hpp"

namespace rk::records {

OnlineResults readOnlineResults(const TableStore& tables) {
    const TableRead r = tables.read(kOnlineResultsFile);
    OnlineResults out;
    if (r.state != TableState::Loaded) return out;
    out.wins = readCount(r.table, "wins").value_or(0);
    out.losses = readCount(r.table, "losses").value_or(0);
    out.forfeits = readCount(r.table, "forfeits").value_or(0);
    return out;
}

namespace {
// A key without a count starts again from 0; a count at the top of the range stays there.
void countOne(Table& t, const char* key) {
    const std::uint64_t n = readCount(t, key).value_or(0);
    t[key] = n < kMaxCount ? n + 1 : n;
}
}  // namespace

void recordOnlineResult(const TableStore& tables, bool won, bool forfeit) {
    tables.update(kOnlineResultsFile, [&](Table& t) {
        countOne(t, won ? "wins" : "losses");
        if (forfeit) countOne(t, "forfeits");
    });
}

}  // namespace rk::records
