// The internet check: a TCP connection to the connectivity host, bounded in time.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "records/share.hpp"

namespace rk::records {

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

}  // namespace

bool isInternetConnected(const services::Settings& s) {
    // Bounded, name lookup included: the system's own connect time-out would leave the
    // share waiting for minutes.
    const auto deadline = Clock::now() + std::chrono::milliseconds(s.connectivityTimeoutMs);
    addrinfo* found = resolveBefore(s.connectivityHost, std::to_string(s.connectivityPort), deadline);
    if (!found) return false;
    bool ok = false;
    for (addrinfo* a = found; a && !ok && Clock::now() < deadline; a = a->ai_next) ok = connectBefore(*a, deadline);
    ::freeaddrinfo(found);
    return ok;
}

void checkInternet(engine::Runtime& rt, const services::Settings& s, std::function<void(bool)> then) {
    rt.offFrameLoop<bool>([s] { return isInternetConnected(s); }, std::move(then));
}

}  // namespace rk::records
