#pragma once
// Input scripts: one command a line, the frame number first (see README.md).
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace rk::engine {

// Error in a script line, or a command that could not be done: names the line and what
// is wrong.
struct ScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct ScriptCommand {
    long frame = 0;
    int lineNo = 0;
    std::vector<std::string> words;  // the frame number, the command, its arguments
};

// The largest position (content units) or velocity (content units per second) `place`
// takes, each way: a million units is over 3000 tables away.
inline constexpr double kMaxPlaceValue = 1e6;

// The command on one line, or nothing for a blank or comment line; a line that is no
// command throws a ScriptError naming lineNo.
std::optional<ScriptCommand> parseScriptLine(const std::string& line, int lineNo);

// Every command of a script's text, in the order they run: by frame, and in line order
// within a frame. Throws at the first bad line.
std::vector<ScriptCommand> parseScript(const std::string& text);

// The message of a failure at line lineNo.
ScriptError scriptError(int lineNo, const std::string& what);

}  // namespace rk::engine
