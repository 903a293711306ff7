#include "services/local_social_network.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "engine/platform/storage.hpp"
#include "services/http_post.hpp"

namespace rk::services {

namespace {

// Appends one whole line or nothing. A line torn by an earlier failure (a full disk, a
// kill) is cut off first, so it cannot swallow this one; a write that fails part way is
// undone the same way.
bool appendLine(const std::filesystem::path& file, const std::string& line) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // The whole lines end just after the last newline.
    off_t end = ok ? st.st_size : 0;
    char buf[4096];
    while (ok && end > 0) {
        const off_t from = std::max<off_t>(0, end - static_cast<off_t>(sizeof buf));
        const auto len = static_cast<size_t>(end - from);
        ok = ::pread(fd, buf, len, from) == static_cast<ssize_t>(len);
        size_t i = ok ? len : 0;
        while (i > 0 && buf[i - 1] != '\n') --i;
        if (ok) end = from + static_cast<off_t>(i);
        if (i > 0) break;
    }
    if (ok && end != st.st_size) ok = ::ftruncate(fd, end) == 0;
    if (ok) {
        for (size_t done = 0; ok && done < line.size();) {
            const ssize_t n = ::pwrite(fd, line.data() + done, line.size() - done, end + static_cast<off_t>(done));
            if (n < 0 && errno == EINTR) continue;
            ok = n > 0;
            if (ok) done += static_cast<size_t>(n);
        }
        ok = ::fsync(fd) == 0 && ok;
        if (!ok) (void)::ftruncate(fd, end);
    }
    ::close(fd);
    return ok;
}

}  // namespace

LocalSocialNetwork::LocalSocialNetwork(engine::Runtime& rt, const Settings& settings)
    : rt_(rt), endpoint_(settings.shareEndpoint), timeoutMs_(settings.shareTimeoutMs) {
    while (!endpoint_.empty() && endpoint_.back() == '/') endpoint_.pop_back();
}

void LocalSocialNetwork::answerLater(SocialEvent event, SocialListener to) {
    if (!to) return;
    // Answers come on the event thread, never from inside the call that caused them.
    rt_.transitions().after(nullptr, 0, [event = std::move(event), to = std::move(to)] { to(event); });
}

void LocalSocialNetwork::login(const std::string&, const std::vector<std::string>&, SocialListener listener) {
    std::weak_ptr<LocalSocialNetwork> weak = weak_from_this();
    rt_.alerts().show(kConsentTitle, kConsentMessage, {"Allow", "Cancel"},
                      [weak, listener = std::move(listener)](int index) {
                          auto self = weak.lock();
                          if (!self) return;
                          SocialEvent e;
                          e.kind = SocialEvent::Kind::Login;
                          if (index == 0) {
                              e.phase = "login";
                              self->listener_ = listener;
                          } else {
                              e.phase = "loginCancelled";
                          }
                          self->answerLater(e, listener);
                      });
}

void LocalSocialNetwork::request(const std::string& path, const std::string& method,
                                 const std::map<std::string, std::string>& params) {
    SocialEvent answer;
    answer.kind = SocialEvent::Kind::Request;
    std::weak_ptr<LocalSocialNetwork> weak = weak_from_this();
    // An answer that comes later goes to the listener of the login then current.
    auto later = [weak, path](const HttpResult& r) {
        auto self = weak.lock();
        if (!self) return;
        SocialEvent e;
        e.kind = SocialEvent::Kind::Request;
        e.isError = !r.ok;
        e.response = r.ok ? r.body : r.error;
        if (e.isError) self->rt_.log("share: post on " + path + " failed: " + e.response);
        self->answerLater(e, self->listener_);
    };
    if (method == "POST" && shareOnDevice(params, later)) return;
    if (method != "POST") {
        answer.isError = true;
        answer.response = "only POST requests are supported";
    } else if (endpoint_.empty()) {
        nlohmann::json line = {{"path", path}, {"method", method}, {"params", params}};
        const auto file = std::filesystem::path(rt_.documentsDir()) / kOutbox;
        if (!appendLine(file, line.dump() + "\n")) {
            answer.isError = true;
            answer.response = "could not write " + file.string();
        } else {
            engine::documentWritten(file.string());
            answer.response = "queued in " + std::string(kOutbox);
        }
    } else if (endpoint_.rfind("http://", 0) != 0 && endpoint_.rfind("https://", 0) != 0) {
        answer.isError = true;
        answer.response = "the share endpoint must be an http:// or https:// address";
    } else {
        postFormThen(rt_, endpoint_ + "/" + path, params, timeoutMs_, later);
        return;
    }
    if (answer.isError) rt_.log("share: post on " + path + " failed: " + answer.response);
    answerLater(answer, listener_);
}

}  // namespace rk::services
