#pragma once
// A scene's parameters: a flat set of named values, each a flag, a number or a text. What
// one scene hands the next (a match's result), and what --param KEY=VALUE gives the first.
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace rk::engine {

class ParamValue {
public:
    // Out of line, as most of this file: every file that includes the runtime reads it.
    ParamValue(bool flag);
    // Every number is held as a double: whole numbers up to 2^53 stay exact.
    template <class T>
    requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) ParamValue(T number)
        : ParamValue(Number{}, static_cast<double>(number)) {}
    ParamValue(const char* text);
    ParamValue(std::string text);
    ParamValue(std::string_view text);

    const bool* flag() const;
    const double* number() const;
    const std::string* text() const;
    // true, 7, 0.08, "a text": for messages and test failures.
    std::string shown() const;
    bool operator==(const ParamValue&) const;

private:
    struct Number {};
    ParamValue(Number, double number);
    std::variant<bool, double, std::string> v_;
};

class Params {
public:
    using Map = std::map<std::string, ParamValue, std::less<>>;

    Params() = default;
    Params(std::initializer_list<std::pair<const std::string, ParamValue>> values);

    // Sets key, replacing what it held.
    Params& set(const std::string& key, ParamValue value);
    bool has(std::string_view key) const { return find(key) != nullptr; }
    const ParamValue* find(std::string_view key) const;

    // The value under key when it is of that kind; otherwise nothing, or the fallback.
    std::optional<bool> flag(std::string_view key) const;
    std::optional<double> number(std::string_view key) const;
    std::optional<std::string> text(std::string_view key) const;
    bool flag(std::string_view key, bool fallback) const { return flag(key).value_or(fallback); }
    double number(std::string_view key, double fallback) const { return number(key).value_or(fallback); }
    std::string text(std::string_view key, std::string fallback) const;
    // A number under key that is whole, from 0 to max; nothing for anything else.
    std::optional<std::uint64_t> wholeNumber(std::string_view key, std::uint64_t max) const;

    bool empty() const { return values_.empty(); }
    std::size_t size() const { return values_.size(); }
    Map::const_iterator begin() const { return values_.begin(); }
    Map::const_iterator end() const { return values_.end(); }
    bool operator==(const Params&) const;

    // {AISpeed: 5, whoWin: "2player"}: for messages and test failures.
    std::string shown() const;

    // Sets one KEY=VALUE of a command line: "true" and "false" are flags, a finite number
    // is a number, anything else a text. False, and nothing set, when there is no "=" or
    // no key before it.
    bool setFromText(std::string_view keyEqualsValue);

private:
    Map values_;
};

// How a test framework prints them.
void PrintTo(const ParamValue& v, std::ostream* os);
void PrintTo(const Params& p, std::ostream* os);

}  // namespace rk::engine
