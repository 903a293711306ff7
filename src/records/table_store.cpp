#include "records/table_store.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace rk::records {

namespace fs = std::filesystem;

bool TableStore::save(const Table& table, const std::string& fileName) const {
    const fs::path target = fs::path(folder_) / fileName;
    const fs::path tmp = fs::path(folder_) / ("." + fileName + ".tmp");
    const std::string text = table.dump();
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = (std::fflush(f) == 0) && ok;
    ok = (fsync(fileno(f)) == 0) && ok;
    ok = (std::fclose(f) == 0) && ok;
    std::error_code ec;
    if (ok) fs::rename(tmp, target, ec);
    if (!ok || ec) {
        fs::remove(tmp, ec);
        return false;
    }
    return true;
}

std::optional<Table> TableStore::load(const std::string& fileName) const {
    std::ifstream in(fs::path(folder_) / fileName, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream ss;
    ss << in.rdbuf();
    Table t = Table::parse(ss.str(), nullptr, /*allow_exceptions=*/false);
    if (t.is_discarded() || !t.is_object()) return std::nullopt;
    return t;
}

}  // namespace rk::records
