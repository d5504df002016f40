// The maintenance check: the operating counters of the two motion
// controllers and the nine scanner heads, kept in the machine settings, are
// compared with their warning and stop limits.
#pragma once

#include <cstdint>

struct machineSettings;

// Which checks (the record's flag bits) have reached their warning or stop
// limit, per device.
struct maintenanceMasks {
    uint32_t motionWarning[2] = {};
    uint32_t motionStop[2] = {};
    uint32_t headWarning[9] = {};
    uint32_t headStop[9] = {};
};

// Fills masks from the records of machine; 1, or 33 when any stop limit is
// reached.
int evaluateMaintenance(const machineSettings &machine, maintenanceMasks &masks);

// Lets the marking engine's readiness and operating-time count use the check
// (connect false: no check).
void connectMaintenanceCheck(bool connect);
