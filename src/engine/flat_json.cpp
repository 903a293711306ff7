/*
 * Converts between flat, dotted Params keys and nested JSON objects. Writing walks each key dot by
 * dot, making objects on the way down; reading recurses through the parsed objects and joins the
 * names again.
 */
#include "engine/flat_json.hpp"

#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "engine/json_text.hpp"

namespace rk::engine {

namespace {
constexpr double kMaxExactWhole = 0x1p53;

Json jsonOf(const ParamValue& v) {
    if (const bool* b = v.flag()) return *b;
    if (const std::string* s = v.text()) return *s;
    // Neither flag nor text, so it must hold a number. Infinity fails the bound and NaN the floor
    // comparison, so the cast sees only values that fit: 7.0 becomes 7, 7.5 stays a double.
    const double d = *v.number();
    if (d == std::floor(d) && std::fabs(d) <= kMaxExactWhole) return static_cast<std::int64_t>(d);
    return d;
}

void readMembers(const Json& object, const std::string& prefix, Params& out) {
    for (const auto& [key, v] : object.items()) {
        const std::string name = prefix + key;
        if (v.is_boolean())
            out.set(name, v.get<bool>());
        else if (v.is_number())
            out.set(name, v.get<double>());
        else if (v.is_string())
            out.set(name, v.get<std::string>());
        else if (v.is_object())
            readMembers(v, name + ".", out);
    }
}
}  // namespace

std::string flatJsonText(const Params& values) {
    Json out = Json::object();
    // Keys come sorted, so "a" is written before "a.b": where "a" holds no object, "a.b"
    // stays a key of its own, and nothing is lost.
    for (const auto& [key, value] : values) {
        Json* at = &out;
        std::string_view rest = key;
        // For "a.b.c" this steps into a, then b, and leaves "c" to be written. A dot at the start
        // or end of what remains stops the walk, so ".a" and "a." stay whole names.
        for (auto dot = rest.find('.'); dot != std::string_view::npos && dot > 0 && dot + 1 < rest.size();
             dot = rest.find('.')) {
            Json& inner = (*at)[std::string(rest.substr(0, dot))];
            // Indexing a missing member creates it as null, so null here means just made.
            if (inner.is_null()) inner = Json::object();
            if (!inner.is_object()) break;
            at = &inner;
            rest.remove_prefix(dot + 1);
        }
        (*at)[std::string(rest)] = jsonOf(value);
    }
    return out.dump();
}

std::optional<Params> readFlatJson(std::string_view text) {
    const std::optional<Json> j = parseJson(text);
    // Checked before the walk, which recurses once per level and relies on the parser's depth
    // limit.
    if (!j || !j->is_object()) return std::nullopt;
    Params out;
    readMembers(*j, "", out);
    return out;
}

}  // namespace rk::engine
