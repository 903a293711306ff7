// The web build's network, asked of the browser: a page has no sockets, libcurl or
// threads. The internet check is the browser's (navigator.onLine, then a bounded request
// to the connectivity host), a win post goes to the phone's share sheet where the browser
// has one, and the HTTP post is a fetch. The web build compiles this file in place of
// services/http_post.cpp and records/internet_check.cpp.
#ifdef __EMSCRIPTEN__

#include "engine/platform/browser_net.hpp"
#include "records/share.hpp"
#include "services/http_post.hpp"

namespace rk::services {

namespace {

std::string field(const std::map<std::string, std::string>& post, const char* key) {
    auto it = post.find(key);
    return it == post.end() ? std::string() : it->second;
}

}  // namespace

HttpResult postForm(const std::string&, const std::map<std::string, std::string>&, int) {
    HttpResult r;
    r.error = "a browser page posts only with postFormThen";
    return r;
}

void postFormThen(engine::Runtime&, const std::string& url, const std::map<std::string, std::string>& fields,
                  int timeoutMs, std::function<void(HttpResult)> done) {
    engine::browser::postForm(url, formEncode(fields), timeoutMs,
                              [done = std::move(done)](int status, std::string text) {
                                  HttpResult r;
                                  r.status = status;
                                  r.ok = status >= 200 && status < 300;
                                  if (r.ok)
                                      r.body = std::move(text);
                                  else
                                      r.error = status ? "HTTP status " + std::to_string(status) : text;
                                  done(std::move(r));
                              });
}

// A share sheet takes a title, a text and one link: the caption, the message with the
// score, and the store page. The picture, an address of the icon, has no place in it.
bool shareOnDevice(const std::map<std::string, std::string>& post, std::function<void(HttpResult)> done) {
    if (!engine::browser::canShare()) return false;
    engine::browser::share(field(post, "caption"), field(post, "name") + "\n" + field(post, "description"),
                           field(post, "link"), [done = std::move(done)](bool ok, std::string what) {
                               HttpResult r;
                               r.ok = ok;
                               (ok ? r.body : r.error) = std::move(what);
                               done(std::move(r));
                           });
    return true;
}

}  // namespace rk::services

namespace rk::records {

// A page cannot wait for the answer: isInternetConnected has no browser form.
void checkInternet(engine::Runtime&, const services::Settings& s, std::function<void(bool)> then) {
    engine::browser::checkConnection(s.connectivityHost, s.connectivityPort, s.connectivityTimeoutMs, std::move(then));
}

}  // namespace rk::records

#endif  // __EMSCRIPTEN__
