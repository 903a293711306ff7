// The web build's stand-ins for the parts that need libcurl, sockets or threads, none
// of which a browser page has: the internet check reports no connection and the HTTP
// post fails without trying, so a win post can only go to the outbox file. The web
// build compiles this file in place of services/http_post.cpp and records/internet_check.cpp.
#ifdef __EMSCRIPTEN__

#include "records/share.hpp"
#include "services/http_post.hpp"

namespace rk::services {

HttpResult postForm(const std::string&, const std::map<std::string, std::string>&, int) {
    HttpResult r;
    r.error = "no network connection in the web build";
    return r;
}

}  // namespace rk::services

namespace rk::records {

bool isInternetConnected(const services::Settings&) { return false; }

}  // namespace rk::records

#endif  // __EMSCRIPTEN__
