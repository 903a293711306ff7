#include "services/http_post.hpp"

namespace rk::services {

namespace {

std::string field(const std::map<std::string, std::string>& post, const char* key) {
    auto it = post.find(key);
    return it == post.end() ? std::string() : it->second;
}

}  // namespace

void postFormThen(engine::Runtime& rt, const std::string& url, const std::map<std::string, std::string>& fields,
                  int timeoutMs, std::function<void(HttpResult)> done) {
    rt.postForm(url, formEncode(fields), timeoutMs, [done = std::move(done)](engine::platform::HttpAnswer a) {
        HttpResult r;
        r.status = a.status;
        r.ok = a.error.empty() && a.status >= 200 && a.status < 300;
        r.body = std::move(a.body);
        r.truncated = a.truncated;
        r.error = std::move(a.error);
        done(std::move(r));
    });
}

// A share sheet takes a title, a text and one link: the caption, the message with the
// score, and the store page. The picture, an address of the icon, has no place in it.
bool shareOnDevice(engine::Runtime& rt, const std::map<std::string, std::string>& post,
                   std::function<void(HttpResult)> done) {
    if (!rt.canShareOnDevice()) return false;
    rt.shareOnDevice(field(post, "caption"), field(post, "name") + "\n" + field(post, "description"),
                     field(post, "link"), [done = std::move(done)](bool ok, std::string what) {
                         HttpResult r;
                         r.ok = ok;
                         (ok ? r.body : r.error) = std::move(what);
                         done(std::move(r));
                     });
    return true;
}

}  // namespace rk::services
