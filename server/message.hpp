#pragma once
// The signalling messages of docs/online.md: reading a client's JSON request, checking every
// field, and writing the server's answers. Nothing here trusts its input.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace rk::server {

enum class Reason { NotFound, Expired, Full, Version, Rate, TooBig, Malformed };
std::string_view reasonName(Reason r);

struct Request {
    enum class Type { Create, Join, Resume, Signal, Event, Leave, Ping };
    Type type = Type::Ping;
    std::int64_t v = 0;   // create, join
    std::string build;    // create, join
    std::string code;     // join (upper case), or
    std::string id;       // join, resume (lower case)
    std::string token;    // resume, signal, event, leave
    nlohmann::json data;  // signal, event: an object
    nlohmann::json n;     // ping: a number
};

struct Parsed {
    std::optional<Request> request;
    Reason error = Reason::Malformed;  // when there is no request
    std::string of;                    // the request's `t`, for the error's `of`
};

// One text message. maxDataBytes caps a signal's or event's data (as written back out).
Parsed parseRequest(std::string_view text, std::size_t maxDataBytes);

// Whether JSON text nests no deeper than maxDepth (arrays and objects), counted without
// parsing, so that no input makes the parser recurse or allocate deeply.
bool nestingWithin(std::string_view text, int maxDepth);

// A binary message the relay may pass on (src/net's header check).
bool relayable(std::span<const std::uint8_t> bytes);

// One WebSocket message put together from the pieces the connection layer hands over (a frame
// may come in several, a message in several frames). A message that says or grows past the
// cap is refused before any more of it is kept; one that says more than four times the cap
// closes the connection.
class MessageAssembler {
public:
    enum class Step { More, Message, TooBig, Close };
    explicit MessageAssembler(std::size_t cap) : cap_(cap) {}
    // first, last: the piece begins or ends its message; remaining: bytes its frame still
    // says are to come after it.
    Step add(std::string_view piece, bool first, bool last, std::size_t remaining);
    const std::string& message() const { return rx_; }  // after Message, until the next add

private:
    std::size_t cap_;
    std::string rx_;
    bool skipping_ = false;
    bool done_ = false;
};

std::string write(const nlohmann::json& message);
std::string errorMessage(Reason reason, std::string_view of);
std::string peerMessage(std::string_view state);

}  // namespace rk::server
