#pragma once
// What a browser page has in place of sockets (Emscripten builds only): the browser's
// own view of the network, its share sheet and fetch. Every answer comes later, in a
// frame of the runtime, never inside the call.
#ifdef __EMSCRIPTEN__
#include <functional>
#include <memory>
#include <string>

#include "engine/platform/platform.hpp"

namespace rk::engine::browser {

// navigator.onLine, then a request to host (port where the page is http://, https on 443
// where it is https://, as a secure page may not ask plain http) bounded by timeoutMs:
// true when an answer came, whatever it was.
void checkConnection(const std::string& host, int port, int timeoutMs, std::function<void(bool)> done);

// The device's share sheet (the Web Share API), where the browser has one.
bool canShare();
// Opens it with a title, a text and a link; done(ok, what became of it).
void share(const std::string& title, const std::string& text, const std::string& url,
           std::function<void(bool, std::string)> done);

// The share sheet, else the clipboard: done("shared" | "copied" | "failed").
void shareOrCopy(const std::string& title, const std::string& text, const std::string& url,
                 std::function<void(std::string)> done);
void copyText(const std::string& text);
// location.href.
std::string pageAddress();
// The page's WebSocket and data channel (web/online.js).
std::unique_ptr<platform::Link> openLink(const std::string& url, bool allowDirect);

// POSTs a form body (application/x-www-form-urlencoded) to url, bounded by timeoutMs;
// done(HTTP status or 0, the answer's text or what went wrong).
void postForm(const std::string& url, const std::string& body, int timeoutMs,
              std::function<void(int, std::string)> done);

}  // namespace rk::engine::browser
#endif
