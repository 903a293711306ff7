#pragma once
// Two online links joined in memory, for tests: what one end sends, the other polls at
// its next poll (Text for text, Binary for binary). Both ends open at their first poll;
// closing one end closes the other.
#include <memory>

#include "engine/online_link.hpp"

namespace rk::engine {

struct MemoryLinkPair {
    std::unique_ptr<OnlineLink> a, b;
};
MemoryLinkPair makeMemoryLinkPair();

}  // namespace rk::engine
