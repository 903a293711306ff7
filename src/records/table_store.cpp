#include "records/table_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

#include "engine/files.hpp"
#include "engine/json_text.hpp"
#include "engine/platform/storage.hpp"

namespace rk::records {

namespace fs = std::filesystem;

namespace {

// Writes the file whole; only a file that changed is then kept where the platform keeps
// saves (a browser's IndexedDB), at once: nothing else is written over.
bool writeSaved(const fs::path& target, const std::string& text) {
    if (!engine::writeFileWhole(target, text).empty()) return false;
    engine::documentWritten(target.string());
    return true;
}

enum class Opened { Yes, Missing, Refused };

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Opens a saved file for reading: never through a symbolic link, never waiting on a
// pipe, only a regular file of a sane size. *why says what stopped it.
Opened openForReading(const fs::path& path, Fd& f, std::string* why) {
    f.fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (f.fd < 0) {
        if (errno == ENOENT) return Opened::Missing;
        *why = errno == ELOOP ? "it is a symbolic link" : std::strerror(errno);
        return Opened::Refused;
    }
    struct stat st {};
    if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = "it is not a regular file";
        return Opened::Refused;
    }
    if (static_cast<std::size_t>(st.st_size) > kMaxTableBytes) {
        *why = "it is larger than " + std::to_string(kMaxTableBytes) + " bytes";
        return Opened::Refused;
    }
    return Opened::Yes;
}

Opened readWhole(const fs::path& path, std::string& text, std::string* why) {
    Fd f;
    const Opened o = openForReading(path, f, why);
    if (o != Opened::Yes) return o;
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(f.fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            *why = std::strerror(errno);
            return Opened::Refused;
        }
        text.append(buf, static_cast<std::size_t>(n));
        if (text.size() > kMaxTableBytes) {
            *why = "it is larger than " + std::to_string(kMaxTableBytes) + " bytes";
            return Opened::Refused;
        }
    }
    return Opened::Yes;
}

// Said once per file, reason and run: every screen that reads the table would say it
// again.
void reportUnopenable(const fs::path& path, const std::string& why) {
    static std::set<std::string> told;
    if (!told.insert(path.string() + "\n" + why).second) return;
    std::fprintf(stderr,
                 "saved table %s cannot be read (%s): the game goes on with its defaults and leaves the file as it "
                 "is\n",
                 path.filename().c_str(), why.c_str());
}

}  // namespace

bool isFlatTable(const Table& t) {
    if (!t.is_object()) return false;
    for (const auto& [key, value] : t.items())
        if (!value.is_number() && !value.is_string() && !value.is_boolean()) return false;
    return true;
}

// A table that does not decode is read as missing, and its next save replaces it: keep
// a copy beside it first, so that nothing a player had is lost without a trace.
void TableStore::keepUnreadable(const std::string& fileName, const std::string& text, const std::string& why) const {
    if (text.empty()) return;
    const fs::path copy = fs::path(folder_) / (fileName + ".unreadable");
    std::string kept, ignored;
    if (readWhole(copy, kept, &ignored) == Opened::Yes && kept == text) return;  // kept and reported already
    const bool ok = writeSaved(copy, text);
    std::fprintf(stderr, "saved table %s %s: starting from its defaults; %s\n", fileName.c_str(), why.c_str(),
                 ok ? ("its text is kept in " + copy.filename().string()).c_str() : "its text could not be kept");
}

bool TableStore::save(const Table& table, const std::string& fileName) const {
    const fs::path target = fs::path(folder_) / fileName;
    if (!isFlatTable(table)) {
        std::fprintf(stderr, "saved table %s: not written, it is not a flat table\n", fileName.c_str());
        return false;
    }
    // What is there now is either a table, kept aside when it does not decode, or left
    // alone when it cannot be read.
    std::string old, why;
    const Opened o = readWhole(target, old, &why);
    if (o == Opened::Refused) {
        reportUnopenable(target, why);
        return false;
    }
    if (o == Opened::Yes) decode(fileName, old);
    return writeSaved(target, table.dump());
}

std::optional<Table> parseTable(std::string_view text, std::string* why) {
    // Depth 1: a flat object. Anything nested stops the parse where it starts.
    engine::JsonFault fault = engine::JsonFault::None;
    auto t = engine::parseJson(text, 1, &fault);
    if (t && isFlatTable(*t)) return t;
    if (why)
        *why = fault == engine::JsonFault::NotJson ? "is not JSON"
               : !t || t->is_object()              ? "holds something other than numbers, texts and true/false"
                                                   : "is not a JSON object";
    return std::nullopt;
}

// The flat table in text; when there is none, the text is kept aside.
std::optional<Table> TableStore::decode(const std::string& fileName, const std::string& text) const {
    std::string why;
    auto t = parseTable(text, &why);
    if (!t) keepUnreadable(fileName, text, why);
    return t;
}

TableRead TableStore::read(const std::string& fileName) const {
    const fs::path path = fs::path(folder_) / fileName;
    std::string text, why;
    switch (readWhole(path, text, &why)) {
        case Opened::Missing:
            return {TableState::Missing};
        case Opened::Refused:
            reportUnopenable(path, why);
            return {TableState::Unopenable};
        case Opened::Yes:
            break;
    }
    auto t = decode(fileName, text);
    if (!t) return {TableState::Undecodable};
    return {TableState::Loaded, std::move(*t)};
}

std::optional<Table> TableStore::load(const std::string& fileName) const {
    TableRead r = read(fileName);
    if (r.state != TableState::Loaded) return std::nullopt;
    return std::move(r.table);
}

}  // namespace rk::records
