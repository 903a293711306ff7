#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace rk::records {

// A saved table: one flat JSON object (texts to numbers, texts or booleans).
using Table = nlohmann::json;

// Reads and writes saved tables as JSON files in one folder. No cache, no open file
// between calls.
class TableStore {
public:
    explicit TableStore(std::string folder) : folder_(std::move(folder)) {}
    // Replaces the whole file with the table's JSON text. The write goes to a temporary
    // file first and is renamed over the old one, so a crash never leaves a torn table.
    bool save(const Table& table, const std::string& fileName) const;
    // The decoded table, or nothing when the file is missing, unreadable or not a JSON
    // object; the text of a file that does not decode is kept beside it as
    // NAME.unreadable.
    std::optional<Table> load(const std::string& fileName) const;
    const std::string& folder() const { return folder_; }

private:
    std::string folder_;
    void keepUnreadable(const std::string& fileName, const std::string& text) const;
};

}  // namespace rk::records
