/*
 * Configures device plug-ins through a short-lived instance and keeps the outcome in the project
 * as a library name and a block of save data. A slot number selects both places; the instance is
 * given the old block, optionally shown in a dialog, asked for its new data and then deleted. For
 * a scanner head the card is afterwards opened again and the state that depends on it is rebuilt.
 * The remaining functions recognise a present card by its name and read connection values from the
 * instance that is already running, not from a temporary one.
 */
#include "shell/commands/devicePluginConfig.h"

#include <wx/utils.h>

#include <cstdlib>
#include <cstring>

#include "marking/ExternalIOLib.h"
#include "marking/ui/configDialog/XMLDecoder.h"
#include "marking/dataProcessing.h"
#include "marking/deviceProbe.h"
#include "model/error_text.h"
#include "model/files/drvxProject.h"
#include "model/files/penChunk.h"
#include "model/projectData.h"
#include "ruvo_error.h"
#include "shell/commands/cNumericLocale.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/MainWin.h"

namespace {

// The name field and the block index of a slot; false for a slot number
// that names no device.
bool slotPlace(projectSettings &s, int slot, uint8_t **nameField, int *block) {
    // Slots 2 and 3 lie inside the video range 0 to 9, so they must be tested first. Slot 3, for
    // example, gives motionControllerName[1] and DEVICE_BLOCK_MOTION3.
    if (slot == 2 || slot == 3) {
        *nameField = s.motionControllerName[slot - 2];
        *block = slot == 2 ? DEVICE_BLOCK_MOTION2 : DEVICE_BLOCK_MOTION3;
    } else if (slot >= 0 && slot < 10) {
        *nameField = s.videoCaptureName;
        *block = DEVICE_BLOCK_VIDEO;
    } else if (slot >= 10 && slot < 10 + SKRV_HEAD_COUNT) {
        *nameField = s.scannerControllerName[slot - 10];
        *block = DEVICE_BLOCK_SCANNER + slot - 10;
    } else if (slot >= 200 && slot < 200 + SKRV_HEAD_COUNT) {
        *nameField = s.laserControllerName[slot - 200];
        *block = DEVICE_BLOCK_LASER + slot - 200;
    } else if (slot >= 400 && slot < 400 + SKRV_HEAD_COUNT) {
        *nameField = s.zShifterName[slot - 400];
        *block = DEVICE_BLOCK_ZSHIFTER + slot - 400;
    } else if (slot >= 600 && slot < 600 + SKRV_PROCESS_CONTROLLER_COUNT) {
        *nameField = s.processControllerName[slot - 600];
        *block = DEVICE_BLOCK_PROCESS + slot - 600;
    } else {
        // Neither output has been written here, so the caller must not use them after false.
        return false;
    }
    return true;
}

// Must name the same slots as the video branch of slotPlace, where 2 and 3 are taken out by the
// order of the tests.
bool isVideoSlot(int slot) { return slot >= 0 && slot < 10 && slot != 2 && slot != 3; }

// Takes the plug-in's save data as the slot's new block.
void storeSaveData(projectData *project, ExternalIOLib *library, void *instance, int block) {
    if (!library->ruvo_get_save_data) return;
    uint32_t size = 0;
    void *data = library->ruvo_get_save_data(instance, &size);
    // A plug-in without configuration data keeps the old block.
    if (!data || size == 0) return;
    // The old block is released only once new data is known to exist. Blocks are owned by the
    // project and come from malloc, so whatever replaces one has to use malloc and free too.
    std::free(project->deviceBlocks[block]);
    project->deviceBlocks[block] = std::malloc(size);
    // The size is cleared before the allocation is checked, so a failure leaves a null block with
    // size 0 and not a stale length.
    project->deviceBlockSizes[block] = 0;
    if (!project->deviceBlocks[block]) {
        showErrorBox(RUVO_ERROR_NO_MEMORY, nullptr, nullptr, mainWindowPtr, wxString());
        return;
    }
    std::memcpy(project->deviceBlocks[block], data, size);
    project->deviceBlockSizes[block] = size;
}

}  // namespace

