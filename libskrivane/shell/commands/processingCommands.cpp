/*
 * Turns the processing menu ids into work on the open project: a simulation run that estimates the
 * process time, stepping of the input counters, transfers of stand-alone data, and mark loops.
 * runProcessingCommand picks the branch and says only whether the id was one of its own;
 * simulation, counters and transfers leave their outcome through setCommandResult. Simulation and
 * counters each use a short-lived dataProcessing object. The loops pass their mode to the marking
 * through the engine's customOperation word.
 */
#include "shell/commands/processingCommands.h"

#include <wx/progdlg.h>

#include <cmath>
#include <memory>
#include <new>

#include "canvas/DrawCanvas.h"
#include "marking/dataProcessing.h"
#include "model/debug_log.h"
#include "model/elements/entityGroup.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_error.h"
#include "ruvo_msgbox.h"
#include "model/engine_init_data.h"
#include "model/accounts/user_accounts.h"
#include "shell/commands/cNumericLocale.h"
#include "shell/interface/pendingCommands.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "model/shellIds.h"
#include "shell/window/undoSteps.h"

namespace {

// The loop commands run once with these (once, silent) arguments.
struct loopCommand {
    int id;
    const char *logName;
    bool once, silent;
};
const loopCommand kLoopCommands[] = {
    {ID_MAINWIN_PROC_MARKONCE_LOOP, "ID_MAINWIN_PROC_MARKONCE_LOOP", false, false},
    {ID_MAINWIN_PROC_MARKONCE_LOOP_SILENT, "ID_MAINWIN_PROC_MARKONCE_LOOP_SILENT", true, true},
    {ID_MAINWIN_PROC_MARKLOOP_SIMPLE, "ID_MAINWIN_PROC_MARKLOOP_SIMPLE", true, false},
};

// The custom-operation word of a loop run: the mark dialog keeps marking
// while it is 2.
constexpr int kLoopOperation = 2;

}  // namespace

// Exactly 300 s is still shown in seconds. 301 s becomes 5.01667 min, times 1000 plus 0.5 is
// 5017.17, cut to 5017 and shown as 5.017 min.
wxString simulationTimeText(double seconds) {
    const bool minutes = seconds > 300.0;
    double shown = minutes ? seconds / 60.0 : seconds;
    const double sign = shown < 0 ? -1.0 : 1.0;
    // trunc cuts toward zero, so the half must carry the sign of the value: -1.6 thousandths
    // become -2.1 and then -2.
    shown = std::trunc(sign * 0.5 + shown * 1000.0) / 1000.0;
    // Must stay alive until the text is formatted below.
    cNumericLocale dot;
    return wxString::Format(translate("Estimated total process time: %.3f %s"), shown,
                            translate(minutes ? "min" : "sec"));
}

// True means that the id was recognised, even if the work failed or was refused.
bool DrawCanvasSwitcher::runProcessingCommand(int id) {
    switch (id) {
        case ID_MAINWIN_PROC_START:
            simulateProject();
            return true;
        case ID_MAINWIN_PROC_INCREMENT:
        case ID_MAINWIN_PROC_DECREMENT:
        case ID_MAINWIN_PROC_RESET:
            setCommandResult(stepInputCounters(id));
            return true;
        case ID_MAINWIN_PROC_MARK_WRITE_DATA:
        case ID_MAINWIN_PROC_SEND_WRITE_DATA:
        case ID_MAINWIN_PROC_SEND_NAMED_WRITE_DATA:
        case ID_MAINWIN_PROC_MARK_WRITE_PILOT_DATA:
        case ID_MAINWIN_PROC_SEND_WRITE_PILOT_DATA:
        case ID_MAINWIN_PROC_SEND_NAMED_WRITE_PILOT_DATA:
            writeLog(1, "Menu %s", static_cast<const char *>(menuCommandName(id).utf8_str()));
            setCommandResult(sendStandAloneData(id));
            return true;
        default:
            break;
    }
    for (const loopCommand &loop : kLoopCommands) {
        if (loop.id != id) continue;
        writeLog(1, "Menu %s", loop.logName);
        // A refusal leaves before any device is opened, so endMarkCommand is not called for it.
        if (!beginMarkCommand()) return true;
        const int opened = openDevicesWithProgress();
        // Kept in a local so that the word set before the run and the word cleared after it belong
        // to the same object.
        engineInitData *init = engine;
        // The word is overwritten: what the start keys gave is gone afterwards.
        if (init) init->customOperation = kLoopOperation;
        // A failed opening only skips the marking; the clean-up below runs on both paths.
        if (opened == RUVO_OK) startMarking(loop.once, loop.silent, false, 0, 0);
        // The exit may have come while the run kept the event loop turning.
        const bool gone = switcherPtr != this;
        endMarkCommand();
        // Clears this one bit and keeps others set during the run: 3 becomes 1.
        if (!gone && init) init->customOperation &= ~kLoopOperation;
        return true;
    }
    return false;
}

