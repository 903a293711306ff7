#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace rk::engine {

using Json = nlohmann::json;

struct Color {
    std::uint8_t r = 255, g = 255, b = 255, a = 255;
};

// Where an object's x, y refer to; scaling and rotation happen about the same point.
enum class RefPoint {
    Center,
    TopLeft,
    TopCenter,
    TopRight,
    CenterLeft,
    CenterRight,
    BottomLeft,
    BottomCenter,
    BottomRight
};

enum class NodeType { Group, Image, Rect, Text, Sprite };

// When in a frame a frame listener runs: before the physics step or after it (the
// objects have followed their bodies and the collision events have gone out).
enum class FramePhase { BeforePhysics, AfterPhysics };

class Runtime;
class Scene;

}  // namespace rk::engine
