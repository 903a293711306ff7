#include "services/http_post.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace rk::services {

namespace {

void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Keeps the start of the answer and stops the transfer once the cap is reached: nobody
// reads more of it, and a server that sends without end must not hold the game.
size_t collect(char* data, size_t size, size_t count, void* user) {
    auto& r = *static_cast<HttpResult*>(user);
    const size_t n = size * count;
    const size_t room = kMaxReplyBytes - r.body.size();
    r.body.append(data, std::min(n, room));
    if (n <= room) return n;
    r.truncated = true;
    return 0;  // curl ends the transfer with a write error
}

bool isHttpUrl(const std::string& url) { return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0; }

}  // namespace

HttpResult postForm(const std::string& url, const std::map<std::string, std::string>& fields, int timeoutMs) {
    HttpResult r;
    if (!isHttpUrl(url)) {
        r.error = "only http:// and https:// addresses are allowed";
        return r;
    }
    initCurlOnce();
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        r.error = "could not start an HTTP request";
        return r;
    }
    const std::string body = formEncode(fields);
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // Refuse every other scheme, also in redirects (which we don't follow anyway).
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
#else
    curl_easy_setopt(c, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    // Bounded: a silent server must not keep the thread and its answer for ever.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeoutMs));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &r);
    const CURLcode code = curl_easy_perform(c);
    if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && r.truncated)) {
        r.error = curl_easy_strerror(code);
        return r;
    }
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
    r.ok = r.status >= 200 && r.status < 300;
    if (!r.ok) r.error = "HTTP status " + std::to_string(r.status);
    return r;
}

void postFormThen(engine::Runtime& rt, const std::string& url, const std::map<std::string, std::string>& fields,
                  int timeoutMs, std::function<void(HttpResult)> done) {
    rt.offFrameLoop<HttpResult>([url, fields, timeoutMs] { return postForm(url, fields, timeoutMs); }, std::move(done));
}

bool shareOnDevice(const std::map<std::string, std::string>&,
                   std::function<void(HttpResult)>) {  // NOLINT(performance-unnecessary-value-param)
    return false;
}

}  // namespace rk::services
