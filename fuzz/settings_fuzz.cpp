// The settings loader on any bytes: it never crashes, and its messages are plain lines,
// whatever the file holds.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "api/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string messages;
    const rk::services::Settings s = rk::services::parseSettings(text, "fuzz.json", &messages);
    (void)rk::services::toJson(s).dump();
    for (const char c : messages)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7f) __builtin_trap();
    return 0;
}
