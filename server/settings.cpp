/*
 * Turns the command line, and a JSON settings file when one is named, into a checked Config, or
 * into one line of text saying what is wrong. readConfig applies the settings files first and the
 * flags second, so a flag wins wherever it stands. File and flags write into the same Config and
 * share one table of limits and the same value checkers, so both refuse the same values. Rules
 * that span several settings, such as a certificate needing its key, are tested last, once both
 * sources have spoken. A failure stops at the first error and hands back no Config, so a
 * half-filled one is never used.
 */
#include "settings.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

namespace rk::server {

using nlohmann::json;

namespace {

// The limits, each a settings key and a flag (--max-message-bytes ...).
struct LimitField {
    const char* key;
    const char* flag;
    // Pointers to the Limits member this row sets. A row fills one and leaves the other null:
    // setLimit takes a non-null count as "whole numbers only" and otherwise writes through real,
    // so a row with neither would write through a null member pointer.
    double Limits::*real = nullptr;
    std::size_t Limits::*count = nullptr;
    // Both ends are allowed values.
    double least, most;
};

// The one list of limits: the settings file looks rows up by key, the command line by flag, and
// usage() prints the flags in this order. A new row is therefore accepted and listed everywhere
// without further code.
const LimitField kLimitFields[] = {
    {"maxMessageBytes", "--max-message-bytes", nullptr, &Limits::maxMessageBytes, 64, 1 << 20},
    {"maxDataBytes", "--max-data-bytes", nullptr, &Limits::maxDataBytes, 16, 1 << 20},
    {"messagesPerSecond", "--messages-per-second", &Limits::messagesPerSecond, nullptr, 0.01, 1e6},
    {"messageBurst", "--message-burst", &Limits::messageBurst, nullptr, 1, 1e6},
    {"addressMessagesPerSecond", "--address-messages-per-second", &Limits::addressMessagesPerSecond, nullptr, 0.01,
     1e7},
    {"addressMessageBurst", "--address-message-burst", &Limits::addressMessageBurst, nullptr, 1, 1e7},
    {"createsPerMinute", "--creates-per-minute", &Limits::createsPerMinute, nullptr, 0.01, 1e6},
    {"createBurst", "--create-burst", &Limits::createBurst, nullptr, 1, 1e6},
    {"addressCreatesPerMinute", "--address-creates-per-minute", &Limits::addressCreatesPerMinute, nullptr, 0.01, 1e6},
    {"addressCreateBurst", "--address-create-burst", &Limits::addressCreateBurst, nullptr, 1, 1e6},
    {"connectionsPerAddress", "--connections-per-address", nullptr, &Limits::connectionsPerAddress, 1, 1e6},
    {"maxConnections", "--max-connections", nullptr, &Limits::maxConnections, 1, 1e7},
    {"maxRooms", "--max-rooms", nullptr, &Limits::maxRooms, 1, 1e7},
    {"queueMessages", "--queue-messages", nullptr, &Limits::queueMessages, 1, 1e6},
    {"handshakeSeconds", "--handshake-seconds", nullptr, &Limits::handshakeSeconds, 1, 3600},
    {"idleSeconds", "--idle-seconds", &Limits::idleSeconds, nullptr, 0.05, 86400},
    {"pingSeconds", "--ping-seconds", &Limits::pingSeconds, nullptr, 1, 86400},
    {"roomExpirySeconds", "--room-expiry-seconds", &Limits::roomExpirySeconds, nullptr, 0.05, 86400 * 7},
    {"graceSeconds", "--grace-seconds", &Limits::graceSeconds, nullptr, 0.05, 3600},
    {"tombstoneSeconds", "--tombstone-seconds", &Limits::tombstoneSeconds, nullptr, 0, 86400 * 7},
};

// Checks a value against its row and stores it; on failure limits stays as it was. name is what
// the user wrote, the flag or the file's path and key, so the error points to the right source.
bool setLimit(Limits& limits, const LimitField& f, double value, const std::string& name, std::string& error) {
    // Finiteness comes first because NaN compares false with both bounds and would pass them;
    // strtod does read "nan" and "inf" from a flag. A count must also equal its floor: 64.5 for
    // maxMessageBytes is in range and still refused.
    if (!std::isfinite(value) || value < f.least || value > f.most || (f.count && value != std::floor(value))) {
        std::ostringstream s;
        s << name << " must be a" << (f.count ? " whole" : "") << " number from " << f.least << " to " << f.most;
        error = s.str();
        return false;
    }
    // The cast loses nothing: a count is whole by now and lies between its row's bounds, none of
    // them negative.
    if (f.count)
        limits.*f.count = static_cast<std::size_t>(value);
    else
        limits.*f.real = value;
    return true;
}

// stat follows symbolic links, so a link to a folder counts as one.
bool isFolder(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Asks for a regular file besides read permission, since a folder can be readable too and would
// give no text.
bool isReadableFile(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), R_OK) == 0;
}

// `[{"urls": "stun:..." | ["..."], "username"?: "...", "credential"?: "..."}]`
bool checkIce(const json& ice, const std::string& where, std::string& error) {
    // Set before any test, so that each early return below already has its message; success clears
    // it at the end. The text describes the shape and quotes nothing of the value, which may hold
    // a credential.
    error = where + " must be a list of {\"urls\": [...], \"username\"?, \"credential\"?}";
    // An empty list passes and means no ICE servers.
    if (!ice.is_array() || ice.size() > 32) return false;
    for (const json& s : ice) {
        if (!s.is_object()) return false;
        // A misspelt key is refused here, where it can be named as a mistake in the settings,
        // instead of reaching the players.
        for (auto it = s.begin(); it != s.end(); ++it)
            if (it.key() != "urls" && it.key() != "username" && it.key() != "credential") return false;
        auto urls = s.find("urls");
        if (urls == s.end()) return false;
        if (urls->is_array()) {
            if (urls->empty()) return false;
            for (const json& u : *urls)
                if (!u.is_string() || u.get_ref<const std::string&>().empty()) return false;
        } else if (!urls->is_string()) {
            return false;
        }
        // contains() has to come first: on a const object, operator[] with a missing key is
        // undefined and adds no entry.
        for (const char* k : {"username", "credential"})
            if (s.contains(k) && !s[k].is_string()) return false;
    }
    error.clear();
    return true;
}

// port is written only on success. 0 is let through because it asks for a free port.
bool readPort(const std::string& text, const std::string& name, int& port, std::string& error) {
    char* end = nullptr;
    const long p = std::strtol(text.c_str(), &end, 10);
    // The empty text needs its own test, since strtol reads it as 0 and leaves end on the
    // terminator, just like a good number. "80a" stops at the a and fails on *end; a number too
    // large for long comes back as the largest long and fails the range.
    if (text.empty() || *end || p < 0 || p > 65535) {
        error = name + " must be a port number from 0 to 65535, not \"" + text + "\"";
        return false;
    }
    port = static_cast<int>(p);
    return true;
}

// The TURN secret from its own file (never from a flag, which any user sees in ps): one line,
// its line break dropped.
bool readSecret(const std::string& path, std::string& secret, const std::string& where, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!isReadableFile(path) || !in) {
        error = where + ": the TURN secret file " + path + " cannot be read";
        return false;
    }
    // Read whole, not by getline, so that a second line is noticed rather than ignored.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    // Trailing breaks and spaces are gone by now, so a newline still present separates two lines:
    // "abc\r\n" has become "abc" and passes, "abc\ndef" is refused. A file of blank space alone
    // ends up empty. The error gives the path and never the contents.
    if (text.empty() || text.size() > 4096 || text.find('\n') != std::string::npos) {
        error = where + ": the TURN secret file " + path + " must hold one line of 1 to 4096 bytes";
        return false;
    }
    secret = std::move(text);
    return true;
}

