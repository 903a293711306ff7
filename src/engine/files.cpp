/*
 * Replaces files through a temporary one and passes word of saved files to the platform currently
 * registered. That registration is one atomic pointer for the whole process: callers load it once
 * into a local and test it, so a stop in between cannot turn it null under them. writeFileWhole
 * makes the temporary file and hands its descriptor to finishWriteWhole, which closes it on
 * success and failure alike.
 */
#include "engine/files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace rk::engine {

namespace {
std::atomic<platform::Platform*> documentKeeper{nullptr};
}  // namespace

void documentWritten(const std::string& path, DocumentChange redo) {
    if (auto* keeper = documentKeeper.load()) keeper->documentWritten(path, std::move(redo));
}

void setDocumentsNotKeptListener(std::function<void()> listener) {
    if (auto* keeper = documentKeeper.load()) keeper->setDocumentsNotKeptListener(std::move(listener));
}

bool documentsShared() {
    auto* keeper = documentKeeper.load();
    return !keeper || keeper->documentsShared();
}

void keepDocumentsWith(platform::Platform* keeper) { documentKeeper.store(keeper); }

// The exchange succeeds only while the stored pointer is still this keeper, so a late stop leaves
// a newer registration in place.
void stopKeepingDocumentsWith(platform::Platform* keeper) { documentKeeper.compare_exchange_strong(keeper, nullptr); }

std::string writeFileWhole(const std::filesystem::path& target, std::string_view bytes) {
    // It sits in the target's own folder because rename cannot cross file systems. A leftover of
    // that name is unlinked first, or O_EXCL would refuse the open.
    const std::filesystem::path tmp = target.parent_path() / ("." + target.filename().string() + ".tmp");
    ::unlink(tmp.c_str());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return std::strerror(errno);
    return finishWriteWhole(fd, tmp, target, bytes);
}

std::string finishWriteWhole(int fd, const std::filesystem::path& tmp, const std::filesystem::path& target,
                             std::string_view bytes) {
    int error = 0;
    // A write may take fewer bytes than offered: if 4 of 10 go, the next call offers 6 from offset
    // 4. A return of 0 counts as a full disk, so the loop cannot spin.
    for (std::size_t done = 0; !error && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) error = n < 0 ? errno : ENOSPC;
        if (n > 0) done += static_cast<std::size_t>(n);
    }
    // Syncing comes before the rename, so the target's name does not move to bytes still
    // unwritten. The first error is the one reported.
    if (!error && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && !error) error = errno;
    if (!error && ::rename(tmp.c_str(), target.c_str()) != 0) error = errno;
    if (!error) return {};
    ::unlink(tmp.c_str());
    return std::strerror(error);
}

}  // namespace rk::engine
