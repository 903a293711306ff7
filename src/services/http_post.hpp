#pragma once
#include <functional>
#include <map>
#include <string>

#include "engine/platform/platform.hpp"
#include "engine/runtime.hpp"

namespace rk::services {

// Of an answer's text, only this much is kept; the transfer stops there.
inline constexpr std::size_t kMaxReplyBytes = engine::platform::kMaxAnswerBytes;

struct HttpResult {
    bool ok = false;         // a 2xx answer arrived
    long status = 0;         // the HTTP status, 0 when none arrived
    std::string body;        // the start of the answer's text, at most kMaxReplyBytes
    bool truncated = false;  // the answer went on beyond that
    std::string error;       // what went wrong, when not ok
};

// The fields as application/x-www-form-urlencoded text.
std::string formEncode(const std::map<std::string, std::string>& fields);

// POSTs the fields as a form to url, an http:// or https:// address (others are refused
// without a connection), through the platform (engine::Runtime::postForm: natively
// libcurl on a thread of its own, in a page its fetch). The whole exchange, the answer's
// transfer included, is bounded by timeoutMs; no redirects. `done` gets the result in a
// later frame.
void postFormThen(engine::Runtime& rt, const std::string& url, const std::map<std::string, std::string>& fields,
                  int timeoutMs, std::function<void(HttpResult)> done);

// Where the device has a share sheet of its own (a phone's browser), hands it the post
// (its fields as in a feed post: name, caption, description, link) and gives true;
// `done` gets what came of it. False where there is none.
bool shareOnDevice(engine::Runtime& rt, const std::map<std::string, std::string>& post,
                   std::function<void(HttpResult)> done);

}  // namespace rk::services
