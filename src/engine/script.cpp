/*
 * Turns the text of an input script into commands ordered by frame, checking each line's form
 * before any command is handed back. parseScript splits the text and numbers the lines from 1, and
 * parseScriptLine cuts a line into words and checks them by command. The commands keep their words
 * as text, so whatever runs them converts the numbers again. The first bad line throws a
 * ScriptError, and the caller then gets no commands at all.
 */
#include "engine/script.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "engine/json_text.hpp"

namespace rk::engine {

namespace {

// The whole word must parse, so "12px" fails. strtod also reads "inf" and "nan" and turns "1e999"
// into infinity; the isfinite test rejects all three.
bool isNumber(const std::string& s) {
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    return !s.empty() && end && *end == '\0' && std::isfinite(v);
}

// A whole number from lo to hi, written in decimal.
bool isWhole(const std::string& s, long lo, long hi) {
    char* end = nullptr;
    // strtol clamps a value too large for long and reports it only through errno, which it never
    // clears on success, so an old error would reject a good number.
    errno = 0;
    const long v = std::strtol(s.c_str(), &end, 10);
    return !s.empty() && end && *end == '\0' && errno == 0 && v >= lo && v <= hi;
}

}  // namespace

ScriptError scriptError(int lineNo, const std::string& what) {
    return ScriptError("script line " + std::to_string(lineNo) + ": " + what);
}

// Gives nullopt for a line that is blank or holds only a comment; a malformed one throws.
std::optional<ScriptCommand> parseScriptLine(const std::string& raw, int lineNo) {
    // Without a '#', find gives npos and substr keeps the whole line.
    std::istringstream ss(raw.substr(0, raw.find('#')));
    std::vector<std::string> w;
    for (std::string s; ss >> s;) w.push_back(s);
    if (w.empty()) return std::nullopt;
    // The line is outside text: shown escaped and cut.
    auto fail = [&](const std::string& what) { throw scriptError(lineNo, what + ": \"" + consoleText(raw) + "\""); };
    if (!isWhole(w[0], 0, LONG_MAX - 1)) fail("the line must start with a frame number");
    if (w.size() < 2) fail("a command must follow the frame number");
    const std::string& cmd = w[1];
    // Indexes count from 0 but the message counts from 1: in "12 tap 40 x" the bad word is w[3],
    // reported as word 4.
    auto needNumbers = [&](size_t from, size_t count) {
        for (size_t i = from; i < from + count; ++i)
            if (i >= w.size() || !isNumber(w[i])) fail("expected a number as word " + std::to_string(i + 1));
    };
    if (cmd == "touch") {
        if (w.size() != 6) fail("touch needs PHASE ID X Y");
        if (w[2] != "began" && w[2] != "moved" && w[2] != "ended" && w[2] != "cancelled")
            fail("touch phase must be began, moved, ended or cancelled");
        if (!isWhole(w[3], INT_MIN, INT_MAX)) fail("a touch ID must be a whole number that fits an int");
        needNumbers(4, 2);
    } else if (cmd == "tap") {
        if (w.size() != 4) fail("tap needs X Y");
        needNumbers(2, 2);
    } else if (cmd == "suspend" || cmd == "resume" || cmd == "quit") {
        if (w.size() != 2) fail(cmd + " takes no arguments");
    } else if (cmd == "key") {
        // Words after the key name are kept unchecked.
        if (w.size() < 3) fail("key needs a key name");
    } else if (cmd == "place") {
        if (w.size() != 5 && w.size() != 7) fail("place needs NAME X Y [VX VY]");
        needNumbers(3, w.size() - 3);
        // Box2D works in floats: far beyond the table a body turns to inf, then NaN, for good.
        for (size_t i = 3; i < w.size(); ++i)
            if (std::fabs(std::strtod(w[i].c_str(), nullptr)) > kMaxPlaceValue)
                fail("place values must lie within -" + std::to_string(static_cast<long>(kMaxPlaceValue)) + " and " +
                     std::to_string(static_cast<long>(kMaxPlaceValue)));
    } else if (cmd == "dump" || cmd == "screenshot") {
        if (w.size() != 3) fail(cmd + " needs a path");
    } else {
        fail("unknown command \"" + consoleText(cmd, 40) + "\"");
    }
    // Braced initialisers are evaluated left to right, so w[0] is read before w is moved from.
    return ScriptCommand{std::strtol(w[0].c_str(), nullptr, 10), lineNo, std::move(w)};
}

std::vector<ScriptCommand> parseScript(const std::string& text) {
    std::vector<ScriptCommand> commands;
    std::istringstream in(text);
    int no = 0;
    for (std::string line; std::getline(in, line);) {
        // Tested before ++no, which would overflow the int.
        if (no == INT_MAX) throw scriptError(no, "the script is too long");
        if (auto c = parseScriptLine(line, ++no)) commands.push_back(std::move(*c));
    }
    // Sorted once, stably: lines of one frame keep their order.
    std::stable_sort(commands.begin(), commands.end(),
                     [](const ScriptCommand& a, const ScriptCommand& b) { return a.frame < b.frame; });
    return commands;
}

}  // namespace rk::engine
