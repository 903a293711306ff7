# Sourced by the web scripts: the Emscripten environment and the tools it needs.

# Debian's emscripten runs its JS tools with node and finds acorn & co. only here.
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
# Debian's emscripten drives clang 14, which lacks C++20 pieces the game uses (lambdas
# capturing structured bindings); clang 16 from the same release works with it.
export EM_LLVM_ADD_VERSION=16 EM_CLANG_ADD_VERSION=16
RK_WEB_APT=(emscripten clang-16 lld-16 llvm-16 cmake ninja-build nodejs fonttools)
# The Emscripten build of the libraries, built once by web/deps.sh.
export RK_WEB_DEPS="${RK_WEB_DEPS:-$HOME/.cache/rinkora-web}"

source "$(dirname "${BASH_SOURCE[0]}")/../scripts/apt.sh"
