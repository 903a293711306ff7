#pragma once
// RK_ASSERT(condition): a precondition of the engine's (an index in range, a size not
// negative, a call made on the frame loop), checked where RK_ENABLE_ASSERT is defined or
// NDEBUG is not: the Debug and sanitizer builds. Elsewhere it compiles to nothing and the
// engine does what it always did with a bad call (ignores it, or clamps). A failure names
// the condition and its place and stops the program, unless a handler says otherwise.
namespace rk::engine {

// Called for a failed assertion; returning true stops the program, false goes on.
using AssertHandler = bool (*)(const char* condition, const char* file, int line);
// Sets the handler (null: the default, which says what failed on standard error and
// stops); returns the one before.
AssertHandler setAssertHandler(AssertHandler handler);
void assertFailed(const char* condition, const char* file, int line);

}  // namespace rk::engine

#if defined(RK_ENABLE_ASSERT) || !defined(NDEBUG)
#define RK_ASSERT_ENABLED 1
#define RK_ASSERT(condition) \
    ((condition) ? static_cast<void>(0) : ::rk::engine::assertFailed(#condition, __FILE__, __LINE__))
#else
#define RK_ASSERT_ENABLED 0
// Not evaluated, but still compiled, so a condition cannot rot.
#define RK_ASSERT(condition) static_cast<void>(sizeof((condition) ? 1 : 0))
#endif