int DrawCanvasSwitcher::sendStandAloneData(int id) {
    // The storage target of each command: a file, the cards, the cards under a name.
    static const struct {
        int id;
        int mode;
        bool pilot;
    } kTransfers[] = {
        {ID_MAINWIN_PROC_MARK_WRITE_DATA, 4, false},       {ID_MAINWIN_PROC_SEND_WRITE_DATA, 8, false},
        {ID_MAINWIN_PROC_SEND_NAMED_WRITE_DATA, 16, false}, {ID_MAINWIN_PROC_MARK_WRITE_PILOT_DATA, 4, true},
        {ID_MAINWIN_PROC_SEND_WRITE_PILOT_DATA, 8, true},   {ID_MAINWIN_PROC_SEND_NAMED_WRITE_PILOT_DATA, 16, true},
    };
    // Both are dereferenced below, so a missing canvas or project ends the command here.
    if (!drawCanvas || !project) return RUVO_ERROR_NOT_APPLICABLE;
    for (const auto &t : kTransfers) {
        if (t.id != id) continue;
        // The name goes out empty in every mode, 16 included.
        if (t.pilot) return drawCanvas->sendPilotData(t.mode, wxString());
        return drawCanvas->sendMarkDataNotify(t.mode, wxString(), project->rootGroup, project->selectionGroup, -1);
    }
    // Reached only by an id without a table row; a new transfer id needs a row here as well as a
    // case in runProcessingCommand.
    return RUVO_ERROR_INVALID_INPUT;
}

void DrawCanvasSwitcher::simulateProject() {
    std::unique_ptr<dataProcessing> simulation(new (std::nothrow) dataProcessing(project, this, engine));
    writeLog(1, "Menu ID_MAINWIN_PROC_START");
    if (!simulation) {
        setCommandResult(RUVO_ERROR_NO_MEMORY);
        return;
    }
    auto *progress = new wxProgressDialog(translate("Simulating process"), translate("..."), 100, this,
                                          wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_ELAPSED_TIME);
    // Done before the run, which starts from this same group.
    project->rootGroup->rebuildIfPending();
    // A run without devices that only adds up the process time.
    const int result = simulation->generateControlData(project->rootGroup, project, progress, false, -1, false, false,
                                                       false, true, -1, false, false);
    progress->Destroy();
    // Only a completed run shows a time; any other result goes to setCommandResult alone. The time
    // is read from the simulation object, which therefore has to outlive the run.
    if (result == RUVO_OK)
        ruvoMessageBox(dataProcessingPtr, true, simulationTimeText(simulation->getProcessTime()),
                       translate("Information"), wxICON_INFORMATION, this);
    setCommandResult(result);
}

int DrawCanvasSwitcher::stepInputCounters(int id) {
    std::unique_ptr<dataProcessing> counters(new (std::nothrow) dataProcessing(project, this, engine));
    if (!counters) return RUVO_ERROR_NO_MEMORY;
    const char *stepName = id == ID_MAINWIN_PROC_INCREMENT   ? "Increment"
                           : id == ID_MAINWIN_PROC_DECREMENT ? "Decrement"
                                                             : "Reset";
    // Taken before any counter changes, and only once the counter object exists, so a lack of
    // memory leaves no undo step behind.
    addUndoStep(this, translate(stepName), true, -1, nullptr);
    const int step = id == ID_MAINWIN_PROC_INCREMENT ? 1 : id == ID_MAINWIN_PROC_DECREMENT ? -1 : 0;
    // This result is the one returned; those of the slice groups below are dropped.
    const int result = counters->triggerInputEntities(project->rootGroup, step, true);
    // Increment and decrement touch the root group only, while a reset also covers the three slice
    // groups, each of which may be null.
    if (id == ID_MAINWIN_PROC_RESET)
        for (entityGroup *group : {project->sliceProcessGroup, project->sliceInitGroup, project->sliceDeinitGroup})
            if (group) counters->triggerInputEntities(group, 0, true);
    refreshViews(true, false);
    return result;
}
