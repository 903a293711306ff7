// Temporary until sharing lands.
#include "records/share.hpp"

namespace rk::records {
bool isInternetConnected() { return false; }
void shareWin(const std::string&, const std::string&) {}
}  // namespace rk::records
