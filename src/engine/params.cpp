/*
 * Holds named values that are each a flag, a number or a text, and turns them into readable text
 * and back. A typed reader of Params finds the key in the sorted map and then asks the ParamValue
 * for its kind, so a missing key and a value of another kind get the same answer. Kinds are not
 * converted on reading: a text "5" is no number.
 */
#include "engine/params.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>

namespace rk::engine {

namespace {
// The shortest text that reads back as the same double; whole numbers without a point.
std::string numberText(double d) {
    char buf[32];
    // 17 significant digits are enough for any double, so the loop ends on an exact text: 0.25
    // fails at one digit and stops at two. A NaN equals nothing and runs through all 17.
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, d);
        if (std::strtod(buf, nullptr) == d) break;
    }
    return buf;
}
}  // namespace

ParamValue::ParamValue(bool flag) : v_(flag) {}
ParamValue::ParamValue(Number, double number) : v_(number) {}
// Without this overload a string literal would become a bool, since a pointer converts to one
// before any class type is tried. The text must not be null.
ParamValue::ParamValue(const char* text) : v_(std::string(text)) {}
ParamValue::ParamValue(std::string text) : v_(std::move(text)) {}
ParamValue::ParamValue(std::string_view text) : v_(std::string(text)) {}

const bool* ParamValue::flag() const { return std::get_if<bool>(&v_); }
const double* ParamValue::number() const { return std::get_if<double>(&v_); }
const std::string* ParamValue::text() const { return std::get_if<std::string>(&v_); }
bool ParamValue::operator==(const ParamValue&) const = default;

Params::Params(std::initializer_list<std::pair<const std::string, ParamValue>> values) : values_(values) {}
bool Params::operator==(const Params&) const = default;

std::string ParamValue::shown() const {
    if (const bool* b = flag()) return *b ? "true" : "false";
    if (const double* d = number()) return numberText(*d);
    return "\"" + *text() + "\"";
}

Params& Params::set(const std::string& key, ParamValue value) {
    values_.insert_or_assign(key, std::move(value));
    return *this;
}

const ParamValue* Params::find(std::string_view key) const {
    const auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

std::optional<bool> Params::flag(std::string_view key) const {
    const ParamValue* v = find(key);
    return v && v->flag() ? std::optional(*v->flag()) : std::nullopt;
}
std::optional<double> Params::number(std::string_view key) const {
    const ParamValue* v = find(key);
    return v && v->number() ? std::optional(*v->number()) : std::nullopt;
}
std::optional<std::string> Params::text(std::string_view key) const {
    const ParamValue* v = find(key);
    return v && v->text() ? std::optional(*v->text()) : std::nullopt;
}
std::string Params::text(std::string_view key, std::string fallback) const {
    const ParamValue* v = find(key);
    return v && v->text() ? *v->text() : std::move(fallback);
}

std::optional<std::uint64_t> Params::wholeNumber(std::string_view key, std::uint64_t max) const {
    const std::optional<double> d = number(key);
    // Compared as doubles first: only a value known to fit is converted.
    if (!d || !(*d >= 0) || *d >= 0x1p64 || *d != std::floor(*d) || *d > static_cast<double>(max)) return std::nullopt;
    const auto u = static_cast<std::uint64_t>(*d);
    // A large max can round up as a double: 2^53 + 3 becomes 2^53 + 4, so that value passes the
    // test above and is refused only here, compared as integers.
    return u <= max ? std::optional(u) : std::nullopt;
}

std::string Params::shown() const {
    std::string s = "{";
    for (const auto& [k, v] : values_) s += (s.size() > 1 ? ", " : "") + k + ": " + v.shown();
    return s + "}";
}

bool Params::setFromText(std::string_view keyEqualsValue) {
    const auto eq = keyEqualsValue.find('=');
    if (eq == std::string_view::npos || eq == 0) return false;
    const std::string key(keyEqualsValue.substr(0, eq));
    const std::string v(keyEqualsValue.substr(eq + 1));
    if (v == "true" || v == "false") {
        set(key, v == "true");
        return true;
    }
    char* end = nullptr;
    const double d = std::strtod(v.c_str(), &end);
    // The whole text has to parse: "7px" stops at the p and stays a text, and so do an empty value
    // and "inf".
    if (!v.empty() && end && *end == '\0' && std::isfinite(d))
        set(key, d);
    else
        set(key, v);
    return true;
}

void PrintTo(const ParamValue& v, std::ostream* os) { *os << v.shown(); }
void PrintTo(const Params& p, std::ostream* os) { *os << p.shown(); }

}  // namespace rk::engine