// rfind with position 0 can match only at the start, which makes it a prefix test. Only the scheme
// is checked, in lower case; the rest of the URL is not looked at.
bool checkTurnUrl(const std::string& url, const std::string& where, std::string& error) {
    if (url.rfind("turn:", 0) != 0 && url.rfind("turns:", 0) != 0) {
        error = where + " must be a turn: or turns: URL";
        return false;
    }
    return true;
}

// Writes each setting into c as it is met, so a failure can leave c partly changed; the caller has
// to drop it then, as readConfig does. Settings the file doesn't mention keep their values.
bool applyFile(Config& c, const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!isReadableFile(path) || !in) {
        error = "the settings file " + path + " cannot be read";
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    if (text.str().size() > (1 << 20)) {
        error = "the settings file " + path + " is larger than 1 MiB";
        return false;
    }
    // With exceptions turned off, broken JSON yields a discarded value. That is not an object
    // either, so the next test covers both cases.
    const json s = json::parse(text.str(), nullptr, false);
    const std::string at = path + ": ";
    if (!s.is_object()) {
        error = at + "not a JSON object";
        return false;
    }
    // The keys come in sorted order, not in the file's, so no setting here may depend on another
    // having been read. Such checks belong at the end of readConfig.
    for (auto it = s.begin(); it != s.end(); ++it) {
        const std::string& key = it.key();
        const json& v = it.value();
        // Shared by the text settings: stores a non-empty string in out, or sets the error. An
        // empty text is refused, so a file leaves a setting alone by omitting its key.
        auto text = [&](std::string& out) {
            if (!v.is_string() || v.get_ref<const std::string&>().empty()) {
                error = at + "\"" + key + "\" must be a text";
                return false;
            }
            out = v.get<std::string>();
            return true;
        };
        if (key == "bind") {
            if (!text(c.bind)) return false;
        } else if (key == "web") {
            if (!text(c.web)) return false;
        } else if (key == "tlsCert") {
            if (!text(c.tlsCert)) return false;
        } else if (key == "tlsKey") {
            if (!text(c.tlsKey)) return false;
        } else if (key == "port") {
            // 8080.0 is refused, as JSON reads it as a floating number. An unsigned value too
            // large for int64 turns negative in the conversion and fails the first bound.
            if (!v.is_number_integer() || v.get<std::int64_t>() < 0 || v.get<std::int64_t>() > 65535) {
                error = at + "\"port\" must be a port number from 0 to 65535";
                return false;
            }
            c.port = v.get<int>();
        } else if (key == "ice") {
            if (!checkIce(v, at + "\"ice\"", error)) return false;
            c.ice = v;
        } else if (key == "origins") {
            if (!v.is_array()) {
                error = at + "\"origins\" must be a list of texts such as \"https://play.example.org\"";
                return false;
            }
            // The file's list replaces the earlier one. An empty list is accepted and leaves the
            // server with its default rule, the request's own host.
            c.origins.clear();
            for (const json& o : v) {
                if (!o.is_string()) {
                    error = at + "\"origins\" must be a list of texts such as \"https://play.example.org\"";
                    return false;
                }
                c.origins.push_back(o.get<std::string>());
            }
        } else if (key == "trustProxy") {
            if (!v.is_boolean()) {
                error = at + "\"trustProxy\" must be true or false";
                return false;
            }
            c.trustProxy = v.get<bool>();
        } else if (key == "redis") {
            if (!text(c.redis)) return false;
        } else if (key == "metrics") {
            if (!v.is_boolean()) {
                error = at + "\"metrics\" must be true or false";
                return false;
            }
            c.metrics = v.get<bool>();
        } else if (key == "turn") {
            // {"urls": [...], "secret" | "secretFile": ..., "ttlSeconds": N}
            if (!v.is_object()) {
                error = at + "\"turn\" must be an object {\"urls\", \"secret\" or \"secretFile\", \"ttlSeconds\"}";
                return false;
            }
            // Either half of the TURN settings may be absent here, because a flag can still supply
            // it; readConfig checks the pair afterwards.
            for (auto t = v.begin(); t != v.end(); ++t) {
                const std::string k = t.key();
                const std::string where = at + "\"turn\": \"" + k + "\"";
                if (k == "urls") {
                    if (!t->is_array() || t->empty()) {
                        error = where + " must be a list of turn: or turns: URLs";
                        return false;
                    }
                    c.turn.urls.clear();
                    for (const json& u : *t) {
                        // Two ways to fail: checkTurnUrl writes its own message, while a value
                        // that isn't a string leaves error empty and gets the general one. This
                        // counts on error being empty when the reading starts.
                        if (!u.is_string() || !checkTurnUrl(u.get<std::string>(), where, error)) {
                            if (error.empty()) error = where + " must be a list of turn: or turns: URLs";
                            return false;
                        }
                        c.turn.urls.push_back(u.get<std::string>());
                    }
                } else if (k == "secret") {
                    if (!t->is_string() || t->get_ref<const std::string&>().empty()) {
                        error = where + " must be a text";  // the value itself is never repeated
                        return false;
                    }
                    c.turn.secret = t->get<std::string>();
                } else if (k == "secretFile") {
                    // "secret" sorts before "secretFile", so when a file gives both, the secret
                    // from the named file is the one that stays. As with the URLs, an error still
                    // empty means the value was not a string.
                    if (!t->is_string() || !readSecret(t->get<std::string>(), c.turn.secret, where, error)) {
                        if (error.empty()) error = where + " must be a file name";
                        return false;
                    }
                } else if (k == "ttlSeconds") {
                    // The same range as --turn-ttl-seconds. Plain comparisons are enough here,
                    // since JSON has no way to write NaN.
                    if (!t->is_number() || t->get<double>() < 60 || t->get<double>() > 7 * 86400) {
                        error = where + " must be a number of seconds from 60 to 604800";
                        return false;
                    }
                    c.turn.ttlSeconds = t->get<double>();
                } else {
                    error = at + "\"turn\" has no setting \"" + k + "\"";
                    return false;
                }
            }
        } else if (key == "limits") {
            if (!v.is_object()) {
                error = at + "\"limits\" must be an object";
                return false;
            }
            for (auto l = v.begin(); l != v.end(); ++l) {
                // Stays null when no row has this key, which makes an unknown limit an error
                // instead of a setting silently without effect.
                const LimitField* field = nullptr;
                for (const LimitField& f : kLimitFields)
                    if (l.key() == f.key) field = &f;
                if (!field) {
                    error = at + "\"limits\" has no setting \"" + l.key() + "\"";
                    return false;
                }
                if (!l.value().is_number()) {
                    error = at + "\"limits\": \"" + l.key() + "\" must be a number";
                    return false;
                }
                if (!setLimit(c.limits, *field, l.value().get<double>(), at + "\"" + l.key() + "\"", error))
                    return false;
            }
        } else {
            error = at + "no setting is called \"" + key + "\"";
            return false;
        }
    }
    return true;
}

}  // namespace

