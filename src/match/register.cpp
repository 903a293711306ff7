#include "match/register.hpp"

namespace rk::match {
void registerScenes(engine::Runtime&) {}
}
