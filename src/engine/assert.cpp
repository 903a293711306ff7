/*
 * Keeps one process-wide handler for failed assertions; each failure is passed to it, and its
 * answer decides whether the program aborts.
 */
#include "engine/assert.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace rk::engine {

namespace {

bool sayAndStop(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: RK_ASSERT(%s) failed\n", file, line, condition);
    std::fflush(stderr);
    return true;
}

std::atomic<AssertHandler> handler{sayAndStop};

}  // namespace

// Null is never stored, so assertFailed can call the handler unchecked.
AssertHandler setAssertHandler(AssertHandler h) { return handler.exchange(h ? h : sayAndStop); }

void assertFailed(const char* condition, const char* file, int line) {
    if (handler.load()(condition, file, line)) std::abort();
}

}  // namespace rk::engine