// The defaults in brackets are plain text, not read from Config, and have to be changed along with
// it. The limit flags come from the table.
std::string usage() {
    std::string u =
        "usage: rinkora-server [--settings FILE] [--bind ADDRESS] [--port N] [--web DIR]\n"
        "                      [--tls-cert FILE --tls-key FILE] [--origin ORIGIN]... [--ice JSON]\n"
        "                      [--trust-proxy] [--redis HOST:PORT] [--metrics]\n"
        "                      [--turn-url URL]... [--turn-secret-file FILE] [--turn-ttl-seconds N]\n"
        "                      [LIMIT FLAG N]...\n"
        "Serves the web build's files and the online rooms (WebSocket /ws) on one port.\n"
        "  --settings FILE  a JSON object with any of: bind, port, web, tlsCert, tlsKey, ice,\n"
        "                   origins, trustProxy, limits {...}; flags given as well win\n"
        "  --bind ADDRESS   the address to listen on (127.0.0.1)\n"
        "  --port N         the port (8080; 0 picks a free one)\n"
        "  --web DIR        the web build's folder (build-web)\n"
        "  --origin ORIGIN  a page origin allowed to open /ws (default: the request's own host)\n"
        "  --ice JSON       the ICE servers for the players, [{\"urls\": [...], ...}] (none)\n"
        "  --trust-proxy    take each player's address from X-Forwarded-For\n"
        "  --redis HOST:PORT  keep the rooms in this Redis, shared with other processes\n"
        "                   (default: in this process's memory)\n"
        "  --metrics        serve /metrics (Prometheus text) to callers on this machine only\n"
        "  --turn-url URL   a coturn URL handed to players with a credential that expires\n"
        "  --turn-secret-file FILE  coturn's static-auth-secret, one line (or \"turn\" in the\n"
        "                   settings file)\n"
        "  --turn-ttl-seconds N  how long a credential works (3600)\n"
        "limits:\n";
    for (const LimitField& f : kLimitFields) u += std::string("  ") + f.flag + " N\n";
    return u;
}

