#include "records/table_store.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "engine/files.hpp"
#include "engine/json_text.hpp"

namespace rk::records {

namespace fs = std::filesystem;

namespace {

std::mutex& reportMutex() {
    static std::mutex m;
    return m;
}

std::function<void()>& saveFailureListener() {
    static std::function<void()> f;
    return f;
}

enum class Opened { Yes, Missing, Refused };

struct Fd {
    int fd = -1;
    Fd() = default;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

std::string tooBig() { return "it is larger than " + std::to_string(kMaxTableBytes) + " bytes"; }

// Opens a saved file for reading, through symbolic links: never waiting on a pipe, only
// a regular file of a sane size. *why says what stopped it.
Opened openForReading(const fs::path& path, Fd& f, std::string* why) {
    f.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (f.fd < 0) {
        if (errno == ENOENT) return Opened::Missing;  // a link to nothing too: a save makes its file
        *why = errno == ELOOP ? "it is a loop of symbolic links" : std::strerror(errno);
        return Opened::Refused;
    }
    struct stat st {};
    if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = S_ISDIR(st.st_mode)    ? "it is a folder"
               : S_ISFIFO(st.st_mode) ? "it is a pipe"
                                      : "it is not a regular file";
        return Opened::Refused;
    }
    if (static_cast<std::size_t>(st.st_size) > kMaxTableBytes) {
        *why = tooBig();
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
            *why = tooBig();
            return Opened::Refused;
        }
    }
    return Opened::Yes;
}

// Said once per file, reason and run: every screen that reads the table would say it
// again.
bool firstTime(const std::string& what) {
    static std::set<std::string> told;
    std::lock_guard<std::mutex> hold(reportMutex());
    return told.insert(what).second;
}

void reportUnopenable(const fs::path& path, const std::string& why) {
    if (!firstTime("open\n" + path.string() + "\n" + why)) return;
    std::fprintf(stderr,
                 "saved table %s cannot be read (%s): the game goes on with its defaults and leaves the file as it "
                 "is\n",
                 path.filename().c_str(), why.c_str());
}

void reportUnwritten(const fs::path& path, const std::string& why) {
    if (firstTime("write\n" + path.string() + "\n" + why))
        std::fprintf(stderr, "saved table %s could not be saved (%s): the game goes on with it in memory\n",
                     path.filename().c_str(), why.c_str());
    std::function<void()> listener;
    {
        std::lock_guard<std::mutex> hold(reportMutex());
        listener = saveFailureListener();
    }
    if (listener) listener();
}

// A name no other writer, in this process or another, picks at the same time.
std::string uniqueTag() {
    static std::atomic<unsigned> counter{0};
    const auto ns = std::chrono::steady_clock::now().time_since_epoch().count();
    return std::to_string(::getpid()) + "-" + std::to_string(++counter) + "-" +
           std::to_string(static_cast<unsigned long long>(ns) % 1000000007ULL);
}

// The file a write replaces: where the chain of symbolic links at path ends (path
// itself when it is none). Gives the reason when it cannot be followed.
std::string followLinks(fs::path& path) {
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {};
        if (hops == 40) return "it is a loop of symbolic links";
        char buf[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
        if (n < 0) return std::strerror(errno);
        const fs::path next(std::string(buf, static_cast<std::size_t>(n)));
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
}

// Writes bytes to a temporary file of its own beside the file at the end of path's
// links, syncs it and renames it over that file: the link stays a link, and a full
// disk, a kill or another writer never leaves a torn table. Gives the reason it
// failed, or an empty text.
std::string writeThrough(const fs::path& path, std::string_view bytes) {
    fs::path target = path;
    if (std::string why = followLinks(target); !why.empty()) return why;
    struct stat old {};
    const bool replacing = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    fs::path tmp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 8; ++attempt) {
        tmp = target.parent_path() / ("." + target.filename().string() + "." + uniqueTag() + ".tmp");
        // Made afresh: a link or anything else already in its place is never followed.
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return std::strerror(errno);
    if (replacing) (void)::fchmod(fd, old.st_mode & 07777);
    return engine::finishWriteWhole(fd, tmp, target, bytes);
}

// The tables of a game with no folder to keep them in: this process's only.
struct MemoryTables {
    std::mutex mutex;
    std::map<std::string, std::string> texts;
};
MemoryTables& memory() {
    static MemoryTables m;
    return m;
}

// nlohmann's SAX reader, walking any depth without building what it skips: the top
// object's members that are numbers, texts or true/false, and the names of the others.
struct FlatReader {
    Table out = Table::object();
    std::vector<std::string> dropped;
    std::string name;  // of the member being read
    int depth = 0;
    bool notObject = false;

    bool member(Table v) {
        if (depth == 0) return topIsNotObject();
        if (depth == 1) out[name] = std::move(v);
        return true;
    }
    bool topIsNotObject() {
        notObject = true;
        return false;
    }
    bool nested() {
        if (depth == 0) return false;
        if (depth == 1) dropped.push_back(name);
        ++depth;
        return true;
    }
    bool null() {
        if (depth == 0) return topIsNotObject();
        if (depth == 1) dropped.push_back(name);
        return true;
    }
    bool boolean(bool v) { return member(v); }
    bool number_integer(Table::number_integer_t v) { return member(v); }
    bool number_unsigned(Table::number_unsigned_t v) { return member(v); }
    bool number_float(Table::number_float_t v, const Table::string_t&) { return member(v); }
    bool string(Table::string_t& v) { return member(v); }
    bool binary(Table::binary_t&) { return null(); }
    bool start_object(std::size_t) {
        if (depth == 0) {
            depth = 1;
            return true;
        }
        return nested();
    }
    bool key(Table::string_t& k) {
        if (depth == 1) {
            // A member given twice: the last one counts, as in the parser; a list or
            // an object that came first is still something lost.
            out.erase(k);
            name = k;
        }
        return true;
    }
    bool end_object() {
        --depth;
        return true;
    }
    bool start_array(std::size_t) { return depth == 0 ? topIsNotObject() : nested(); }
    bool end_array() {
        --depth;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
};

std::string quotedList(const std::vector<std::string>& names) {
    std::string s;
    for (const auto& n : names) s += (s.empty() ? "\"" : ", \"") + engine::consoleText(n, 40) + "\"";
    return s;
}

}  // namespace

void setSaveFailureListener(std::function<void()> listener) {
    std::lock_guard<std::mutex> hold(reportMutex());
    saveFailureListener() = std::move(listener);
}

FileLock::FileLock(const std::string& folder, const std::string& fileName) {
    if (!engine::documentsShared()) return;  // a page: one thread, and its tabs share no file system
    const fs::path lockPath = fs::path(folder) / ("." + fileName + ".lock");
    fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    struct stat st {};
    if (fd_ < 0) return;  // the write that follows says why
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    // Another game holds it for one write, a few milliseconds, and never waits on
    // anything while it does: wait in the kernel's queue, where a game that writes
    // often cannot keep taking it first.
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        if (firstTime("lock\n" + lockPath.string()))
            std::fprintf(stderr, "%s: its lock %s could not be taken (%s): writing without it\n", fileName.c_str(),
                         lockPath.filename().c_str(), std::strerror(errno));
        return;
    }
}

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // lets go of the lock
}

