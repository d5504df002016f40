// Marking data handed to the cards for later, stand-alone use: written into
// a file (mode 4), stored on the cards (8) or stored under a name (16). The
// devices are re-opened in the storage mode for one marking pass, in which
// the plug-ins store instead of mark, and closed again.
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/progdlg.h>

#include <memory>

#include "canvas/DrawCanvas.h"
#include "marking/dataProcessing.h"
#include "marking/markingServices.h"
#include "marking/pilotOutline.h"
#include "canvas/DlgSendNamedData.h"
#include "model/elements/entityGroup.h"
#include "model/penData.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_filedlg.h"
#include "ruvo_thread.h"
#include "ruvo_unicode.h"
#include "model/engine_init_data.h"
#include "model/result_callback.h"
#include "model/shellMainWindow.h"
#include "model/shellMarkingRuns.h"

namespace {

// The name field holds 150 characters; one stays free for the terminator.
constexpr int kStorageNameChars = 150;

// The named-data dialog, opened with the name and full-data choice of the
// last time (sendMarkData keeps the new ones).
bool askStorageNameWithDialog(DrawCanvas *canvas, projectData *project, entityBase *selection,
                              storageNameChoice *choice) {
    if (!project || !choice) return false;
    const machineSettings &machine = project->machine;
    const wxString lastName = ruvo_unicode_charToStringUTF16BE(machine.lastStorageName, kStorageNameChars);
    DlgSendNamedData dialog(project, canvas, selection, translate("Please specify a name for storage of data"),
                            lastName, machine.sendFullDataToAllCards != 0);
    if (dialog.ShowModal() != wxID_OK) return false;
    choice->name = dialog.m_name;
    choice->selectedOnly = dialog.m_selectedOnly;
    choice->fullDataToAllCards = dialog.m_fullData;
    choice->resetAfterDownload = dialog.m_resetAfterDownload;
    return true;
}

}  // namespace

askStorageNameFn askStorageName = &askStorageNameWithDialog;

namespace {

constexpr uint32_t kStoresData = 0x800, kStoresNamedData = 0x10000;
constexpr int kCardPauseMs = 500;
constexpr int kResultEventStorage = 30;

// The run of one pass over element (nothing when it is null), then the idle
// state for the factory links.
int runStoragePass(dataProcessing *engine, entityBase *element, projectData *project, wxWindow *progress,
                   int pilotPen) {
    int result = RUVO_OK;
    if (element)
        result = engine->generateControlData(element, project, progress, true, pilotPen, true, false, true, true, -1,
                                             false, false);
    if (markingHost.reportMachineState) markingHost.reportMachineState(0);
    return result;
}

void deleteEngine(dataProcessing *engine) {
    delete engine;
    if (dataProcessingPtr == engine) dataProcessingPtr = nullptr;
}

}  // namespace

int DrawCanvas::sendMarkData(int mode, wxString text, entityBase *root, entityBase *selection, int pilotPen) {
    if (!switcher || !project) return RUVO_ERROR_NO_DEVICE;
    // Devices open for normal marking are closed first: the storage mode
    // needs its own opening.
    if (dataProcessingPtr) {
        shellMarkingRuns().endMarkingRuns();
        std::unique_ptr<wxProgressDialog> closing(new wxProgressDialog(translate("Mark"),
                                                                       translate("Closing devices") + "...", 100,
                                                                       shellMainWindow().mainWindow(), wxPD_APP_MODAL));
        dataProcessing *engine = dataProcessingPtr;
        engine->closeDevices(closing.get(), true, false);
        deleteEngine(engine);
    }

    storageNameChoice choice;
    bool fromDialog = false;
    if (text.empty()) {
        if (mode == 4) {
            const wxString path =
                ruvoFileDialog(this, translate("Data storage location"), m_storageDirectory, m_storageFileName,
                               "All files|*", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
            if (path.empty()) return RUVO_ERROR_NO_DEVICE;
            text = path;
            const wxFileName chosen(path);
            m_storageDirectory = chosen.GetPath();
            m_storageFileName = chosen.GetFullName();
        } else if (mode == 16) {
            if (!askStorageName || !askStorageName(this, project, selection, &choice)) return RUVO_ERROR_NO_DEVICE;
            text = choice.name;
            fromDialog = true;
            machineSettings &machine = project->machine;
            ruvo_unicode_stringToCharUTF16BE(text, machine.lastStorageName, kStorageNameChars, true);
            machine.sendFullDataToAllCards = choice.fullDataToAllCards ? 1 : 0;
            saveMachineSettings(init, &machine);
        } else if (mode != 8) {
            return RUVO_ERROR_NO_DEVICE;
        }
    }
    // With "Selected elements only" the selection goes, and an empty one
    // sends nothing.
    entityBase *element = root;
    if (choice.selectedOnly) {
        auto *group = dynamic_cast<entityGroup *>(selection);
        childIterator it;
        element = group && group->getChild(true, &it) ? selection : nullptr;
    }
    const bool showProgress = init && (init->showUI & SHOWUI_MESSAGE_BOXES);
    const bool perCard = mode == 8 || (mode == 16 && (!fromDialog || choice.fullDataToAllCards));

    if (!perCard) {
        wxWindow *progress = shellMarkingRuns().openDevices(mode, text, -1, showProgress, nullptr);
        int result = RUVO_ERROR_NO_DEVICE;
        if (dataProcessing *engine = dataProcessingPtr) {
            if (project->rootGroup) project->rootGroup->rebuildIfPending();
            result = runStoragePass(engine, element, project, progress, pilotPen);
            engine->closeDevices(progress, true, choice.resetAfterDownload);
            deleteEngine(engine);
        }
        if (progress) progress->Destroy();
        return result;
    }

    int result = RUVO_OK;
    for (int head = 0; head < SKRV_HEAD_COUNT; ++head) {
        if (project->cardState[head] != 1) continue;
        if (!(project->scannerCapabilities[head] & (kStoresData | kStoresNamedData))) continue;
        unsigned opened = RUVO_OK;
        wxWindow *progress = shellMarkingRuns().openDevices(mode, text, 1 << head, showProgress, &opened);
        if (dataProcessing *engine = dataProcessingPtr) {
            const int r = runStoragePass(engine, element, project, progress, pilotPen);
            if (r != RUVO_OK) result = r;
            engine->closeDevices(progress, true, false);
            // The card finishes its download before the next one opens.
            ruvo_util_thread_sleep(kCardPauseMs);
            deleteEngine(engine);
        } else {
            // The opening reported why; the card counts as not reached.
            result = RUVO_ERROR_NO_DEVICE;
        }
        if (progress) progress->Destroy();
    }
    return result;
}

int DrawCanvas::sendMarkDataNotify(int mode, wxString text, entityBase *root, entityBase *selection, int pilotPen) {
    const int result = sendMarkData(mode, text, root, selection, pilotPen);
    callResultCallback(kResultEventStorage, result, mode, 0, 0, 0.0, nullptr);
    return result;
}

int DrawCanvas::sendPilotData(int mode, wxString text) {
    if (!project || !project->rootGroup) return RUVO_ERROR_NO_MEMORY;
    PilotVectorData pilot(init, project);
    std::unique_ptr<entityBase> outline(pilot.addRealShapes(nullptr, project->rootGroup, 0.0, 0.0, 0));
    if (!outline) return RUVO_ERROR_NO_MEMORY;
    return sendMarkDataNotify(mode, text, outline.get(), nullptr, getPilotPenIndex(project));
}