// args must not include the program's name: a word that doesn't begin with "--" is refused.
// Without a Config, error holds the text to show; help tells a request for the usage from a
// mistake.
std::optional<Config> readConfig(const std::vector<std::string>& args, std::string& error, bool& help) {
    Config c;
    help = false;
    // The file first, whatever its place: the flags are said over it.
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Found in the first pass, so help is given even when other flags are wrong. A settings
        // file named before it has been read already, and an error in that one is reported
        // instead.
        if (args[i] == "--help" || args[i] == "-h") {
            help = true;
            error = usage();
            return std::nullopt;
        }
        if (args[i] == "--settings") {
            if (i + 1 >= args.size()) {
                error = "--settings needs a file";
                return std::nullopt;
            }
            // The increment steps over the file's name. Several files are applied in the order
            // given, a later one over an earlier one.
            if (!applyFile(c, args[++i], error)) return std::nullopt;
        }
    }
    // These let the first such flag empty the list the file left, while further ones add to it: a
    // file with origin A and the flags --origin B --origin C end with B and C.
    bool originsFromFlags = false, turnUrlsFromFlags = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The flags without a value must be handled before the next word is taken as one. They can
        // only switch on: a true from the file can't be undone here.
        if (a == "--trust-proxy") {
            c.trustProxy = true;
            continue;
        }
        if (a == "--metrics") {
            c.metrics = true;
            continue;
        }
        if (a.rfind("--", 0) != 0) {
            error = "unknown argument \"" + a + "\" (--help lists the flags)";
            return std::nullopt;
        }
        if (i + 1 >= args.size()) {
            error = a + " needs a value";
            return std::nullopt;
        }
        // Whatever follows is the value, even when it begins with a dash, so "--port -1" reaches
        // the range check and gets its message.
        const std::string& v = args[++i];
        // Already applied in the first pass. The skip comes after the value is taken, or the
        // file's name would be read as an argument of its own.
        if (a == "--settings") continue;
        // Empty values are stored as they are. That lets --redis "" undo the file's choice and
        // keep the rooms in memory, and an empty certificate and key together turn TLS off.
        if (a == "--bind")
            c.bind = v;
        else if (a == "--web")
            c.web = v;
        else if (a == "--tls-cert")
            c.tlsCert = v;
        else if (a == "--tls-key")
            c.tlsKey = v;
        else if (a == "--redis")
            c.redis = v;
        else if (a == "--turn-url") {
            if (!turnUrlsFromFlags) c.turn.urls.clear();
            turnUrlsFromFlags = true;
            if (!checkTurnUrl(v, a, error)) return std::nullopt;
            c.turn.urls.push_back(v);
        } else if (a == "--turn-secret-file") {
            if (!readSecret(v, c.turn.secret, a, error)) return std::nullopt;
        } else if (a == "--turn-ttl-seconds") {
            char* end = nullptr;
            const double n = std::strtod(v.c_str(), &end);
            // Written as "not within" so that NaN, which strtod accepts and which fails every
            // comparison, is refused too. "1h" stops at the h and fails on *end.
            if (v.empty() || *end || !(n >= 60 && n <= 7 * 86400)) {
                error = a + " must be a number of seconds from 60 to 604800";
                return std::nullopt;
            }
            c.turn.ttlSeconds = n;
        } else if (a == "--port") {
            if (!readPort(v, a, c.port, error)) return std::nullopt;
        } else if (a == "--origin") {
            if (!originsFromFlags) c.origins.clear();
            originsFromFlags = true;
            c.origins.push_back(v);
        } else if (a == "--ice") {
            json ice = json::parse(v, nullptr, false);
            // The text itself may hold a TURN credential: never repeated.
            if (ice.is_discarded()) {
                error = "--ice must be JSON";
                return std::nullopt;
            }
            if (!checkIce(ice, "--ice", error)) return std::nullopt;
            c.ice = ice;
        } else {
            // Any flag not named above must be one of the limits.
            const LimitField* field = nullptr;
            for (const LimitField& f : kLimitFields)
                if (a == f.flag) field = &f;
            if (!field) {
                error = "unknown flag " + a + " (--help lists the flags)";
                return std::nullopt;
            }
            char* end = nullptr;
            const double n = std::strtod(v.c_str(), &end);
            // Only asks whether the whole text was a number. "nan" and "1e999", which becomes
            // infinity, get past this and are refused by setLimit.
            if (v.empty() || *end) {
                error = a + " must be a number, not \"" + v + "\"";
                return std::nullopt;
            }
            if (!setLimit(c.limits, *field, n, a, error)) return std::nullopt;
        }
    }
    // Only the flag can leave this empty, as the file refuses empty texts; hence the message names
    // the flag.
    if (c.bind.empty()) {
        error = "--bind needs an address";
        return std::nullopt;
    }
    // Tested on the merged result, so the certificate may come from the file and its key from a
    // flag.
    if (c.tlsCert.empty() != c.tlsKey.empty()) {
        error = "TLS needs both a certificate (--tls-cert) and its key (--tls-key)";
        return std::nullopt;
    }
    // Comparing the pointer with the certificate's address picks the wording. Whether the two
    // files belong together shows only when the server starts.
    for (const std::string* f : {&c.tlsCert, &c.tlsKey})
        if (!f->empty() && !isReadableFile(*f)) {
            error = (f == &c.tlsCert ? "the TLS certificate " : "the TLS key ") + *f + " cannot be read";
            return std::nullopt;
        }
    // A secret without URLs is an error as well, since no credential could be handed out with it.
    if (c.turn.urls.empty() != c.turn.secret.empty()) {
        error = "TURN needs both its URLs (--turn-url) and coturn's secret (--turn-secret-file)";
        return std::nullopt;
    }
    if (!c.redis.empty()) {
        // The last colon is the divider, so an IPv6 host keeps its own: "::1:6379" gives the host
        // "::1" and port 6379.
        const auto colon = c.redis.rfind(':');
        char* end = nullptr;
        const long p = colon == std::string::npos ? -1 : std::strtol(c.redis.c_str() + colon + 1, &end, 10);
        // end stays null when there is no colon, so it is tested before being read. A colon in
        // first place means no host, and "host:" gives port 0, refused here because 0 names no
        // port to connect to.
        if (colon == 0 || colon == std::string::npos || !end || *end || p <= 0 || p > 65535) {
            error = "--redis must be HOST:PORT, such as 127.0.0.1:6379";
            return std::nullopt;
        }
    }
    // Tested even when nobody named a folder, so the default has to exist too. A relative path
    // counts from the directory the server is started in.
    if (!isFolder(c.web)) {
        error = "the web folder " + c.web + " is not a folder (build it with web/build.sh, or give --web DIR)";
        return std::nullopt;
    }
    // Lowered quietly instead of refused, so that reducing the message size alone is enough: with
    // maxDataBytes at 4096, --max-message-bytes 1024 brings both to 1024. It has to follow both
    // passes, because either source may set either limit.
    if (c.limits.maxDataBytes > c.limits.maxMessageBytes) c.limits.maxDataBytes = c.limits.maxMessageBytes;
    return c;
}

}  // namespace rk::server