bool isFlatTable(const Table& t) {
    if (!t.is_object()) return false;
    for (const auto& [key, value] : t.items())
        if (!value.is_number() && !value.is_string() && !value.is_boolean()) return false;
    return true;
}

std::optional<Table> parseTable(std::string_view text, std::string* why, std::vector<std::string>* dropped) {
    std::string none;
    if (!why) why = &none;
    // The parser takes a NUL byte for the end of the text: what follows would vanish
    // unseen. No JSON text holds one.
    if (text.find('\0') != std::string_view::npos) {
        *why = "is not JSON (it holds NUL bytes)";
        return std::nullopt;
    }
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        *why = "is empty";
        return std::nullopt;
    }
    FlatReader r;
    if (!Table::sax_parse(text, &r)) {
        *why = r.notObject ? "is not a JSON object" : "is not JSON";
        return std::nullopt;
    }
    if (dropped) *dropped = std::move(r.dropped);
    return std::move(r.out);
}

// A table that does not decode is read as missing, and its next save replaces it: keep
// a copy beside it first, so that nothing a player had is lost without a trace.
void TableStore::keepUnreadable(const std::string& fileName, const std::string& text, const std::string& why) const {
    const fs::path copy = fs::path(folder_) / (fileName + ".unreadable");
    std::string kept, ignored;
    if (readWhole(copy, kept, &ignored) == Opened::Yes && kept == text) return;  // kept and reported already
    const std::string err = writeThrough(copy, text);
    if (err.empty()) engine::documentWritten(copy.string());
    std::fprintf(stderr, "saved table %s %s; %s\n", fileName.c_str(), why.c_str(),
                 err.empty() ? ("its text is kept in " + copy.filename().string()).c_str()
                             : ("its text could not be kept (" + err + ")").c_str());
}

// The flat table in text; when there is none, or it had members that are not flat, the
// text is kept aside.
std::optional<Table> TableStore::decode(const std::string& fileName, const std::string& text, bool* dropped) const {
    std::string why;
    std::vector<std::string> bad;
    auto t = parseTable(text, &why, &bad);
    if (!t) {
        keepUnreadable(fileName, text, why + ": starting from its defaults");
    } else if (!bad.empty()) {
        keepUnreadable(fileName, text,
                       "has members that are lists, objects or null (" + quotedList(bad) + "): reading the others");
    }
    if (dropped) *dropped = t && !bad.empty();
    return t;
}

