#pragma once
// vibrationState.json: whether a goal vibrates the device.
#include <optional>

#include "records/store.hpp"

namespace rk::records {

struct Vibration {
    std::optional<bool> flag;  // nothing unless the table holds true or false

    // Off unless switched on: the match has no default of its own.
    bool on() const { return flag.value_or(false); }

    // A missing or unreadable table reads as holding nothing.
    static Vibration load(const TableStore& tables);
    // Writes the flag into the table as saved now; a default (changed false) only where
    // the file holds no true or false, so a switch another game made meanwhile stays.
    void save(const TableStore& tables, bool changed = true) const;
};

}  // namespace rk::records
