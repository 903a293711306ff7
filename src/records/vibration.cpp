/*
 * Reads and writes the single vibration flag, treating anything but true or false as no flag.
 */
#include "records/vibration.hpp"

#include "records/table_store.hpp"
#include "records/tables.hpp"

namespace rk::records {

namespace {
constexpr const char* kFlagKey = "flag";
}  // namespace

Vibration Vibration::load(const TableStore& tables) {
    Vibration v;
    const auto t = tables.load(kVibrationFile);
    if (!t) return v;
    const auto it = t->find(kFlagKey);
    if (it != t->end() && it->is_boolean()) v.flag = it->get<bool>();
    return v;
}

void Vibration::save(const TableStore& tables, bool changed) const {
    if (!flag) return;
    tables.update(kVibrationFile, [flag = *flag, changed](Table& t) {
        // contains must come first: indexing a missing key would add a null member. A stored 1 is
        // replaced even when changed is false.
        if (changed || !t.contains(kFlagKey) || !t[kFlagKey].is_boolean()) t[kFlagKey] = flag;
    });
}

}  // namespace rk::records
