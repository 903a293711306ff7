/*
 * Picks the size by first match, so the iPad test must precede the shorter prefix iP.
 */
#include "shell/content_area.hpp"

namespace rk::shell {

engine::ContentSize chooseContentArea(const engine::DeviceInfo& d) {
    const std::string& m = d.model;
    if (m.rfind("iPad", 0) == 0) return {360, 480};
    if (m.rfind("iP", 0) == 0)
        return d.pixelHeight > 960 ? engine::ContentSize{320, 568} : engine::ContentSize{320, 480};
    // 1280 / 720 is 1.78, giving height 570; 800 / 480 is 1.67, giving 512.
    if (d.pixelWidth > 0 && static_cast<double>(d.pixelHeight) / d.pixelWidth > 1.72) return {320, 570};
    return {320, 512};
}

}  // namespace rk::shell
