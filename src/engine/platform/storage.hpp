#pragma once
#include <string>

namespace rk::engine {

// Tells the platform that `path`, a file in the documents folder, has just been written
// whole. A browser page keeps it in IndexedDB and hands it to its other tabs; elsewhere
// the file system has it already.
#ifdef __EMSCRIPTEN__
void documentWritten(const std::string& path);
#else
inline void documentWritten(const std::string&) {}
#endif

}  // namespace rk::engine
