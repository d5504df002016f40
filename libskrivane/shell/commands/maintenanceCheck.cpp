#include "shell/commands/maintenanceCheck.h"

#include "marking/markingServices.h"
#include "model/machineSettings.h"
#include "model/projectData.h"
#include "ruvo_error.h"
#include "settings/admin/DlgMaintenanceInfo.h"
#include "model/engine_init_data.h"
#include "shell/window/DrawCanvasSwitcher.h"

namespace {

enum : uint32_t {
    CHECK_HOURS1 = 0x1,
    CHECK_HOURS2 = 0x2,
    CHECK_DISTANCE = 0x4,
    CHECK_MARK_HOURS = 0x100,
    CHECK_LASER_DISTANCE = 0x200,
};

// Limits are converted in 64 bits: a limit of 600,000 hours is more
// seconds than 32 bits hold, and a wrapped product would read as overdue or
// as never due.
int64_t hoursToSeconds(int64_t hours) { return hours * 3600; }
int64_t metresToMillimetres(int64_t metres) { return metres * 1000; }

// Sets the check's bit in stop or warning; true when the stop limit is reached.
bool compare(uint32_t check, int64_t counter, int64_t warningLimit, int64_t stopLimit, uint32_t &warning,
             uint32_t &stop) {
    if (counter >= stopLimit) {
        stop |= check;
        return true;
    }
    if (counter >= warningLimit) warning |= check;
    return false;
}

// The record's enabled checks in their order; heads also have the two
// checks of the marking time and the laser distance.
bool checkRecord(const maintenanceRecord &r, bool isHead, uint32_t &warning, uint32_t &stop) {
    bool due = false;
    if (r.flags & CHECK_HOURS2)
        due |= compare(CHECK_HOURS2, r.hourCounter2, hoursToSeconds(r.hourWarning2), hoursToSeconds(r.hourStop2),
                       warning, stop);
    if (r.flags & CHECK_HOURS1)
        due |= compare(CHECK_HOURS1, r.hourCounter1, hoursToSeconds(r.hourWarning1), hoursToSeconds(r.hourStop1),
                       warning, stop);
    if (r.flags & CHECK_DISTANCE)
        due |= compare(CHECK_DISTANCE, r.distanceCounter, metresToMillimetres(r.distanceWarning),
                       metresToMillimetres(r.distanceStop), warning, stop);
    if (!isHead) return due;
    if (r.flags & CHECK_MARK_HOURS)
        due |= compare(CHECK_MARK_HOURS, r.markHourCounter, hoursToSeconds(r.markHourWarning),
                       hoursToSeconds(r.markHourStop), warning, stop);
    if (r.flags & CHECK_LASER_DISTANCE)
        due |= compare(CHECK_LASER_DISTANCE, r.laserDistanceCounter, metresToMillimetres(r.laserDistanceWarning),
                       metresToMillimetres(r.laserDistanceStop), warning, stop);
    return due;
}

int checkProjectMaintenance(projectData *project) {
    if (!switcherPtr || !project) return RUVO_OK;
    return switcherPtr->checkMaintenance(&project->machine, false);
}

}  // namespace

int evaluateMaintenance(const machineSettings &machine, maintenanceMasks &masks) {
    masks = maintenanceMasks();
    bool due = false;
    for (int h = 0; h < 9; ++h)
        due |= checkRecord(machine.maintenance[2 + h], true, masks.headWarning[h], masks.headStop[h]);
    for (int c = 0; c < 2; ++c)
        due |= checkRecord(machine.maintenance[c], false, masks.motionWarning[c], masks.motionStop[c]);
    return due ? RUVO_ERROR_MAINTENANCE_DUE : RUVO_OK;
}

int DrawCanvasSwitcher::checkMaintenance(machineSettings *machine, bool forceShow) {
    if (engine && (engine->showUI2 & SHOWUI2_NO_MAINTENANCE)) return RUVO_OK;
    if (!machine) return RUVO_OK;
    maintenanceMasks masks;
    const int result = evaluateMaintenance(*machine, masks);
    // Any thread: the dialog only stores the masks and rebuilds in the GUI thread.
    if (maintenanceDialog)
        maintenanceDialog->setStatus(masks.motionWarning, masks.motionStop, masks.headWarning, masks.headStop, nullptr,
                                     forceShow);
    return result;
}

void connectMaintenanceCheck(bool connect) {
    markingHost.checkMaintenance = connect ? checkProjectMaintenance : nullptr;
}
