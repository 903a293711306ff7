/*
 * Turns a client's JSON text into a checked Request, writes the JSON answers, and joins message
 * pieces under a size cap. parseRequest bounds the nesting before it parses, then reads the fields
 * that the request's type needs; one missing or ill-typed field leaves the result without a
 * request, with a reason in its place. MessageAssembler keeps its state between calls, so each
 * connection's pieces must reach one assembler in order.
 */
#include "message.hpp"

#include <cmath>

#include "net/wire.hpp"

namespace rk::server {

namespace {

using nlohmann::json;

constexpr std::size_t kMaxBuildChars = 64;
constexpr std::size_t kMaxKeyChars = 64;  // codes, ids and tokens are shorter still
constexpr int kMaxDepth = 32;

const json* member(const json& o, const char* key) {
    auto it = o.find(key);
    return it == o.end() ? nullptr : &*it;
}

bool readString(const json& o, const char* key, std::size_t maxChars, std::string& out) {
    const json* m = member(o, key);
    if (!m || !m->is_string()) return false;
    const auto& s = m->get_ref<const std::string&>();
    // size() counts bytes, so text outside ASCII reaches the limit with fewer characters. Too long
    // means refused, not cut.
    if (s.size() > maxChars) return false;
    out = s;
    return true;
}

bool readVersion(const json& o, std::int64_t& out) {
    const json* m = member(o, "v");
    if (!m || !m->is_number_integer()) return false;
    // The parser stores non-negative integers as unsigned, so those are compared before any
    // conversion to signed could wrap. 2147483647 passes, while 2147483648 and 1.0 do not.
    if (m->is_number_unsigned()) {
        if (m->get<std::uint64_t>() > 0x7fffffffu) return false;
    } else if (m->get<std::int64_t>() < 0 || m->get<std::int64_t>() > 0x7fffffff) {
        return false;
    }
    out = m->get<std::int64_t>();
    return true;
}

}  // namespace

std::string_view reasonName(Reason r) {
    switch (r) {
        case Reason::NotFound:
            return "not_found";
        case Reason::Expired:
            return "expired";
        case Reason::Full:
            return "full";
        case Reason::Version:
            return "version";
        case Reason::Rate:
            return "rate";
        case Reason::TooBig:
            return "too_big";
        case Reason::Malformed:
            return "malformed";
    }
    return "malformed";
}

// Brackets inside strings don't count, and an escaped quote doesn't end a string. With maxDepth 2,
// [[1]] passes and [[[ stops at its third bracket. Matching of brackets is left to the parser.
bool nestingWithin(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

Parsed parseRequest(std::string_view text, std::size_t maxDataBytes) {
    Parsed out;
    if (!nestingWithin(text, kMaxDepth)) return out;
    // With exceptions off, bad JSON gives a discarded value, which fails the is_object test below.
    json o = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!o.is_object()) return out;
    const json* t = member(o, "t");
    if (!t || !t->is_string()) return out;
    const auto& type = t->get_ref<const std::string&>();
    // Echoed back in `of`: only a short text.
    if (type.size() <= 16) out.of = type;

    Request r;
    bool ok = false;
    if (type == "create") {
        r.type = Request::Type::Create;
        ok = readVersion(o, r.v) && readString(o, "build", kMaxBuildChars, r.build);
    } else if (type == "join") {
        r.type = Request::Type::Join;
        ok = readVersion(o, r.v) && readString(o, "build", kMaxBuildChars, r.build);
        // A code takes precedence: if it is present but invalid, the join fails even when a good
        // id came with it.
        const bool byCode = member(o, "code") != nullptr;
        ok = ok && (byCode ? readString(o, "code", kMaxKeyChars, r.code) : readString(o, "id", kMaxKeyChars, r.id));
        for (char& c : r.code)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');  // typed in lower case
        for (char& c : r.id)
            if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    } else if (type == "resume") {
        r.type = Request::Type::Resume;
        ok = readString(o, "id", kMaxKeyChars, r.id) && readString(o, "token", kMaxKeyChars, r.token);
        for (char& c : r.id)
            if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    } else if (type == "signal" || type == "event") {
        r.type = type == "signal" ? Request::Type::Signal : Request::Type::Event;
        const json* d = member(o, "data");
        ok = readString(o, "token", kMaxKeyChars, r.token) && d && d->is_object();
        if (ok) {
            // The move leaves a null behind in o, where d still points, so from here on only
            // r.data holds the payload.
            r.data = std::move(o["data"]);
            // Measured as compact JSON, so spacing in the client's text is free: { "a" : 1 }
            // counts as 7 bytes.
            if (write(r.data).size() > maxDataBytes) {
                out.error = Reason::TooBig;
                return out;
            }
        }
    } else if (type == "leave") {
        r.type = Request::Type::Leave;
        ok = readString(o, "token", kMaxKeyChars, r.token);
    } else if (type == "ping") {
        r.type = Request::Type::Ping;
        const json* n = member(o, "n");
        ok = n && n->is_number() && !(n->is_number_float() && !std::isfinite(n->get<double>()));
        if (ok) r.n = *n;
    }
    // An unknown type also ends here with ok false, and so reports Malformed.
    if (ok) out.request = std::move(r);
    return out;
}

bool relayable(std::span<const std::uint8_t> bytes) { return net::wire::checkHeader(bytes); }

std::string write(const nlohmann::json& message) {
    // Never throws: whatever came in as a text was valid UTF-8, and anything else is replaced.
    return message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string errorMessage(Reason reason, std::string_view of) {
    return write(json{{"t", "error"}, {"reason", reasonName(reason)}, {"of", of}});
}

std::string peerMessage(std::string_view state) { return write(json{{"t", "peer"}, {"state", state}}); }

MessageAssembler::Step MessageAssembler::add(std::string_view piece, bool first, bool last, std::size_t remaining) {
    Step step = Step::More;
    if (first || done_) {
        rx_.clear();
        skipping_ = false;
        done_ = false;
    }
    // What the frame says it holds (a 64-bit length can say anything).
    const std::size_t said = remaining > SIZE_MAX - piece.size() ? SIZE_MAX : piece.size() + remaining;
    // With a cap of 100, a first frame announcing 101 to 400 bytes is skipped as TooBig, and 401
    // closes.
    if (first && said > cap_) {
        // The frame says its length up front: refused before a byte of it is kept.
        skipping_ = true;
        if (said > 4 * cap_) return Step::Close;
        step = Step::TooBig;
    }
    if (!skipping_) {
        if (rx_.size() + piece.size() > cap_) {  // a message in many frames
            // Stays set until the next message starts, so TooBig is returned once and the
            // remaining pieces are dropped as More.
            skipping_ = true;
            rx_.clear();
            rx_.shrink_to_fit();
            step = Step::TooBig;
        } else {
            rx_.append(piece);
        }
    }
    if (last) {
        // The text is kept for message() and cleared by the next add, which starts afresh even if
        // first is false.
        done_ = true;
        if (!skipping_) return Step::Message;
        rx_.clear();
    }
    return step;
}

}  // namespace rk::server
