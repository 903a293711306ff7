/*
 * Builds the ICE server list for one player, adding a TURN entry with a time-limited credential
 * when TURN is on. iceFor makes the user name from the expiry time and tag, turnPassword signs it
 * with the secret, and base64 turns the raw MAC into text.
 */
#include "turn.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cmath>

namespace rk::server {

std::string base64(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // Each byte goes through uint8_t first, or a negative char would spread its sign bits over
        // the other bytes.
        const std::uint32_t v = (std::uint32_t{static_cast<std::uint8_t>(bytes[i])} << 16) |
                                (std::uint32_t{static_cast<std::uint8_t>(bytes[i + 1])} << 8) |
                                static_cast<std::uint8_t>(bytes[i + 2]);
        for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
    }
    // One or two bytes may remain, padded to four characters: "M" gives "TQ==", "Ma" gives "TWE=".
    const std::size_t left = bytes.size() - i;
    if (left) {
        std::uint32_t v = std::uint32_t{static_cast<std::uint8_t>(bytes[i])} << 16;
        if (left == 2) v |= std::uint32_t{static_cast<std::uint8_t>(bytes[i + 1])} << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += left == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string turnPassword(std::string_view secret, std::string_view username) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (!HMAC(EVP_sha1(), secret.data(), static_cast<int>(secret.size()),
              reinterpret_cast<const unsigned char*>(username.data()), username.size(), mac, &n))
        return {};
    return base64(std::string_view(reinterpret_cast<const char*>(mac), n));
}

nlohmann::json iceFor(const nlohmann::json& configured, const Turn& turn, std::int64_t unixSeconds,
                      std::string_view tag) {
    nlohmann::json ice = configured.is_array() ? configured : nlohmann::json::array();
    if (!turn.on()) return ice;
    // Rounded up to whole seconds: at 1000 with a ttl of 0.5, the name starts with 1001.
    std::string user = std::to_string(unixSeconds + static_cast<std::int64_t>(std::ceil(turn.ttlSeconds)));
    if (!tag.empty()) user += ":" + std::string(tag);
    // The password covers the whole user name, so the tag must be appended before this.
    ice.push_back({{"urls", turn.urls}, {"username", user}, {"credential", turnPassword(turn.secret, user)}});
    return ice;
}

}  // namespace rk::server
