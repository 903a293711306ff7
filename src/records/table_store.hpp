#pragma once
// The JSON side of the saved tables: for records/ and the services' own files. The rest
// of the game uses the typed tables of records/ over records/store.hpp.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/store.hpp"

namespace rk::records {

struct TableRead {
    TableState state = TableState::Missing;
    Table table = Table::object();  // empty unless loaded
};

// True for the one shape a saved table may have: an object whose members are numbers,
// texts or true/false values. Nothing nested, no lists, no nulls.
bool isFlatTable(const Table& t);

// The flat members of the JSON object that text holds, or nothing when it holds no
// object (or anything after it); *why says what is wrong. Members that are lists,
// objects or null are left out and named in *dropped.
std::optional<Table> parseTable(std::string_view text, std::string* why = nullptr,
                                std::vector<std::string>* dropped = nullptr);

// A count is a whole number from 0 to 2^53, the range a JSON number holds exactly
// everywhere. Anything else under a count's key (negative, a fraction, beyond 2^53, not
// a number) reads as if the key were absent.
inline constexpr std::uint64_t kMaxCount = std::uint64_t{1} << 53;

// The count under key, or nothing when the table holds no count there.
std::optional<std::uint64_t> readCount(const Table& t, const char* key);

// One more under key: a key without a count starts again from 0 (said on standard error,
// naming the file and what was there); a count at the top of the range stays there.
void countOne(Table& t, const char* key, const char* fileName);

}  // namespace rk::records
