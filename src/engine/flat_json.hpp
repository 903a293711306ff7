#pragma once
// JSON objects of flags, numbers and texts, as the online room's messages are, written from
// and read into Params without the JSON library's header. A key "a.b" stands for member b of
// an object held in member a.
#include <optional>
#include <string>
#include <string_view>

#include "engine/params.hpp"

namespace rk::engine {

// The object's text; a whole number up to 2^53 is written without a point (7, not 7.0).
std::string flatJsonText(const Params& values);

// The members of the object in text: an object's members as "name.member"; arrays and
// nulls are left out. Nothing when text is no JSON object, or nests deeper than
// kJsonMaxDepth (engine/json_text.hpp).
std::optional<Params> readFlatJson(std::string_view text);

}  // namespace rk::engine
