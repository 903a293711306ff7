#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace rk::records {

// A saved table: one flat JSON object (texts to numbers, texts or booleans).
using Table = nlohmann::json;

// What a load found.
enum class TableState {
    Loaded,
    Missing,      // no such file: a first run
    Undecodable,  // not a flat object of numbers, texts and true/false: kept as NAME.unreadable
    Unopenable,   // there, but it cannot be read (no permission, a link, a folder, too big)
};

struct TableRead {
    TableState state = TableState::Missing;
    Table table = Table::object();  // empty unless loaded
};

// True for the one shape a saved table may have: an object whose members are numbers,
// texts or true/false values. Nothing nested, no lists, no nulls.
bool isFlatTable(const Table& t);

// The table that text holds, or nothing when it is not a flat table; *why says what is
// wrong with it.
std::optional<Table> parseTable(std::string_view text, std::string* why = nullptr);

// Tables larger than this are not read: no saved table comes near it.
inline constexpr std::size_t kMaxTableBytes = 1 << 20;

// Reads and writes saved tables as JSON files in one folder. No cache, no open file
// between calls. Files are opened without following symbolic links.
class TableStore {
public:
    explicit TableStore(std::string folder) : folder_(std::move(folder)) {}
    // Replaces the whole file with the table's JSON text. The write goes to a temporary
    // file first and is renamed over the old one, so a crash never leaves a torn table.
    // False, and the file left as it is, when the table is not flat or when a file is
    // there that cannot be opened for reading: what it holds is never written over.
    bool save(const Table& table, const std::string& fileName) const;
    // The decoded table, or nothing when the file is missing, undecodable or cannot be
    // opened (see read()).
    std::optional<Table> load(const std::string& fileName) const;
    // The same, saying which. The text of an undecodable file is kept beside it as
    // NAME.unreadable; a file that cannot be opened is reported once per run.
    TableRead read(const std::string& fileName) const;
    const std::string& folder() const { return folder_; }

private:
    std::string folder_;
    void keepUnreadable(const std::string& fileName, const std::string& text, const std::string& why) const;
    std::optional<Table> decode(const std::string& fileName, const std::string& text) const;
};

}  // namespace rk::records
