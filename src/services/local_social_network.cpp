#include "services/local_social_network.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "engine/files.hpp"
#include "records/table_store.hpp"
#include "services/http_post.hpp"

namespace rk::services {

namespace {

// No post comes near this; the end of the outbox is looked for no further back, so a
// huge file (a sparse 4 GiB one) costs one short read.
constexpr off_t kLongestLine = 64 * 1024;

// Bytes at the end that are not a whole line, from a torn post (a full disk, a kill) or
// from someone else, go to NAME.unreadable: kept, and never in the way of the next line.
// A tail longer than any post, or of unknown length, takes the whole file with it, by a
// rename. Gives false when the outbox could not be put right.
bool keepTornTailAside(const std::filesystem::path& file, int& fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const off_t size = st.st_size;
    const off_t from = std::max<off_t>(0, size - kLongestLine);
    std::string tail(static_cast<std::size_t>(size - from), '\0');
    if (::pread(fd, tail.data(), tail.size(), from) != static_cast<ssize_t>(tail.size())) return false;
    const auto newline = tail.rfind('\n');
    if (newline == tail.size() - 1 || tail.empty()) return true;  // whole lines only
    const std::filesystem::path aside = file.string() + ".unreadable";
    if (newline == std::string::npos && from > 0) {
        std::filesystem::path to = aside;
        for (int n = 2; ::access(to.c_str(), F_OK) == 0 && n < 100; ++n) to = aside.string() + "." + std::to_string(n);
        if (::rename(file.c_str(), to.c_str()) != 0) return false;
        std::fprintf(stderr, "share outbox: %s ends in %lld bytes that are no post; the file is kept as %s\n",
                     file.filename().c_str(), static_cast<long long>(size), to.filename().c_str());
        ::close(fd);
        fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        return fd >= 0;
    }
    const std::size_t keep = newline == std::string::npos ? 0 : newline + 1;
    const int out = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (out < 0) return false;
    const std::string_view torn = std::string_view(tail).substr(keep);
    bool ok = ::write(out, torn.data(), torn.size()) == static_cast<ssize_t>(torn.size()) && ::fsync(out) == 0;
    ok = ::close(out) == 0 && ok;
    if (!ok) return false;
    std::fprintf(stderr, "share outbox: %zu bytes after its last whole line are kept in %s\n", torn.size(),
                 aside.filename().c_str());
    return ::ftruncate(fd, from + static_cast<off_t>(keep)) == 0;
}

}  // namespace

bool appendOutboxLine(const std::filesystem::path& file, const std::string& line) {
    const records::FileLock lock(file.parent_path().string(), file.filename().string());
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = keepTornTailAside(file, fd);
    struct stat st {};
    ok = ok && ::fstat(fd, &st) == 0;
    const off_t end = ok ? st.st_size : 0;
    for (size_t done = 0; ok && done < line.size();) {
        const ssize_t n = ::pwrite(fd, line.data() + done, line.size() - done, end + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    if (!ok && fd >= 0) (void)::ftruncate(fd, end);
    if (fd >= 0) ::close(fd);
    return ok;
}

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
                              // Stored before the answer is queued, so a request made from inside
                              // that answer already reaches this listener. A cancelled login
                              // leaves the earlier one in place.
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
    if (method == "POST" && shareOnDevice(rt_, params, later)) return;
    if (method != "POST") {
        answer.isError = true;
        answer.response = "only POST requests are supported";
    } else if (endpoint_.empty() && rt_.documentsDir().empty()) {
        answer.isError = true;
        answer.response = "there is no folder to keep the outbox in";
    } else if (endpoint_.empty()) {
        const nlohmann::json line = {{"path", path}, {"method", method}, {"params", params}};
        queueForOutbox(path, line.dump() + "\n");
        return;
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

// One post at a time goes into the outbox, in the order they were made.
void LocalSocialNetwork::queueForOutbox(const std::string& path, std::string line) {
    outbox_.push_back({path, std::move(line)});
    if (outbox_.size() == 1) writeNextToOutbox();
}

void LocalSocialNetwork::writeNextToOutbox() {
    if (outbox_.empty()) return;
    const auto file = std::filesystem::path(rt_.documentsDir()) / kOutbox;
    std::weak_ptr<LocalSocialNetwork> weak = weak_from_this();
    auto written = [weak, file](bool ok) {
        auto self = weak.lock();
        if (!self) return;
        const std::string path = self->outbox_.front().first;
        self->outbox_.pop_front();
        SocialEvent e;
        e.kind = SocialEvent::Kind::Request;
        e.isError = !ok;
        e.response = ok ? "queued in " + std::string(kOutbox) : "could not write " + file.string();
        if (ok) engine::documentWritten(file.string());
        if (!ok) self->rt_.log("share: post on " + path + " failed: " + e.response);
        self->answerLater(e, self->listener_);
        self->writeNextToOutbox();
    };
    // Off the frame loop: a slow disk, or another game holding the outbox's lock, never
    // holds a frame (a page, whose files are in memory, writes at once).
    rt_.offFrameLoop<bool>([file, line = outbox_.front().second] { return appendOutboxLine(file, line); },
                           std::move(written));
}

}  // namespace rk::services
