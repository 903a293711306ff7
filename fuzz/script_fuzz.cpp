// The input-script parser on any bytes: a script is either refused with a one-line
// message naming its line, or every command is well formed and in running order.
#include <cstdint>
#include <string>

#include "engine/script.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const auto commands = rk::engine::parseScript(text);
        for (std::size_t i = 0; i < commands.size(); ++i) {
            if (commands[i].words.size() < 2 || commands[i].frame < 0) __builtin_trap();
            if (i > 0 && (commands[i - 1].frame > commands[i].frame ||
                          (commands[i - 1].frame == commands[i].frame && commands[i - 1].lineNo > commands[i].lineNo)))
                __builtin_trap();
        }
    } catch (const rk::engine::ScriptError& e) {
        for (const char* c = e.what(); *c; ++c)
            if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7f) __builtin_trap();
    }
    return 0;
}
