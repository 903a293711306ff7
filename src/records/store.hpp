#pragma once
// The store of the saved tables, as the rest of the game holds it: no JSON here. The
// tables' own shapes are the structs of records/ (wins.hpp, user_defaults.hpp, ...);
// records/table_store.hpp has the JSON side, for records/ and the services.
#include <cstddef>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace rk::records {

// A saved table: one flat JSON object (texts to numbers, texts or booleans).
using Table = nlohmann::json;

// What a load found.
enum class TableState {
    Loaded,       // also a table with members that were not flat: those are dropped
    Missing,      // no such file: a first run
    Undecodable,  // not a JSON object: kept as NAME.unreadable
    Unopenable,   // there, but it cannot be read (no permission, a folder, a pipe, too big)
};

struct TableRead;  // records/table_store.hpp

// Tables larger than this are not read: no saved table comes near it.
inline constexpr std::size_t kMaxTableBytes = 1 << 20;

// Called once a table could not be written (each time); empty for none. One listener
// for the whole process: the game shows the player a note.
void setSaveFailureListener(std::function<void()> listener);

// The advisory lock (flock) of one file of a folder, shared by every game process on it,
// held for as long as this lives: on ".NAME.lock" beside the file, which stays (removing
// it would race with its next user). A file system without locks goes on without it
// (said once).
class FileLock {
public:
    FileLock(const std::string& folder, const std::string& fileName);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_ = -1;
};

// Reads and writes saved tables as JSON files in one folder. No cache, no open file
// between calls. A symbolic link is followed, and a save writes through it to the file
// it names. An empty folder name keeps the tables in memory, for this process only.
class TableStore {
public:
    explicit TableStore(std::string folder) : folder_(std::move(folder)) {}
    // Replaces the whole file with the table's JSON text. The write goes to a temporary
    // file of its own first and is renamed over the old one, so neither a crash nor a
    // reader in another process ever sees a torn table. False, and the file left as it
    // is, when the table is not flat, when the write fails (said once per table and
    // reason), or when a file is there that cannot be opened for reading: what it holds
    // is never written over.
    bool save(const Table& table, const std::string& fileName) const;
    // Read, change, write, under a lock of the table shared with other processes: change
    // gets the table as saved now (base, or an empty table, when there is none or it does
    // not decode) and changes only its own keys, so what another game wrote meanwhile is
    // kept. Gives the table as written, or nothing when it could not be read or written.
    // A browser tab may run change again a moment later, on a copy another tab saved
    // meanwhile: it must hold what it uses by value (no references, no scene's this).
    std::optional<Table> update(const std::string& fileName, std::function<void(Table&)> change) const;
    std::optional<Table> update(const std::string& fileName, std::function<void(Table&)> change,
                                const Table& base) const;
    // The decoded table, or nothing when the file is missing, undecodable or cannot be
    // opened (see read()).
    std::optional<Table> load(const std::string& fileName) const;
    // The same, saying which. The text of an undecodable file, or of one with members
    // that are not flat, is kept beside it as NAME.unreadable (the latter is then
    // written back with its flat members); a file that cannot be opened is reported
    // once per run.
    TableRead read(const std::string& fileName) const;
    const std::string& folder() const { return folder_; }
    bool inMemory() const { return folder_.empty(); }

private:
    std::string folder_;
    void keepUnreadable(const std::string& fileName, const std::string& text, const std::string& why) const;
    std::optional<Table> decode(const std::string& fileName, const std::string& text, bool* dropped) const;
};

}  // namespace rk::records
