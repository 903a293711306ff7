#pragma once
// The network of a program (the native build, windowed or headless): the internet check
// and the form post, each blocking for at most its time-out. The platform runs them on
// the runtime's threads (native_net.cpp); tests call them directly.
#include <string>

#include "engine/platform/platform.hpp"

namespace rk::engine::platform {

// A TCP connection to host:port, the name lookup included, within timeoutMs.
bool connectsWithin(const std::string& host, int port, int timeoutMs);

// Platform::postForm, waiting for the answer (libcurl).
HttpAnswer postFormNow(const std::string& url, const std::string& body, int timeoutMs);

}  // namespace rk::engine::platform