// With noDialog the plug-in's data is taken over without asking; otherwise only an accepted dialog
// changes the block. The early exits return 0, and so does a library without ruvo_delete_instance;
// in the other cases the result is that of the deletion.
int DrawCanvasSwitcher::configureDevicePlugin(wxWindow *parent, ExternalIOLib *library, int slot, bool noDialog,
                                              projectData *p, const char *interfaceText, int index) {
    if (!library || !p) return 0;
    uint8_t *nameField = nullptr;
    int block = 0;
    if (!slotPlace(p->settings, slot, &nameField, &block)) return 0;
    // Written before the instance is created, so the name stays in the project even when creation
    // fails or the dialog is declined.
    writeTextField(nameField, SKRV_NAME_FIELD_BYTES, deviceLibBaseName(library->getPath()));
    if (!library->ruvo_create_instance2) return 0;
    void *instance = library->ruvo_create_instance2(2);
    if (!instance) return 0;

    int cycleTime = 10;
    bool videoSlot = false;
    if (isVideoSlot(slot)) {
        openVideoCapture(p);
        // The frame interval the capture device reported (u16 at the start
        // of its section).
        uint16_t interval = 0;
        std::memcpy(&interval, p->deviceRuntime.videoCapture.section, sizeof interval);
        // Replaces the default of 10 for video slots: a reported interval of 40 becomes 40000. The
        // largest u16 gives 65535000, which still fits an int.
        cycleTime = interval * 1000;
        videoSlot = true;
    }
    // The saved block goes in first, then the caller's interface text, and the description is
    // fetched last, so that the plug-in has received both before it describes itself.
    if (p->deviceBlocks[block] && library->ruvo_set_loaded_data)
        library->ruvo_set_loaded_data(instance, p->deviceBlockSizes[block], p->deviceBlocks[block]);
    if (interfaceText && *interfaceText && library->ruvo_set_config_data)
        library->ruvo_set_config_data(instance, "ruvo_communication_interface", interfaceText);
    const char *description = nullptr;
    if (library->ruvo_get_config_data) {
        // Limited to this one call, so the plug-in formats its numbers with "." while the dialog
        // below runs in the usual locale again.
        cNumericLocale dots;
        description = library->ruvo_get_config_data(instance);
    }
    bool accepted = noDialog;
    if (!noDialog) {
        wxBusyCursor busy;
        accepted = showDevicePluginDialog(parent, library, instance, p, description, videoSlot, &cycleTime, index);
    }
    // The data has to be copied out while the instance still lives, hence before the deletion.
    if (accepted) storeSaveData(p, library, instance, block);
    return library->ruvo_delete_instance ? library->ruvo_delete_instance(instance) : 0;
}

int DrawCanvasSwitcher::configureHeadCard(int head) {
    if (head < 0 || head >= SKRV_HEAD_COUNT || !scannerControllerLibs) return RUVO_ERROR_UNDEFINED;
    const wxString name = readTextField(project->settings.scannerControllerName[head], SKRV_NAME_FIELD_BYTES);
    ExternalIOLib *found = nullptr;
    for (ExternalIOLib *lib = scannerControllerLibs->getLib(true); lib; lib = scannerControllerLibs->getLib(false)) {
        // Libraries that report negative capabilities are passed over even if their name would
        // match.
        if (lib->getCapabilities() < 0) continue;
        if (lib->isLibName(name)) {
            found = lib;
            break;
        }
    }
    if (!found) return RUVO_ERROR_UNDEFINED;
    // 10 + head is the scanner range of slotPlace. The call rewrites the name field that the
    // opening below reads, and its result is not used, so the card is opened again after a
    // declined dialog as well.
    configureDevicePlugin(mainWindowPtr, found, 10 + head, false, project, nullptr, head);
    if (!drvxProject::openScannerController(project, project->settings.scannerControllerName[head], head))
        return RUVO_ERROR_UNDEFINED;
    // Runs only once the card is open; a failed opening returns before heads, pens, motion
    // controllers and video are brought up to date.
    assignHeadsToCards(project);
    equalisePenLists(project);
    openMotionControllers(project);
    openVideoCapture(project);
    return RUVO_OK;
}

// Returns the kind of the first head that has a card state other than 0 and a known name, or 0
// when there is none. name and head are written only on a match and may be null.
int getScannerCardKind(DrawCanvasSwitcher *, projectData *project, wxString *name, int *head) {
    if (!project) return 0;
    static const char *const kinds[] = {"pexo_q7420", "pexo_q7430", "pexo_q8510"};
    for (int h = 0; h < SKRV_HEAD_COUNT; ++h) {
        if (project->cardState[h] == 0) continue;
        const wxString card = readTextField(project->settings.scannerControllerName[h], SKRV_NAME_FIELD_BYTES);
        for (int k = 0; k < 3; ++k)
            if (card.Contains(kinds[k])) {
                if (name) *name = card;
                if (head) *head = h;
                // The kind is the place in kinds counted from 1, so "pexo_q7430" gives 2.
                // Reordering the list would change what callers receive.
                return k + 1;
            }
    }
    return 0;
}

int getScannerCardConnection(DrawCanvasSwitcher *switcher, projectData *project, wxString *interfaceText,
                             wxString *password) {
    wxString name;
    int head = 0;
    const int kind = getScannerCardKind(switcher, project, &name, &head);
    if (kind == 0) return 0;
    ExternalIOLib *library = scannerControllerLibs ? scannerControllerLibs->findUsable(name) : nullptr;
    if (!library) return 0;
    pluginScannerProcessingData *open = dataProcessingPtr ? dataProcessingPtr->getHead(head) : nullptr;
    // Without a running instance both texts stay as the caller passed them, though the kind is
    // still returned; a kind above 0 does not show that they were filled.
    if (open && open->instance) {
        if (interfaceText) library->getConfigValueString(open->instance, "ruvo_communication_interface", interfaceText);
        if (password) library->getConfigValueString(open->instance, "ruvo_ethernet_password", password);
    }
    return kind;
}
