// The rules of the machine settings dialog that need no window: how typed
// values become stored numbers, the maintenance limits and their defaults,
// the motion axis check, and which tools each toolbar can hold. The dialog
// calls these; tests call them without a display.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "model/machineFlags.h"

struct machineSettings;
struct maintenanceRecord;

// Records of maintenanceRecords the dialog edits.
constexpr int MAINTENANCE_RECORD_OUT2 = 0;
constexpr int MAINTENANCE_RECORD_OUT3 = 1;
constexpr int MAINTENANCE_RECORD_FIRST_HEAD = 2;

// Bits of maintenanceRecord::flags.
constexpr uint32_t MAINTENANCE_WORKING_HOURS = 0x1;
constexpr uint32_t MAINTENANCE_TOTAL_HOURS = 0x2;
constexpr uint32_t MAINTENANCE_OPERATION = 0x4;
constexpr uint32_t MAINTENANCE_AXES = 0xF0;  // axes 1 to 4 counted: 0x10 << axis
constexpr uint32_t MAINTENANCE_MARKING_HOURS = 0x100;
constexpr uint32_t MAINTENANCE_MARKING = 0x200;

// Limits of the maintenance inputs and of the conveyor distance.
constexpr int MAINTENANCE_LIMIT_MIN = 1;
constexpr int MAINTENANCE_LIMIT_MAX = 100000;
constexpr double MAINTENANCE_ACTUAL_MAX = 100000.0;
constexpr double TRANSPORT_DISTANCE_MIN_MM = 10.0;
constexpr double TRANSPORT_DISTANCE_MAX_MM = 10000.0;

// value limited to lo..hi, times factor, rounded half away from zero.
int64_t scaledRounded(double value, double lo, double hi, double factor);
// An actual value in hours (0 ... 100,000) as seconds.
inline int64_t hoursToSeconds(double hours) { return scaledRounded(hours, 0, MAINTENANCE_ACTUAL_MAX, 3600); }
// An actual value in metres (0 ... 100,000) as millimetres.
inline uint32_t metresToMillimetres(double metres) {
    return uint32_t(scaledRounded(metres, 0, MAINTENANCE_ACTUAL_MAX, 1000));
}
// The HERMES transport distance typed in millimetres, as micrometres.
inline uint32_t transportDistanceMicrometres(double mm) {
    return uint32_t(scaledRounded(mm, TRANSPORT_DISTANCE_MIN_MM, TRANSPORT_DISTANCE_MAX_MM, 1000));
}

// Writes the default limits into every limit of the record that is 0; a
// motion controller's record gets only the hour defaults.
void applyMaintenanceDefaults(maintenanceRecord &record, bool head);

// The limit pairs of a motion controller's page rows.
enum maintenanceLimit { LIMIT_WORKING_HOURS, LIMIT_TOTAL_HOURS, LIMIT_OPERATION };
// Stores a typed motion-controller limit and keeps warning <= halt: a
// warning above its halt becomes the halt, a halt below its warning becomes
// the warning. The value stored.
int32_t setMotionLimit(maintenanceRecord &record, maintenanceLimit which, bool halt, int32_t value);
// The limit as stored.
int32_t motionLimit(const maintenanceRecord &record, maintenanceLimit which, bool halt);

// Motion maintenance of working hours or operation needs an axis to count.
bool motionAxesMissing(const maintenanceRecord &record);

// Tools each toolbar can hold (0 project toolbar, 1 edit toolbar), in the
// order the lists offer them.
const std::vector<int> &toolbarToolTable(int toolbar);

// The two lists of one toolbar at the dialog's start: the used list is the
// table without the ids the hidden-menu file hides; each id of stored (up to
// 100, up to the first 0) that is in the used list moves from there to the
// end of the hidden list; any other stored id is dropped.
void buildToolLists(const std::vector<int> &table, const std::set<int> &hiddenByFile, const int32_t *stored,
                    std::vector<int> &hidden, std::vector<int> &used);
// Writes a hidden list into a 100-entry field, zeros behind.
void storeHiddenTools(const std::vector<int> &hidden, int32_t *field);

// The colour as stored (0x00BBGGRR).
inline uint32_t colourWord(unsigned char red, unsigned char green, unsigned char blue) {
    return uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16;
}
