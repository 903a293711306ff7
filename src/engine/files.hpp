#pragma once
// Writing a file whole or not at all.
#include <filesystem>
#include <string>
#include <string_view>

namespace rk::engine {

// Writes bytes to a temporary file beside target, syncs it and renames it over target:
// a full disk, a kill or a crash leaves the old file (or none), never a torn one. The
// temporary is made afresh, so a link left in its place is not followed. Gives the
// reason it failed, or an empty text.
std::string writeFileWhole(const std::filesystem::path& target, std::string_view bytes);

// The second half of that: writes bytes to fd, a temporary file just made at tmp, syncs
// and closes it and renames it over target; on failure tmp is removed. Gives the reason
// it failed, or an empty text.
std::string finishWriteWhole(int fd, const std::filesystem::path& tmp, const std::filesystem::path& target,
                             std::string_view bytes);

}  // namespace rk::engine
