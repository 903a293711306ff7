/*
 * Stores dump values as a variant and looks them up by key. The typed readers go through find()
 * and give nothing both for a missing key and for a value of another kind, so a caller who must
 * tell these apart uses find() itself.
 */
#include "engine/state_dump.hpp"

namespace rk::engine {

DumpValue::DumpValue(bool flag) : v_(flag) {}
// The empty tag picks the variant's alternative outright, so 3 stays whole and 3.0 stays a double.
DumpValue::DumpValue(Whole, std::int64_t whole) : v_(whole) {}
DumpValue::DumpValue(Number, double number) : v_(number) {}
DumpValue::DumpValue(const char* text) : v_(std::string(text)) {}
DumpValue::DumpValue(std::string text) : v_(std::move(text)) {}
DumpValue::DumpValue(Numbers numbers) : v_(std::move(numbers)) {}
DumpValue::DumpValue(std::initializer_list<double> numbers) : v_(Numbers(numbers)) {}

StateDump::StateDump(std::initializer_list<std::pair<const std::string, DumpValue>> values) : values_(values) {}

StateDump& StateDump::set(const std::string& key, DumpValue value) {
    values_.insert_or_assign(key, std::move(value));
    // Returned so that calls can be chained.
    return *this;
}

const DumpValue* StateDump::find(std::string_view key) const {
    // The map's std::less<> compares a string_view directly, without building a string.
    const auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

std::optional<bool> StateDump::flag(std::string_view key) const {
    const DumpValue* v = find(key);
    const bool* b = v ? std::get_if<bool>(&v->held()) : nullptr;
    return b ? std::optional(*b) : std::nullopt;
}

std::optional<double> StateDump::number(std::string_view key) const {
    const DumpValue* v = find(key);
    if (!v) return std::nullopt;
    // Whole numbers beyond 2^53 may be rounded by this conversion.
    if (const auto* i = std::get_if<std::int64_t>(&v->held())) return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&v->held())) return *d;
    return std::nullopt;
}

std::optional<std::string> StateDump::text(std::string_view key) const {
    const DumpValue* v = find(key);
    const std::string* s = v ? std::get_if<std::string>(&v->held()) : nullptr;
    return s ? std::optional(*s) : std::nullopt;
}

}  // namespace rk::engine
