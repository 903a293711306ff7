/*
 * Turns a map of fields into the body of a form post, with the keys in the map's sorted order.
 */
#include <cstdio>

#include "services/http_post.hpp"

namespace rk::services {

// Every byte but the unreserved ones is percent-encoded, as the form encoding asks.
std::string formEncode(const std::map<std::string, std::string>& fields) {
    auto escape = [](const std::string& s) {
        std::string out;
        // Unsigned matters: byte 0xC3 gives %C3, while a negative char would widen to FFFFFFC3 and
        // be cut to %FF.
        for (unsigned char c : s) {
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                c == '_' || c == '~') {
                out += static_cast<char>(c);
            } else {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%%%02X", c);
                out += hex;
            }
        }
        return out;
    };
    std::string out;
    for (const auto& [key, value] : fields) {
        // {"a b": "1&2", "c": ""} gives a%20b=1%262&c=.
        if (!out.empty()) out += '&';
        out += escape(key) + "=" + escape(value);
    }
    return out;
}

}  // namespace rk::services
