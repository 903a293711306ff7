#pragma once
// Drawing the display tree. Internal to the engine.
#include "engine/platform/platform.hpp"

namespace rk::engine {

class Node;

// Bodies are drawn blend of the way from their state a step ago to their newest (1).
void drawTree(platform::Renderer& r, const Node& stage, double blend);
// Everything a drawing of the tree depends on, folded into one number: the same number,
// the same picture.
std::uint64_t treeState(const Node& stage, double blend, double scale);

}  // namespace rk::engine
