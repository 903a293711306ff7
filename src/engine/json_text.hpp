#pragma once
// Reading JSON that comes from outside the program (saved tables, settings, replies):
// the nesting is bounded before any value is built, so no text can make a value that
// copying or printing would recurse through until the stack runs out.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "engine/types.hpp"

namespace rk::engine {

// Deep enough for anything the game writes or reads; far below what the stack can hold.
inline constexpr int kJsonMaxDepth = 32;

enum class JsonFault { None, NotJson, TooDeep };

// The value of text, or nothing when it is not JSON or nests deeper than maxDepth
// (a flat object is depth 1, a bare number or text depth 0); *fault says which.
std::optional<Json> parseJson(std::string_view text, int maxDepth = kJsonMaxDepth, JsonFault* fault = nullptr);

// A JSON number that is a whole number from 0 to max, whichever way it is written
// (12, 12.0, 1.2e1); nothing for anything else. No conversion can overflow.
std::optional<std::uint64_t> wholeNumber(const Json& v, std::uint64_t max);

// Outside text made safe for one console line: control characters escaped (\n, \x1b),
// cut to maxBytes with "..." and the full length.
std::string consoleText(std::string_view text, std::size_t maxBytes = 120);

}  // namespace rk::engine
