#pragma once
// Writing a file whole or not at all, and telling the platform of a saved file written.
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/platform/platform.hpp"

namespace rk::engine {

using platform::DocumentChange;

// Tells the platform (Platform::documentWritten) that `path`, a file in the documents
// folder, has just been written whole: a page keeps it, natively the file system has it.
// `redo` is the change that wrote it, made again where a page's store holds a copy saved
// meanwhile by another tab. With no runtime alive, nobody needs telling.
void documentWritten(const std::string& path, DocumentChange redo = {});
// Called (in a frame) once per run when the platform cannot keep saved files past this
// run (a browser that refuses its storage, or a save refused for quota).
void setDocumentsNotKeptListener(std::function<void()> listener);
// Whether other processes may write the documents folder at the same time (natively; a
// page's tabs share no file system): then a change takes the table's lock. With no runtime
// alive, they may.
bool documentsShared();
// The platform told of saved files: the Runtime's, from its start to its end.
void keepDocumentsWith(platform::Platform* keeper);
void stopKeepingDocumentsWith(platform::Platform* keeper);

// Writes bytes to a temporary file beside target, syncs it and renames it over target:
// a full disk, a kill or a crash leaves the old file (or none), never a torn one. The
// temporary is made afresh, so a link left in its place is not followed. Gives the
// reason it failed, or an empty text.
std::string writeFileWhole(const std::filesystem::path& target, std::string_view bytes);

// The second half of that: writes bytes to fd, a temporary file just made at tmp, syncs
// and closes it and renames it over target; on failure tmp is removed. Gives the reason
// it failed, or an empty text.
std::string finishWriteWhole(int fd, const std::filesystem::path& tmp, const std::filesystem::path& target,
                             std::string_view bytes);

}  // namespace rk::engine
