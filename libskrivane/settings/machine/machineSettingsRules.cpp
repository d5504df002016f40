/*
 * Turns typed values into bounded stored numbers, fills in maintenance limits, keeps warning and
 * halt in order and divides toolbar tools into used and hidden ones. The functions work on what
 * the caller passes in; the only lasting data are two constant tool tables. buildToolLists reads
 * back the field that storeHiddenTools writes, so both must agree on its size and on 0 as the end
 * mark.
 */
#include "settings/machine/machineSettingsRules.h"

#include <algorithm>
#include <cmath>

#include "model/machineSettings.h"

// The bounds apply before the factor and so are in the typed unit: 5 with bounds 10 and 10000 and
// factor 1000 gives 10000.
int64_t scaledRounded(double value, double lo, double hi, double factor) {
    if (!(value >= lo)) value = lo;  // also catches NaN
    if (value > hi) value = hi;
    return int64_t(std::round(value * factor));  // std::round: half away from zero
}

// Zero counts as not set, so repeated calls leave filled limits unchanged.
void applyMaintenanceDefaults(maintenanceRecord &r, bool head) {
    auto fill = [](auto &field, int value) {
        if (field == 0) field = value;
    };
    fill(r.hourWarning1, 1000);
    fill(r.hourStop1, 1100);
    fill(r.hourWarning2, 2000);
    fill(r.hourStop2, 2200);
    if (!head) return;
    fill(r.distanceWarning, 50000);
    fill(r.distanceStop, 60000);
    fill(r.markHourWarning, 1000);
    fill(r.markHourStop, 1100);
    fill(r.laserDistanceWarning, 50000);
    fill(r.laserDistanceStop, 60000);
}

namespace {

int32_t *limitField(maintenanceRecord &r, maintenanceLimit which, bool halt) {
    switch (which) {
        case LIMIT_WORKING_HOURS: return halt ? &r.hourStop1 : &r.hourWarning1;
        case LIMIT_TOTAL_HOURS: return halt ? &r.hourStop2 : &r.hourWarning2;
        case LIMIT_OPERATION:
        default: return reinterpret_cast<int32_t *>(halt ? &r.distanceStop : &r.distanceWarning);
    }
}

}  // namespace

int32_t motionLimit(const maintenanceRecord &record, maintenanceLimit which, bool halt) {
    // The cast only lets limitField serve reading too; nothing is written through the pointer.
    return *limitField(const_cast<maintenanceRecord &>(record), which, halt);
}

int32_t setMotionLimit(maintenanceRecord &record, maintenanceLimit which, bool halt, int32_t value) {
    int32_t *field = limitField(record, which, halt);
    const int32_t other = *limitField(record, which, !halt);
    *field = value;
    // The limit being typed gives way, not its partner: with a warning of 1000, a typed halt of
    // 900 is stored as 1000.
    if (!halt && value > other) *field = other;
    if (halt && value < other) *field = other;
    return *field;
}

bool motionAxesMissing(const maintenanceRecord &record) {
    // Total hours alone, flags 0x2, need no axis; flags 0x1 without an axis bit give true.
    return (record.flags & (MAINTENANCE_WORKING_HOURS | MAINTENANCE_OPERATION)) && !(record.flags & MAINTENANCE_AXES);
}

// The tables are built on the first call and live until the program ends, so the reference stays
// valid. A value other than 0 selects the edit table.
const std::vector<int> &toolbarToolTable(int toolbar) {
    static const std::vector<int> project = [] {
        std::vector<int> ids = {5002, 5000, 5003, 1087, 1089, 1090, 1103, 1092, 2005, 2040, 1024};
        for (int id = 11001; id <= 11018; ++id) ids.push_back(id);
        for (int id : {12001, 10001, 10002, 13001, 13002, 13003}) ids.push_back(id);
        return ids;
    }();
    static const std::vector<int> edit = {2001, 2002, 2101, 2114, 2106, 2107, 2108, 2109, 2110,
                                          2111, 1101, 1102, 2201, 2202, 2207, 2208, 2209};
    return toolbar == 0 ? project : edit;
}

void buildToolLists(const std::vector<int> &table, const std::set<int> &hiddenByFile, const int32_t *stored,
                    std::vector<int> &hidden, std::vector<int> &used) {
    hidden.clear();
    used.clear();
    for (int id : table)
        if (!hiddenByFile.count(id) && used.size() < size_t(HIDDEN_MENU_LIST_SIZE)) used.push_back(id);
    for (int i = 0; i < HIDDEN_MENU_LIST_SIZE && stored[i] != 0; ++i) {
        // A repeated id is dropped the second time, since the first one has already left the used
        // list.
        auto at = std::find(used.begin(), used.end(), stored[i]);
        if (at == used.end()) continue;
        used.erase(at);
        hidden.push_back(stored[i]);
    }
}

void storeHiddenTools(const std::vector<int> &hidden, int32_t *field) {
    // Clearing first removes old ids behind a shorter list. A full list has no closing 0, so
    // readers must also stop at the size.
    std::fill(field, field + HIDDEN_MENU_LIST_SIZE, 0);
    for (size_t i = 0; i < hidden.size() && i < size_t(HIDDEN_MENU_LIST_SIZE); ++i) field[i] = hidden[i];
}
