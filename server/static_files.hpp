#pragma once
// The web build's files: which file a request path names (never one outside the folder),
// its type, how long a browser may keep it, and whether it goes out gzipped.
#include <cstdint>
#include <string>
#include <string_view>

namespace rk::server {

struct StaticFile {
    int fd = -1;  // open for reading; the caller closes it
    std::uint64_t size = 0;
    std::string contentType;
    std::string cacheControl;
    bool gzipEncoded = false;  // the bytes are NAME.gz, sent with Content-Encoding: gzip
    bool varies = false;       // the answer depends on Accept-Encoding
};

enum class Lookup { Found, NotFound };

class StaticFiles {
public:
    explicit StaticFiles(const std::string& root);  // resolved once, symbolic links and all
    bool usable() const { return !root_.empty(); }
    const std::string& root() const { return root_; }
    // path: the request's path, as the HTTP layer decoded it (never decoded again here).
    Lookup open(std::string_view path, bool acceptsGzip, StaticFile& out) const;

private:
    bool openInside(const std::string& relative, StaticFile& out) const;
    std::string root_;
};

std::string_view mimeType(std::string_view name);
// Hashed names (NAME.<16 hex digits>.EXT...) never change: kept for good. index.html is never
// kept; every other file is asked again each time.
std::string_view cacheControl(std::string_view name);
bool acceptsGzip(std::string_view acceptEncoding);

}  // namespace rk::server
