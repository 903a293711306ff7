#pragma once
#include "engine/runtime.hpp"

namespace rk::shell {

// The content area for a device: five cases by model name and screen shape.
engine::ContentSize chooseContentArea(const engine::DeviceInfo& device);

}  // namespace rk::shell
