// The saved-table loader on any bytes: it never crashes, and what it accepts is a flat
// table that reads back unchanged once written.
#include <cstdint>
#include <string_view>

#include "records/table_store.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto table = rk::records::parseTable(text);
    if (!table) return 0;
    if (!rk::records::isFlatTable(*table)) __builtin_trap();
    const auto again = rk::records::parseTable(table->dump());
    if (!again || *again != *table) __builtin_trap();
    return 0;
}
