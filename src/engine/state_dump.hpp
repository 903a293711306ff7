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
    DumpValue(bool flag) : v_(flag) {}
    // Whole numbers dump without a point (3), the others with one (3.0).
    template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) DumpValue(T whole)
        : v_(static_cast<std::int64_t>(whole)) {}
    template <class T>
    requires std::is_floating_point_v<T> DumpValue(T number) : v_(static_cast<double>(number)) {}
    DumpValue(const char* text) : v_(std::string(text)) {}
    DumpValue(std::string text) : v_(std::move(text)) {}
    DumpValue(Numbers numbers) : v_(std::move(numbers)) {}
    DumpValue(std::initializer_list<double> numbers) : v_(Numbers(numbers)) {}

    const std::variant<bool, std::int64_t, double, std::string, Numbers>& held() const { return v_; }
    bool operator==(const DumpValue&) const = default;

private:
    std::variant<bool, std::int64_t, double, std::string, Numbers> v_;
};

class StateDump {
public:
    StateDump() = default;
    StateDump(std::initializer_list<std::pair<const std::string, DumpValue>> values) : values_(values) {}

    // Sets key, replacing what it held.
    StateDump& set(const std::string& key, DumpValue value) {
        values_.insert_or_assign(key, std::move(value));
        return *this;
    }
    const DumpValue* find(std::string_view key) const {
        const auto it = values_.find(key);
        return it == values_.end() ? nullptr : &it->second;
    }
    // The value under key when it is of that kind (a number: whole or not), else nothing.
    std::optional<bool> flag(std::string_view key) const;
    std::optional<double> number(std::string_view key) const;
    std::optional<std::string> text(std::string_view key) const;

    const std::map<std::string, DumpValue, std::less<>>& values() const { return values_; }

private:
    std::map<std::string, DumpValue, std::less<>> values_;
};

inline std::optional<bool> StateDump::flag(std::string_view key) const {
    const DumpValue* v = find(key);
    const bool* b = v ? std::get_if<bool>(&v->held()) : nullptr;
    return b ? std::optional(*b) : std::nullopt;
}
inline std::optional<double> StateDump::number(std::string_view key) const {
    const DumpValue* v = find(key);
    if (!v) return std::nullopt;
    if (const auto* i = std::get_if<std::int64_t>(&v->held())) return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&v->held())) return *d;
    return std::nullopt;
}
inline std::optional<std::string> StateDump::text(std::string_view key) const {
    const DumpValue* v = find(key);
    const std::string* s = v ? std::get_if<std::string>(&v->held()) : nullptr;
    return s ? std::optional(*s) : std::nullopt;
}

}  // namespace rk::engine
