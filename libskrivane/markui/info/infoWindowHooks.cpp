// The marking engine's entries for the information windows: the process
// information window it creates when process controllers open, and the
// scanner information window its IO callback feeds.
#include <wx/window.h>

#include "markui/info/DlgProcessInfo.h"
#include "markui/info/DlgScannerInfo.h"
#include "markui/info/infoWindowHooks.h"
#include "marking/markingServices.h"
#include "model/projectData.h"
#include "model/engine_init_data.h"
#include "model/shellMainWindow.h"

namespace {

DlgProcessInfo *createProcessInfo(dataProcessing *, projectData *project) {
    if (!project) return nullptr;
    auto *dialog =
        new DlgProcessInfo(shellMainWindow().mainWindow(), engineInitPtr, project, project->processInfoTables);
    dialog->Show();
    return dialog;
}

void processInfoSetValue(DlgProcessInfo *dialog, unsigned row, unsigned column, double value) {
    if (dialog) dialog->setValue(row, column, value);
}

void processInfoReset(DlgProcessInfo *dialog) {
    if (dialog) dialog->resetValues();
}

// The engine drops the window when the devices close; the next opening
// makes a new one from the tables then current.
void processInfoClose(DlgProcessInfo *dialog) {
    if (!dialog) return;
    dialog->closeDialog();
    dialog->Destroy();
}

bool scannerInfoOpen() { return __atomic_load_n(&scannerInfoDialog, __ATOMIC_ACQUIRE) != nullptr; }

void scannerInfoReceive(int head, ruvoBinHead *block) { DlgScannerInfo::receiveHeadData(head, block); }

void scannerInfoClose() {
    if (DlgScannerInfo *dialog = __atomic_load_n(&scannerInfoDialog, __ATOMIC_ACQUIRE)) dialog->closeDialog();
}

}  // namespace

void installInfoWindowHooks() {
    markingHost.createProcessInfoDialog = createProcessInfo;
    markingHost.processInfoSetValue = processInfoSetValue;
    markingHost.processInfoReset = processInfoReset;
    markingHost.processInfoClose = processInfoClose;
    markingHost.scannerInfoOpen = scannerInfoOpen;
    markingHost.scannerInfoReceive = scannerInfoReceive;
    markingHost.scannerInfoClose = scannerInfoClose;
}
