/*
 * Reads and raises win counts inside a table held in memory; saving the table is left to the
 * caller.
 */
#include "records/tables.hpp"

#include <cstdio>

#include "engine/json_text.hpp"

namespace rk::records {

std::optional<std::uint64_t> readCount(const Table& wins, const char* key) {
    if (!wins.is_object()) return std::nullopt;
    const auto it = wins.find(key);
    if (it == wins.end()) return std::nullopt;
    return engine::wholeNumber(*it, kMaxCount);
}

void countWin(Table& wins, const char* key) {
    const auto before = readCount(wins, key);
    // An absent key is an ordinary first win and stays silent; a value that is no count is
    // reported before it is replaced.
    if (!before && wins.contains(key))
        std::fprintf(stderr, "%s: \"%s\" holds %s, not a count from 0 to 2^53: counting from 0\n", kWinsFile, key,
                     engine::consoleText(wins[key].dump()).c_str());
    const std::uint64_t n = before.value_or(0);
    wins[key] = n < kMaxCount ? n + 1 : n;
}

}  // namespace rk::records