namespace {
bool writeTable(const std::string& folder, const std::string& fileName, const Table& table,
                engine::DocumentChange redo = {}) {
    const fs::path target = fs::path(folder) / fileName;
    const std::string why = writeThrough(target, table.dump());
    if (!why.empty()) {
        reportUnwritten(target, why);
        return false;
    }
    engine::documentWritten(target.string(), std::move(redo));
    return true;
}
}  // namespace

bool TableStore::save(const Table& table, const std::string& fileName) const {
    if (!isFlatTable(table)) {
        std::fprintf(stderr, "saved table %s: not written, it is not a flat table\n", fileName.c_str());
        return false;
    }
    if (inMemory()) {
        std::lock_guard<std::mutex> hold(memory().mutex);
        memory().texts[fileName] = table.dump();
        return true;
    }
    const FileLock lock(folder_, fileName);
    // What is there now is either a table, kept aside when it does not decode, or left
    // alone when it cannot be read.
    const fs::path target = fs::path(folder_) / fileName;
    std::string old, why;
    const Opened o = readWhole(target, old, &why);
    if (o == Opened::Refused) {
        reportUnopenable(target, why);
        return false;
    }
    if (o == Opened::Yes) decode(fileName, old, nullptr);
    return writeTable(folder_, fileName, table);
}

std::optional<Table> TableStore::update(const std::string& fileName, std::function<void(Table&)> change) const {
    return update(fileName, std::move(change), Table::object());
}

std::optional<Table> TableStore::update(const std::string& fileName, std::function<void(Table&)> change,
                                        const Table& base) const {
    auto changed = [&](Table t) -> std::optional<Table> {
        change(t);
        if (isFlatTable(t)) return t;
        std::fprintf(stderr, "saved table %s: not written, it is not a flat table\n", fileName.c_str());
        return std::nullopt;
    };
    if (inMemory()) {
        std::lock_guard<std::mutex> hold(memory().mutex);
        const auto it = memory().texts.find(fileName);
        auto t = changed(it == memory().texts.end() ? base : parseTable(it->second).value_or(base));
        if (t) memory().texts[fileName] = t->dump();
        return t;
    }
    const FileLock lock(folder_, fileName);
    const fs::path target = fs::path(folder_) / fileName;
    std::string text, why;
    const Opened o = readWhole(target, text, &why);
    if (o == Opened::Refused) {
        reportUnopenable(target, why);
        return std::nullopt;
    }
    auto t = changed(o == Opened::Yes ? decode(fileName, text, nullptr).value_or(base) : base);
    // The same change, for a copy of the table saved elsewhere meanwhile (a browser's
    // other tab): nothing when that copy is not a table.
    auto redo = [change, base](const std::optional<std::string>& now) -> std::optional<std::string> {
        Table t = now ? parseTable(*now).value_or(base) : base;
        change(t);
        if (!isFlatTable(t)) return std::nullopt;
        return t.dump();
    };
    if (!t || !writeTable(folder_, fileName, *t, std::move(redo))) return std::nullopt;
    return t;
}

TableRead TableStore::read(const std::string& fileName) const {
    if (inMemory()) {
        std::lock_guard<std::mutex> hold(memory().mutex);
        const auto it = memory().texts.find(fileName);
        if (it == memory().texts.end()) return {TableState::Missing};
        return {TableState::Loaded, parseTable(it->second).value_or(Table::object())};
    }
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
    bool dropped = false;
    auto t = decode(fileName, text, &dropped);
    if (!t) return {TableState::Undecodable};
    if (dropped) {
        // Its text is kept: the table goes back without what no reader can use, unless
        // another game has written it meanwhile.
        const FileLock lock(folder_, fileName);
        std::string now, ignored;
        if (readWhole(path, now, &ignored) == Opened::Yes && now == text) writeTable(folder_, fileName, *t);
    }
    return {TableState::Loaded, std::move(*t)};
}

std::optional<Table> TableStore::load(const std::string& fileName) const {
    TableRead r = read(fileName);
    if (r.state != TableState::Loaded) return std::nullopt;
    return std::move(r.table);
}

std::optional<std::uint64_t> readCount(const Table& t, const char* key) {
    if (!t.is_object()) return std::nullopt;
    const auto it = t.find(key);
    if (it == t.end()) return std::nullopt;
    return engine::wholeNumber(*it, kMaxCount);
}

void countOne(Table& t, const char* key, const char* fileName) {
    const auto before = readCount(t, key);
    if (!before && fileName && t.contains(key))
        std::fprintf(stderr, "%s: \"%s\" holds %s, not a count from 0 to 2^53: counting from 0\n", fileName, key,
                     engine::consoleText(t[key].dump()).c_str());
    const std::uint64_t n = before.value_or(0);
    t[key] = n < kMaxCount ? n + 1 : n;
}

}  // namespace rk::records
