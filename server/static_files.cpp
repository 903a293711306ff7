/*
 * Turns a decoded request path into an open descriptor plus the type, caching and encoding values
 * that go with it. StaticFiles::open first checks and rebuilds the path as text, then picks the
 * header values from the file's name, then tries the gzipped neighbour before the plain file. Each
 * candidate goes through openInside, which checks its real location against the root resolved in
 * the constructor. On Found, the caller owns the descriptor; a gzipped one that isn't used is
 * closed here.
 */
#include "static_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

namespace rk::server {

namespace {

std::string_view lastSegment(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool endsWith(std::string_view s, std::string_view end) {
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// ASCII letters only, so the result doesn't depend on the locale; other bytes pass unchanged.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Plain segments only: no "." or "..", no hidden files, no empty segments, nothing odd.
bool cleanRelative(std::string_view path, std::string& out) {
    // Built up segment by segment, so after a false return it may hold the segments accepted so
    // far and must not be used.
    out.clear();
    std::size_t i = 0;
    while (i < path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string_view::npos) j = path.size();
        const std::string_view seg = path.substr(i, j - i);
        if (seg.empty() || seg[0] == '.') return false;
        // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed,
        // and UTF-8 names would be refused as control characters.
        for (char c : seg)
            if (static_cast<unsigned char>(c) < 0x20 || c == '\\' || c == 0x7f) return false;
        if (!out.empty()) out += '/';
        out += seg;
        i = j + 1;
    }
    return true;
}

}  // namespace

// If the folder can't be resolved, root_ stays empty: usable() is false and open() answers
// NotFound to every path.
StaticFiles::StaticFiles(const std::string& root) {
    char resolved[PATH_MAX];
    if (::realpath(root.c_str(), resolved)) root_ = resolved;
}

// Writes only fd and size, and only on success, so the header values already in out survive. The
// prefix test also needs a '/' right after the root: with root /srv/web, /srv/web2/a shares the
// prefix but is refused.
bool StaticFiles::openInside(const std::string& relative, StaticFile& out) const {
    const std::string wanted = root_ + "/" + relative;
    char resolved[PATH_MAX];
    if (!::realpath(wanted.c_str(), resolved)) return false;
    const std::string real = resolved;
    // A symbolic link may point anywhere: what counts is where the file really is.
    if (real.size() <= root_.size() || real.compare(0, root_.size(), root_) != 0 || real[root_.size()] != '/')
        return false;
    // O_NONBLOCK keeps a FIFO without a writer from hanging the open; the fstat below then refuses
    // whatever isn't a regular file.
    const int fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    out.fd = fd;
    out.size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

Lookup StaticFiles::open(std::string_view path, bool gzipOk, StaticFile& out) const {
    out = StaticFile{};
    if (root_.empty() || path.empty() || path[0] != '/') return Lookup::NotFound;
    if (path.find('\0') != std::string_view::npos) return Lookup::NotFound;
    std::string relative;
    // Drops the leading slash and one trailing slash: "/play/" gives "play", which becomes
    // "play/index.html" below, and "/" gives an empty string, which becomes "index.html".
    if (!cleanRelative(path.substr(1, path.size() > 1 && path.back() == '/' ? path.size() - 2 : std::string_view::npos),
                       relative))
        return Lookup::NotFound;
    if (path.back() == '/') relative += relative.empty() ? "index.html" : "/index.html";

    // Taken from the name before ".gz" is added, so app.js served from app.js.gz still goes out as
    // JavaScript.
    const std::string_view name = lastSegment(relative);
    out.contentType = std::string(mimeType(name));
    out.cacheControl = std::string(cacheControl(name));
    // NAME asked for, NAME.gz there: the gzipped bytes, said to be gzipped, to a browser that takes them.
    if (!endsWith(relative, ".gz")) {
        StaticFile gz = out;
        const bool haveGz = openInside(relative + ".gz", gz);
        if (haveGz && gzipOk) {
            gz.gzipEncoded = true;
            gz.varies = true;
            out = gz;
            return Lookup::Found;
        }
        // Opened only to learn that it exists; it isn't handed out, so it must be closed here.
        if (haveGz) ::close(gz.fd);
        if (!openInside(relative, out)) return Lookup::NotFound;
        // The plain answer varies too: another browser would get the gzipped bytes for the same
        // path, and a shared cache has to keep them apart.
        out.varies = haveGz;
        return Lookup::Found;
    }
    // NAME.gz asked for: the page unpacks it itself, so it goes as it is (docs/web.md).
    return openInside(relative, out) ? Lookup::Found : Lookup::NotFound;
}

std::string_view mimeType(std::string_view name) {
    static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".wasm", "application/wasm"},  // streaming compilation needs exactly this type
        {".data", "application/octet-stream"},
        {".json", "application/json"},
        {".css", "text/css; charset=utf-8"},
        {".webmanifest", "application/manifest+json"},
        {".png", "image/png"},
        {".webp", "image/webp"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".ttf", "font/ttf"},
        {".txt", "text/plain; charset=utf-8"},
        {".gz", "application/octet-stream"},  // the page's packages, unpacked by the page
    };
    // Only the end of the name counts, so app.js.gz asked for by that name matches ".gz", not
    // ".js".
    const std::string n = lower(name);
    for (const auto& [ext, type] : kTypes)
        if (endsWith(n, ext)) return type;
    return "application/octet-stream";
}

std::string_view cacheControl(std::string_view name) {
    if (name == "index.html") return "no-store";
    // NAME.<16 hex>.EXT: named after its content by web/pack.mjs.
    std::size_t dot = name.find('.');
    // Tests each part lying between two dots. In app.0123456789abcdef.js the dots are at 3 and 20,
    // and 20 - 3 - 1 = 16. The last part has no dot after it, so it is never taken for a hash;
    // uppercase hex doesn't count either.
    while (dot != std::string_view::npos) {
        const std::size_t next = name.find('.', dot + 1);
        if (next != std::string_view::npos && next - dot - 1 == 16) {
            bool hex = true;
            for (char c : name.substr(dot + 1, 16)) hex = hex && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
            if (hex) return "public, max-age=31536000, immutable";
        }
        dot = next;
    }
    return "no-cache";
}

bool acceptsGzip(std::string_view header) {
    // "gzip", "gzip;q=0.5", "*": yes; "gzip;q=0": no.
    const std::string h = lower(header);
    std::size_t i = 0;
    // With <=, an empty header still makes one pass, over an empty item that matches nothing; i
    // then moves past the end and the loop stops.
    while (i <= h.size()) {
        std::size_t j = h.find(',', i);
        if (j == std::string::npos) j = h.size();
        std::string item = h.substr(i, j - i);
        std::string params;
        if (auto semi = item.find(';'); semi != std::string::npos) {
            params = item.substr(semi + 1);
            item = item.substr(0, semi);
        }
        auto trim = [](std::string& s) {
            while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.erase(s.begin());
            while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
        };
        trim(item);
        trim(params);
        if (item == "gzip" || item == "*") {
            if (params.rfind("q=", 0) == 0) {
                // strtod stops at the first character that isn't part of the number. A zero
                // doesn't end the search: later items are still looked at.
                const double q = std::strtod(params.c_str() + 2, nullptr);
                if (q > 0) return true;
            } else {
                return true;
            }
        }
        i = j + 1;
    }
    return false;
}

}  // namespace rk::server
