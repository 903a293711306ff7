/*
 * Converts the win counts between the saved table, scene parameters and a Wins copy, and counts
 * new wins. Each conversion walks kDifficulties, so a level's key and its index stay paired.
 * Levels without a count are left out when writing and come back empty when read.
 */
#include "records/wins.hpp"

#include "records/table_store.hpp"
#include "records/tables.hpp"

namespace rk::records {

Wins Wins::zeros() {
    Wins w;
    w.counts.fill(0);
    return w;
}

Table Wins::toTable() const {
    Table t = Table::object();
    for (const Difficulty& d : kDifficulties)
        if (count(d)) t[d.winsKey] = *count(d);
    return t;
}

Wins Wins::fromTable(const Table& t) {
    Wins w;
    for (const Difficulty& d : kDifficulties) w.counts[indexOf(d)] = readCount(t, d.winsKey);
    return w;
}

void Wins::putInto(engine::Params& params, std::string_view prefix) const {
    for (const Difficulty& d : kDifficulties)
        if (count(d)) params.set(std::string(prefix) + "." + d.winsKey, *count(d));
}

Wins Wins::fromParams(const engine::Params& params, std::string_view prefix) {
    Wins w;
    for (const Difficulty& d : kDifficulties)
        w.counts[indexOf(d)] = params.wholeNumber(std::string(prefix) + "." + d.winsKey, kMaxCount);
    return w;
}

Wins Wins::load(const TableStore& tables, FreshStart fresh) {
    TableRead r = tables.read(kWinsFile);
    // Returning before the update below keeps a file that could not be opened from being replaced
    // by zeros.
    if (r.state == TableState::Unopenable) return zeros();
    if (r.state == TableState::Loaded) return fromTable(r.table);
    // No table yet: a fresh start. Made unless another game has made it meanwhile.
    const Table made = tables
                           .update(
                               kWinsFile, [](Table&) {}, zeros().toTable())
                           .value_or(zeros().toTable());
    if (fresh == FreshStart::AlsoAchieved) tables.save(Table::object(), kAchievedFile);
    return fromTable(made);
}

void Wins::save(const TableStore& tables) const { tables.save(toTable(), kWinsFile); }

Wins Wins::withWin(const TableStore& tables, const Difficulty* level) const {
    const char* key = level ? level->winsKey : nullptr;
    // Shared by the saved path and the fallback, so both count alike; a null key leaves the table
    // unchanged but still lets it be saved.
    auto count = [key](Table& t) {
        if (key) countOne(t, key, kWinsFile);
    };
    const Table base = toTable();
    std::optional<Table> now = tables.update(kWinsFile, count, base);
    // With 4 held here and 6 in the file, a successful update gives 7; a failed one counts from
    // this copy and gives 5.
    if (!now) {
        now = base;
        count(*now);
    }
    return fromTable(*now);
}

}  // namespace rk::records
