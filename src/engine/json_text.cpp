/*
 * Turns outside text into depth-limited values and printable lines. Parsing takes two passes: a
 * SAX walk through DepthCheck judges syntax and nesting, and text that passes is parsed again into
 * a Json value. wholeNumber narrows a number in such a value to an unsigned range, however it is
 * stored. consoleText works on raw bytes, so it can also show text that failed to parse.
 */
#include "engine/json_text.hpp"

#include <cmath>
#include <cstdio>

namespace rk::engine {

namespace {

// Walks the text without building anything and stops at the first level too deep.
struct DepthCheck {
    int maxDepth;
    int depth = 0;
    bool tooDeep = false;

    // A false return ends the SAX parse at once. With maxDepth 2, the third bracket of "[[["
    // raises depth to 3, sets tooDeep and stops the walk.
    bool open() {
        if (++depth <= maxDepth) return true;
        tooDeep = true;
        return false;
    }
    bool close() {
        --depth;
        return true;
    }
    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(Json::number_integer_t) { return true; }
    bool number_unsigned(Json::number_unsigned_t) { return true; }
    bool number_float(Json::number_float_t, const Json::string_t&) { return true; }
    bool string(Json::string_t&) { return true; }
    bool binary(Json::binary_t&) { return true; }
    bool start_object(std::size_t) { return open(); }
    bool key(Json::string_t&) { return true; }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
};

}  // namespace

std::optional<Json> parseJson(std::string_view text, int maxDepth, JsonFault* fault) {
    DepthCheck check{maxDepth};
    const bool ok = Json::sax_parse(text, &check);
    Json j = ok ? Json::parse(text, nullptr, /*allow_exceptions=*/false) : Json(Json::value_t::discarded);
    // A walk stopped for depth fails as well, so tooDeep decides first. Text broken after the
    // bracket that is too deep counts as TooDeep; an error met before it gives NotJson.
    if (fault) *fault = !j.is_discarded() ? JsonFault::None : check.tooDeep ? JsonFault::TooDeep : JsonFault::NotJson;
    if (j.is_discarded()) return std::nullopt;
    return j;
}

std::optional<std::uint64_t> wholeNumber(const Json& v, std::uint64_t max) {
    // Unsigned is tested first because is_number_integer is true for it too, and a value above the
    // int64 range would come out negative if read as signed.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        return u <= max ? std::optional(u) : std::nullopt;
    }
    if (v.is_number_integer()) {
        const auto i = v.get<std::int64_t>();
        return i >= 0 && static_cast<std::uint64_t>(i) <= max ? std::optional(static_cast<std::uint64_t>(i))
                                                              : std::nullopt;
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // Compared as doubles first: only a value known to fit is converted.
        if (!(d >= 0) || d >= 0x1p64 || d != std::floor(d) || d > static_cast<double>(max)) return std::nullopt;
        // A max above 2^53 can round up as a double, so the limit is tested again on integers: max
        // 9007199254740995 compares as 9007199254740996 and would let that value through.
        const auto u = static_cast<std::uint64_t>(d);
        return u <= max ? std::optional(u) : std::nullopt;
    }
    return std::nullopt;
}

std::string consoleText(std::string_view text, std::size_t maxBytes) {
    std::string out;
    auto escape = [&out](unsigned value, bool codePoint) {
        char buf[12];
        std::snprintf(buf, sizeof buf, codePoint ? "\\u%04x" : "\\x%02x", value);
        out += buf;
    };
    std::size_t i = 0;
    // The limit is tested between characters, so no escape or UTF-8 sequence is split; out may
    // pass maxBytes by up to five bytes before the suffix.
    while (i < text.size() && out.size() < maxBytes) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            escape(c, false);
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // Whole UTF-8 sequences pass; the C1 controls and stray bytes are escaped,
            // since some terminals act on them as they do on ESC.
            const int len = c >= 0xf0 && c < 0xf5 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 && c < 0xe0 ? 2 : 0;
            bool whole = len > 0 && c < 0xf5 && i + len <= text.size();
            unsigned cp = whole ? c & (0x7f >> len) : 0;
            for (int k = 1; whole && k < len; ++k) {
                const auto n = static_cast<unsigned char>(text[i + k]);
                whole = (n & 0xc0) == 0x80;
                cp = cp << 6 | (n & 0x3f);
            }
            whole = whole && !(len == 3 && (cp < 0x800 || (cp >= 0xd800 && cp < 0xe000))) &&
                    !(len == 4 && (cp < 0x10000 || cp > 0x10ffff));
            if (!whole) {
                escape(c, false);
            } else if (cp < 0xa0) {
                escape(cp, true);
                i += len;
                continue;
            } else {
                out.append(text.substr(i, len));
                i += len;
                continue;
            }
        }
        ++i;
    }
    if (i < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

}  // namespace rk::engine
