#pragma once
// A section of the state dump that scripts and tests read (Runtime::setDumpSection): named
// values, each a flag, a whole number, a number, a text or a list of numbers. The engine
// writes it into the dump's JSON, keys in order.
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace rk::engine {

class DumpValue {
public:
    using Numbers = std::vector<double>;
    using Held = std::variant<bool, std::int64_t, double, std::string, Numbers>;
    DumpValue(bool flag);
    // Whole numbers dump without a point (3), the others with one (3.0).
    template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) DumpValue(T whole)
        : DumpValue(Whole{}, static_cast<std::int64_t>(whole)) {}
    template <class T>
    requires std::is_floating_point_v<T> DumpValue(T number) : DumpValue(Number{}, static_cast<double>(number)) {}
    DumpValue(const char* text);
    DumpValue(std::string text);
    DumpValue(Numbers numbers);
    DumpValue(std::initializer_list<double> numbers);

    const Held& held() const { return v_; }

private:
    struct Whole {};
    struct Number {};
    DumpValue(Whole, std::int64_t whole);
    DumpValue(Number, double number);
    Held v_;
};

class StateDump {
public:
    StateDump() = default;
    StateDump(std::initializer_list<std::pair<const std::string, DumpValue>> values);

    // Sets key, replacing what it held.
    StateDump& set(const std::string& key, DumpValue value);
    const DumpValue* find(std::string_view key) const;
    // The value under key when it is of that kind (a number: whole or not), else nothing.
    std::optional<bool> flag(std::string_view key) const;
    std::optional<double> number(std::string_view key) const;
    std::optional<std::string> text(std::string_view key) const;

    const std::map<std::string, DumpValue, std::less<>>& values() const { return values_; }

private:
    std::map<std::string, DumpValue, std::less<>> values_;
};

}  // namespace rk::engine
