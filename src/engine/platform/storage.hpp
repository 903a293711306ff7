#pragma once
#include <functional>
#include <optional>
#include <string>

namespace rk::engine {

// A read-change-write of one saved file, to be made again on another copy of it: given
// what that copy holds (nothing when there is none), the bytes to write instead, or
// nothing to write the file as it was written here.
using DocumentChange = std::function<std::optional<std::string>(const std::optional<std::string>& now)>;

// Tells the platform that `path`, a file in the documents folder, has just been written
// whole. A browser page keeps it in IndexedDB and hands it to its other tabs; elsewhere
// the file system has it already. `redo`, when given, is the change that wrote it: where
// the page's store holds a copy saved meanwhile by another tab, the change is made again
// on that copy, so that both saves are kept.
//
// Called (in a frame) once per run when the platform cannot keep saved files past this
// run (a browser that refuses its storage, or a save refused for quota): the game plays
// on and tells the player.
#ifdef __EMSCRIPTEN__
void documentWritten(const std::string& path, DocumentChange redo = {});
void setDocumentsNotKeptListener(std::function<void()> listener);
#else
inline void documentWritten(const std::string&, DocumentChange = {}) {}
inline void setDocumentsNotKeptListener(std::function<void()>) {}
#endif

}  // namespace rk::engine
