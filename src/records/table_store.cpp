#include "records/table_store.hpp"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace rk::records {

namespace fs = std::filesystem;

// A table that does not decode is read as missing, and its next save replaces it: keep
// a copy beside it first, so that nothing a player had is lost without a trace.
void TableStore::keepUnreadable(const std::string& fileName, const std::string& text) const {
    if (text.empty()) return;
    const fs::path copy = fs::path(folder_) / (fileName + ".unreadable");
    {
        std::ifstream old(copy, std::ios::binary);
        std::stringstream ss;
        if (old) ss << old.rdbuf();
        if (old && ss.str() == text) return;  // kept and reported already
    }
    std::ofstream(copy, std::ios::binary) << text;
    std::fprintf(stderr, "saved table %s is not a JSON object: starting from its defaults; its text is kept in %s\n",
                 fileName.c_str(), copy.filename().c_str());
}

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
    const std::string text = ss.str();
    Table t = Table::parse(text, nullptr, /*allow_exceptions=*/false);
    if (t.is_discarded() || !t.is_object()) {
        keepUnreadable(fileName, text);
        return std::nullopt;
    }
    return t;
}

}  // namespace rk::records
