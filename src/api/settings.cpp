/*
 * Turns settings JSON into a Settings and back, driven by one table that ties each key to a
 * member, its type and its limits. loadSettings vets the file and hands its text to parseSettings,
 * which starts from the defaults and replaces them key by key; toJson walks the same table the
 * other way and masks the secrets. Bad input never stops the run: the default stays and a line is
 * added to the caller's error text. A new setting needs a row in the table to be read or dumped.
 */
#include "api/settings.hpp"

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <variant>
#include <vector>

#include "engine/json_text.hpp"

namespace rk::services {

namespace {

using Json = nlohmann::json;

// A row for a text setting. The member pointer lets one piece of code read or write that field in
// whichever Settings it is given; rows may leave out the last two fields, which means not secret
// and no check.
struct Text {
    std::string Settings::*member;
    bool secret = false;
    // Empty when the value is acceptable, else what is wrong with it.
    std::function<std::string(const std::string&)> check;
};
// Both bounds are inclusive. The parser compares them as unsigned numbers, so min must not be
// negative.
struct Int {
    int Settings::*member;
    int min, max;
};
// Both bounds are inclusive; a whole number in the JSON is accepted here too.
struct Real {
    double Settings::*member;
    double min, max;
};
struct Flag {
    bool Settings::*member;
};
using Field = std::variant<Text, Int, Real, Flag>;

// Follows the check convention: an exact, case-sensitive match gives an empty string, anything
// else the end of a message. For "Ios" against ios and android it gives: must be one of "ios",
// "android".
std::string oneOf(const std::string& v, std::initializer_list<const char*> allowed) {
    std::string list;
    for (const char* a : allowed) {
        if (v == a) return {};
        list += list.empty() ? "" : ", ";
        list += std::string("\"") + a + "\"";
    }
    return "must be one of " + list;
}

// rfind with position 0 can only match at the start, so it is a prefix test. Only the scheme is
// looked at, in lower case; the rest of the address is not checked.
std::string wsAddress(const std::string& v) {
    if (v.empty() || v.rfind("ws://", 0) == 0 || v.rfind("wss://", 0) == 0) return {};
    return "must be a ws:// or wss:// address, or empty";
}

std::string httpBase(const std::string& v) {
    if (v.empty() || v.rfind("http://", 0) == 0 || v.rfind("https://", 0) == 0) return {};
    return "must be an http:// or https:// address, or empty";
}

// Built on the first call and kept for the run, so the references handed out stay valid. The key
// text is what the settings file must use, letter for letter. A row whose value must stay out of
// dumps needs true as the second Text argument, since toJson masks by that flag alone.
const std::vector<std::pair<const char*, Field>>& fields() {
    static const std::vector<std::pair<const char*, Field>> f = {
        {"socialAppId", Text{&Settings::socialAppId}},
        {"storePageUrl", Text{&Settings::storePageUrl}},
        {"iconImageUrl", Text{&Settings::iconImageUrl}},
        {"connectivityHost",
         Text{&Settings::connectivityHost, false,
              [](const std::string& v) { return v.empty() ? std::string("must not be empty") : std::string(); }}},
        {"connectivityPort", Int{&Settings::connectivityPort, 1, 65535}},
        // A few seconds at most: the game over screen takes no taps while the check waits.
        {"connectivityTimeoutMs", Int{&Settings::connectivityTimeoutMs, 1, 10000}},
        {"shareEndpoint", Text{&Settings::shareEndpoint, false, httpBase}},
        {"shareTimeoutMs", Int{&Settings::shareTimeoutMs, 1, 10000}},
        {"onlineServer", Text{&Settings::onlineServer, false, wsAddress}},
        {"gameNetworkReachable", Flag{&Settings::gameNetworkReachable}},
        {"bannerClientKey", Text{&Settings::bannerClientKey, true}},
        {"bannerPublisherId", Text{&Settings::bannerPublisherId}},
        {"interstitialAppId", Text{&Settings::interstitialAppId}},
        {"interstitialSignature", Text{&Settings::interstitialSignature, true}},
        {"fullScreenAndroidId", Text{&Settings::fullScreenAndroidId}},
        {"fullScreenIosId", Text{&Settings::fullScreenIosId}},
        {"platform", Text{&Settings::platform, false,
                          [](const std::string& v) {
                              return oneOf(v, {"ios", "android"});
                          }}},
        {"bannerMode", Text{&Settings::bannerMode, false,
                            [](const std::string& v) {
                                return oneOf(v, {"on", "nofill", "off"});
                            }}},
        {"interstitialMode", Text{&Settings::interstitialMode, false,
                                  [](const std::string& v) {
                                      return oneOf(v, {"on", "nofill", "off"});
                                  }}},
        {"fullScreenMode", Text{&Settings::fullScreenMode, false,
                                [](const std::string& v) {
                                    return oneOf(v, {"on", "nofill", "off"});
                                }}},
        {"interstitialDelayMs", Real{&Settings::interstitialDelayMs, 0, 600000}},
        {"interstitialMinIntervalMs", Real{&Settings::interstitialMinIntervalMs, 0, 86400000}},
        {"fullScreenDelayMs", Real{&Settings::fullScreenDelayMs, 0, 600000}},
    };
    return f;
}

// A settings file is a few hundred bytes; this is only there to refuse a huge one.
constexpr std::uintmax_t kMaxSettingsBytes = 1 << 20;

// Messages pile up, one per line with no newline at the end, so several bad keys are all reported.
// A null error means the caller wants no messages.
void note(std::string* error, const std::string& line) {
    if (!error) return;
    if (!error->empty()) *error += "\n";
    *error += line;
}

}  // namespace

Json toJson(const Settings& s) {
    Json j = Json::object();
    for (const auto& [key, field] : fields()) {
        // The visitor is compiled once for each row type, so the branch must be if constexpr: the
        // masking code would not compile for a number or a flag.
        std::visit(
            [&, key = key](const auto& f) {
                using F = std::decay_t<decltype(f)>;
                if constexpr (std::is_same_v<F, Text>) {
                    const std::string& v = s.*f.member;
                    // An empty secret is shown as empty, not masked, so a dump still tells whether
                    // one is set.
                    j[key] = f.secret && !v.empty() ? std::string(kMaskedSecret) : v;
                } else {
                    j[key] = s.*f.member;
                }
            },
            field);
    }
    return j;
}

Settings parseSettings(const std::string& text, const std::string& origin, std::string* error) {
    // Starts as the full set of defaults; every refusal below simply leaves the member untouched.
    Settings s;
    engine::JsonFault fault = engine::JsonFault::None;
    const auto parsed = engine::parseJson(text, engine::kJsonMaxDepth, &fault);
    // Valid JSON that is not an object, such as a list, is refused as a whole like broken text.
    if (!parsed || !parsed->is_object()) {
        note(error, "settings: " + origin +
                        (fault == engine::JsonFault::TooDeep
                             ? " nests deeper than " + std::to_string(engine::kJsonMaxDepth) + " levels"
                             : std::string(" is not a JSON object")) +
                        "; using the default settings");
        return s;
    }
    for (const auto& item : parsed->items()) {
        // Named copies, not a structured binding: clang before 16 cannot capture one.
        const std::string& name = item.key();
        const Json& value = item.value();
        const auto& all = fields();
        auto it = std::find_if(all.begin(), all.end(), [&](const auto& f) { return name == f.first; });
        if (it == all.end()) {
            // The name is outside text: escaped and cut, so it cannot forge a console line.
            note(error, "settings: " + origin + ": unknown key \"" + engine::consoleText(name, 60) + "\" ignored");
            continue;
        }
        const std::string where = "settings: " + origin + ": \"" + name + "\" ";
        // A return inside this visitor ends the work on the current key only; the loop goes on
        // with the next one.
        std::visit(
            [&](const auto& f) {
                using F = std::decay_t<decltype(f)>;
                if constexpr (std::is_same_v<F, Text>) {
                    if (!value.is_string()) {
                        note(error, where + "must be a text; using its default");
                        return;
                    }
                    const std::string v = value.get<std::string>();
                    const std::string problem = f.check ? f.check(v) : std::string();
                    // The message never repeats the value: it may be a secret.
                    if (!problem.empty()) {
                        note(error, where + problem + "; using its default");
                        return;
                    }
                    s.*f.member = v;
                } else if constexpr (std::is_same_v<F, Int>) {
                    // Judged by how the number is written: 80 passes, while 80.0 is a
                    // floating-point value and is refused.
                    if (!value.is_number_integer()) {
                        note(error, where + "must be a whole number; using its default");
                        return;
                    }
                    const auto v = engine::wholeNumber(value, static_cast<std::uint64_t>(f.max));
                    // For connectivityPort, 0 is below the minimum of 1, so the message says "must
                    // be from 1 to 65535" and the port stays 80.
                    if (!v || *v < static_cast<std::uint64_t>(f.min)) {
                        note(error, where + "must be from " + std::to_string(f.min) + " to " + std::to_string(f.max) +
                                        "; using its default");
                        return;
                    }
                    s.*f.member = static_cast<int>(*v);
                } else if constexpr (std::is_same_v<F, Real>) {
                    if (!value.is_number()) {
                        note(error, where + "must be a number; using its default");
                        return;
                    }
                    const double v = value.get<double>();
                    // Written as a negated "inside the range", so a NaN, which fails every
                    // comparison, would be refused too. For fullScreenDelayMs, 600000 is accepted,
                    // but 600001 is refused and 1500 stays.
                    if (!(v >= f.min && v <= f.max)) {
                        note(error, where + "is out of range; using its default");
                        return;
                    }
                    s.*f.member = v;
                } else {
                    if (!value.is_boolean()) {
                        note(error, where + "must be true or false; using its default");
                        return;
                    }
                    s.*f.member = value.get<bool>();
                }
            },
            it->second);
    }
    return s;
}

Settings loadSettings(const std::string& path, std::string* error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // No path means no file was asked for: the defaults, without a message.
    if (path.empty()) return Settings{};
    if (!fs::exists(path, ec)) {
        // Missing is the usual case; anything else in the way (a loop of links) is said.
        if (ec) note(error, "settings: " + path + " cannot be read (" + ec.message() + "); using the default settings");
        return Settings{};
    }
    // Only a regular file: a pipe or a device in its place would hold the start for ever.
    std::ifstream in;
    // The type is tested before opening because the open itself can block on a pipe. A folder is
    // left unopened as well and gets the message below.
    if (fs::is_regular_file(path, ec)) in.open(path, std::ios::binary);
    if (!in.is_open()) {
        note(error, "settings: " + path + " cannot be read; using the default settings");
        return Settings{};
    }
    // When the size cannot be read, file_size with an error code returns the largest possible
    // value, so that case is refused here too. A file of exactly 1048576 bytes still passes.
    if (fs::file_size(path, ec) > kMaxSettingsBytes) {
        note(error, "settings: " + path + " is larger than " + std::to_string(kMaxSettingsBytes) +
                        " bytes; using the default settings");
        return Settings{};
    }
    std::stringstream ss;
    ss << in.rdbuf();
    // The path serves as the origin, so each message about a key names the file it came from.
    return parseSettings(ss.str(), path, error);
}

}  // namespace rk::services
