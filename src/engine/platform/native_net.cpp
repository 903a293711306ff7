// A program's threads, saved files and network: the runtime's threads; the file system
// keeps every saved file itself; a TCP connection bounded in time for the internet check;
// the form post through libcurl. No share sheet.
#include "engine/platform/native_net.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/platform/sdl_platform.hpp"

namespace rk::engine::platform {

namespace {

using Clock = std::chrono::steady_clock;

// One non-blocking connect, waited for until the deadline.
bool connectBefore(const addrinfo& a, Clock::time_point deadline) {
    const int fd = ::socket(a.ai_family, a.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a.ai_protocol);
    if (fd < 0) return false;
    bool ok = false;
    if (::connect(fd, a.ai_addr, a.ai_addrlen) == 0) {
        ok = true;
    } else if (errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) break;
            const int n = ::poll(&p, 1, static_cast<int>(left));
            if (n < 0 && errno == EINTR) continue;
            if (n > 0) {
                int err = 0;
                socklen_t len = sizeof err;
                ok = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
            }
            break;
        }
    }
    ::close(fd);
    return ok;
}

// getaddrinfo has no time-out of its own: it runs on a helper thread, and a lookup still
// running at the deadline is abandoned (the thread frees its answer when it ends).
struct Lookup {
    std::mutex m;
    std::condition_variable cv;
    bool done = false, abandoned = false;
    addrinfo* result = nullptr;
};

addrinfo* resolveBefore(const std::string& host, const std::string& port, Clock::time_point deadline) {
    auto lookup = std::make_shared<Lookup>();
    std::thread([lookup, host, port] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) found = nullptr;
        std::lock_guard<std::mutex> l(lookup->m);
        if (lookup->abandoned) {
            if (found) ::freeaddrinfo(found);
        } else {
            lookup->result = found;
        }
        lookup->done = true;
        lookup->cv.notify_all();
    }).detach();
    std::unique_lock<std::mutex> l(lookup->m);
    if (!lookup->cv.wait_until(l, deadline, [&] { return lookup->done; })) {
        lookup->abandoned = true;
        return nullptr;
    }
    return lookup->result;
}

void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Keeps the start of the answer and stops the transfer once the cap is reached: nobody
// reads more of it, and a server that sends without end must not hold the game.
size_t collect(char* data, size_t size, size_t count, void* user) {
    auto& r = *static_cast<HttpAnswer*>(user);
    const size_t n = size * count;
    const size_t room = kMaxAnswerBytes - r.body.size();
    r.body.append(data, std::min(n, room));
    if (n <= room) return n;
    r.truncated = true;
    return 0;  // curl ends the transfer with a write error
}

bool isHttpUrl(const std::string& url) { return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0; }

// Work that waits, on the runtime's threads; done in a later frame. Without a runtime's
// (a platform made on its own), at once.
template <class R>
void later(const Config& cfg, std::function<R()> work, std::function<void(R)> done) {
    auto answer = std::make_shared<R>();
    auto run = [work = std::move(work), answer] { *answer = work(); };
    auto deliver = [done = std::move(done), answer] {
        if (done) done(std::move(*answer));
    };
    if (!cfg.offFrameLoop) {
        run();
        deliver();
        return;
    }
    cfg.offFrameLoop(std::move(run), std::move(deliver));
}

}  // namespace

bool connectsWithin(const std::string& host, int port, int timeoutMs) {
    // Bounded, name lookup included: the system's own connect time-out would leave the
    // share waiting for minutes.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    addrinfo* found = resolveBefore(host, std::to_string(port), deadline);
    if (!found) return false;
    bool ok = false;
    for (addrinfo* a = found; a && !ok && Clock::now() < deadline; a = a->ai_next) ok = connectBefore(*a, deadline);
    ::freeaddrinfo(found);
    return ok;
}

HttpAnswer postFormNow(const std::string& url, const std::string& body, int timeoutMs) {
    HttpAnswer r;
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
    if (r.status < 200 || r.status >= 300) r.error = "HTTP status " + std::to_string(r.status);
    return r;
}

bool SdlPlatform::hasThreads() const { return true; }

// The file system keeps what is written; one process's saves reach another through it.
void SdlPlatform::documentWritten(const std::string&, DocumentChange) {}
void SdlPlatform::setDocumentsNotKeptListener(std::function<void()>) {}
bool SdlPlatform::documentsShared() const { return true; }

void SdlPlatform::checkConnection(const std::string& host, int port, int timeoutMs, std::function<void(bool)> done) {
    later<bool>(
        cfg_, [host, port, timeoutMs] { return connectsWithin(host, port, timeoutMs); }, std::move(done));
}

void SdlPlatform::postForm(const std::string& url, const std::string& body, int timeoutMs,
                           std::function<void(HttpAnswer)> done) {
    later<HttpAnswer>(
        cfg_, [url, body, timeoutMs] { return postFormNow(url, body, timeoutMs); }, std::move(done));
}

bool SdlPlatform::canShare() { return false; }

void SdlPlatform::share(const std::string&, const std::string&, const std::string&,
                        std::function<void(bool, std::string)> done) {
    if (done) done(false, "no share sheet here");
}

}  // namespace rk::engine::platform
