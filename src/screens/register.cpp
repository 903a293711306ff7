#include "screens/register.hpp"

namespace rk::screens {
void registerScenes(engine::Runtime&) {}
}
