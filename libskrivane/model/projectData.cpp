/*
 * Creates, fills, resets and tears down the project record. A block comes zero-filled from
 * allocProjectData, gets its mutexes, pen lists and groups from initProjectData and its
 * new-project values from resetProjectData, which can then load a default-settings project over
 * them. releaseProjectData has to run before freeProjectData, which frees the block alone and
 * nothing it points to. Work of other parts goes through function pointers in projectServices and
 * projectFileLinks, each tested for null before its call.
 */
#include "model/projectData.h"

#include <wx/intl.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "model/elements/entityGroup.h"
#include "model/engine_paths.h"
#include "model/files/drvxProject.h"
#include "model/modelEvents.h"
#include "model/penData.h"
#include "model/ruvoMutexLocker.h"
#include "model/resource_bundle.h"
#include "ruvo_thread.h"
#include "ruvo_unicode.h"
#include "model/engine_init_data.h"

projectData *projectDataPtr = nullptr;
projectResetServices projectServices = {};

namespace {

// The plug-in names that a new project keeps.
struct keptHardware {
    nameField scanner[SKRV_HEAD_COUNT];
    nameField laser[SKRV_HEAD_COUNT];
    nameField motion[SKRV_MOTION_CONTROLLER_COUNT];
    nameField video;
};

// Copies whole arrays by the size of the fields in kept, so those must match the settings' fields
// in element type and count.
void keepHardware(const projectSettings &s, keptHardware &kept) {
    std::memcpy(kept.scanner, s.scannerControllerName, sizeof(kept.scanner));
    std::memcpy(kept.laser, s.laserControllerName, sizeof(kept.laser));
    std::memcpy(kept.motion, s.motionControllerName, sizeof(kept.motion));
    std::memcpy(kept.video, s.videoCaptureName, sizeof(kept.video));
}

void restoreHardware(projectSettings &s, const keptHardware &kept) {
    std::memcpy(s.scannerControllerName, kept.scanner, sizeof(kept.scanner));
    std::memcpy(s.laserControllerName, kept.laser, sizeof(kept.laser));
    std::memcpy(s.motionControllerName, kept.motion, sizeof(kept.motion));
    std::memcpy(s.videoCaptureName, kept.video, sizeof(kept.video));
}

void fillHeadArray(headArray &array, int32_t value) {
    for (int32_t &entry : array) entry = value;
}

// Expects zeroed settings: a field that is not set here keeps the value it had.
void setNewProjectSettings(projectSettings &s) {
    s.version = 28;
    s.gridSizeX = 2000;
    s.gridSizeY = 2000;
    s.backgroundColour = 0xFFFFFF;
    s.workingAreaBorderColour = 0xFFB0B0;
    s.mainWindowX = 20;
    s.mainWindowY = 10;
    s.mainWindowWidth = 1010;
    s.mainWindowHeight = 600;
    s.legacyDot.spiral = 0;
    s.legacyDot.segments = 5;
    s.legacyDot.radius = 310;
    s.legacyDot.inner_radius = 10;
    s.legacyDot.pitch = 125;
    s.legacyFrequencyMin = 1;
    s.legacyFrequencyMax = 500000;
    s.legacyJumpSpeedMin = 1;
    s.legacyJumpSpeedMax = 1000000;
    s.legacyMarkSpeedMin = 1;
    s.legacyMarkSpeedMax = 1000000;
    // Only entry 0 gets a size here. The X offsets below step by the same 100000, so head 1 starts
    // at 50000 and head 2 at 150000.
    s.fieldSizeX[0] = 100000;
    s.fieldSizeY[0] = 100000;
    // Head 0 spans -50 mm to +50 mm; every further head lies beside it.
    for (int i = 0; i < SKRV_HEAD_ARRAY_SIZE; ++i) s.fieldOffsetX[i] = -50000 + 100000 * i;
    fillHeadArray(s.fieldOffsetY, 50000);
    // -1 stands for no pilot output. Zero would not do, because hasPilotLaserOutput accepts bit 0.
    fillHeadArray(s.pilotBit, -1);
    fillHeadArray(s.correctionFactorX, 1000000);
    fillHeadArray(s.correctionFactorY, 1000000);
    fillHeadArray(s.penFrequencyMin, 1);
    fillHeadArray(s.penFrequencyMax, 500000);
    fillHeadArray(s.jumpSpeedMin, 1);
    fillHeadArray(s.jumpSpeedMax, 1000000);
    fillHeadArray(s.markSpeedMin, 1);
    fillHeadArray(s.markSpeedMax, 1000000);
    s.imageCaptureX = -50000;
    s.imageCaptureY = 37500;
    s.imageCaptureWidth = 100000;
    s.imageCaptureHeight = 100000;
    s.editingAreaSizeX = 100000;
    s.editingAreaSizeY = 100000;
    s.editingAreaSizeZ = 50000;
    // Half the width to the left of zero, so X runs from -50000 to 50000.
    s.editingAreaLeft = -50000;
    s.editingAreaTop = 50000;
    s.editingAreaZ = 25000;
    s.editingAreaBorderColour = 0x902020;
    s.meshColour = 0x323240;
    s.supportMeshColour = 0x645000;
    for (uint32_t &flags : s.multiheadFlags) flags = 1;
    // The number in an alias is the controller index plus 2: controller 0 gets A2, B2, C2 and D2.
    const char axisLetters[] = "ABCD";
    for (int controller = 0; controller < SKRV_MOTION_CONTROLLER_COUNT; ++controller)
        for (int axis = 0; axis < 4; ++axis)
            writeTextField(s.axisAlias[controller][axis], sizeof(s.axisAlias[controller][axis]),
                           wxString::Format("%c%d", axisLetters[axis], controller + 2));
    customDot &first = s.customDots[0];
    first.style = 0;
    first.segments = 5;
    first.outerRadius = 310;
    first.innerRadius = 50;
    first.slope = 125;
    // The other records are copies made before the first gets its name.
    for (int i = 1; i < SKRV_CUSTOM_DOT_COUNT; ++i) s.customDots[i] = first;
    writeTextField(first.name, sizeof(first.name), translate("Default"));
}

// Frees the pens but keeps the emptied list, which resetProjectData fills again and
// releaseProjectData deletes.
void releasePens(penList *list) {
    if (!list) return;
    for (penData *pen : *list) releasePen(pen);
    list->clear();
}

}  // namespace

// The size is given in bytes while the conversion counts 16-bit units, so a 64-byte field is read
// as at most 32.
wxString readTextField(const uint8_t *field, size_t bytes) {
    return ruvo_unicode_charToStringUTF16BE(field, static_cast<int>(bytes / 2));
}

void writeTextField(uint8_t *field, size_t bytes, const wxString &text) {
    ruvo_unicode_stringToCharUTF16BE(text, field, static_cast<int>(bytes / 2), true);
}

bool isOperatingTimeCountOff(const engineInitData *init) { return init && (init->showUI2 & SHOWUI2_NO_MAINTENANCE); }

// No constructor runs, so the record must be valid as plain zero bytes. The zeroes also leave
// pointers null that a halfway failed initProjectData never reached, and releaseProjectData relies
// on that for the lists and groups.
projectData *allocProjectData() { return static_cast<projectData *>(std::calloc(1, sizeof(projectData))); }

void freeProjectData(projectData *data) { std::free(data); }

// Meant for a fresh block: the pointers are overwritten without releasing what they held. An error
// returns at once and leaves what was already made in the block, for releaseProjectData to remove.
int initProjectData(const engineInitData *init, projectData *data) {
    if (!data) return RUVO_ERROR_INVALID_INPUT;
    std::memset(&data->settings, 0, sizeof(data->settings));
    data->dataMutex = ruvo_thread_mutex_create();
    data->entityMutex = ruvo_thread_mutex_create();
    data->viewMutex = ruvo_thread_mutex_create();
    for (int head = 0; head < SKRV_HEAD_COUNT; ++head) {
        data->cardState[head] = 0;
        data->penLists[head] = new (std::nothrow) penList();
        if (!data->penLists[head]) return RUVO_ERROR_NO_MEMORY;
    }
    // The root, selection and three slice sub-project groups, none with a parent.
    engineInitData *engine = const_cast<engineInitData *>(init);
    entityGroup **groups[] = {&data->rootGroup, &data->selectionGroup, &data->sliceProcessGroup, &data->sliceInitGroup,
                              &data->sliceDeinitGroup};
    for (entityGroup **group : groups) {
        *group = new (std::nothrow) entityGroup(engine, data, nullptr, false);
        if (!*group) return RUVO_ERROR_NO_MEMORY;
    }
    return RUVO_OK;
}

// No other thread may still use the block: the mutexes go first, and all that follows is freed
// without a lock.
void releaseProjectData(projectData *data) {
    if (!data) return;
    ruvo_thread_mutex_release(data->dataMutex);
    ruvo_thread_mutex_release(data->entityMutex);
    ruvo_thread_mutex_release(data->viewMutex);
    data->dataMutex = data->entityMutex = data->viewMutex = nullptr;
    for (penList *&list : data->penLists) {
        releasePens(list);
        delete list;
        list = nullptr;
    }
    // One group after the other, each pointer cleared as soon as its group
    // is gone: deleted elements look for themselves in the selection group.
    entityGroup **groups[] = {&data->rootGroup, &data->selectionGroup, &data->sliceProcessGroup, &data->sliceInitGroup,
                              &data->sliceDeinitGroup};
    for (entityGroup **group : groups) {
        // The member is already null when the destructor runs, so nothing can reach the dying
        // group through it. The root group goes first, while the selection group still exists for
        // the lookups of its elements.
        entityGroup *doomed = *group;
        *group = nullptr;
        delete doomed;
    }
    // Has to come before the deletes below, because the hook is handed the whole block and its
    // undo fields must still be valid. Without a base path it is not called.
    if (data->undoBasePath && projectServices.releaseUndoSnapshots) projectServices.releaseUndoSnapshots(data);
    delete data->undoBasePath;
    delete data->undoStepNames;
    delete data->redoStepNames;
    data->undoBasePath = nullptr;
    data->undoStepNames = data->redoStepNames = nullptr;
    for (int slot = 0; slot < DEVICE_BLOCK_COUNT; ++slot) {
        std::free(data->deviceBlocks[slot]);
        data->deviceBlocks[slot] = nullptr;
        data->deviceBlockSizes[slot] = 0;
    }
    // The camera's records belong to the part that reads them.
    if (data->fiducial && projectFileLinks.releaseFiducial) projectFileLinks.releaseFiducial(data->fiducial);
    if (data->cameraCalib && projectFileLinks.releaseCameraCalib) projectFileLinks.releaseCameraCalib(data->cameraCalib);
    data->fiducial = nullptr;
    data->cameraCalib = nullptr;
}

// Index 0 gives the standard pen, any other index the second one. Fields not set here keep what
// the caller's pen held.
void setNewProjectPen(penData &pen, int index) {
    const bool standard = index == 0;
    pen.power = 75000;
    pen.frequency = standard ? 50000 : 75000;
    pen.jumpSpeed = standard ? 50000000 : 60000000;
    pen.markSpeed = 2500000;
    pen.laserOffDelay = 210;
    pen.laserOnDelay = 100;
    pen.polygonDelay = 1;
    pen.spotSize = standard ? 1200 : 1000;
    pen.colour = standard ? 0x0000E5 : 0xE500E5;
    pen.offColour = standard ? 0xD0D0FF : 0xFFD0FF;
    pen.flags = standard ? PEN_FLAG_DEFAULT : PEN_FLAG_PILOT;
    pen.jumpDelay = 350;
    pen.markDelay = 175;
    pen.pulseLengthNs = 15000;
    pen.pulseLength = 15;
    pen.firstPulseKiller = 100000;
    pen.simmerCurrent = 60000;
    pen.standbyPulseLength = 1000;
    pen.standbyFrequency = 50000;
    pen.skyActivationThreshold = standard ? 1000 : 0;
    pen.fadeInDistance = standard ? 3000 : 0;
    pen.fadeOutDistance = standard ? 3000 : 0;
    // The standard pen gets a straight line from 0 in steps of 425, up to 2550 at entry 6; the
    // other pen gets zeroes.
    for (int i = 0; i < 7; ++i) pen.greyCurve[i] = standard ? static_cast<uint16_t>(425 * i) : 0;
    pen.powerRampTime = 100000;
    pen.maxZIncrement = 1000;
    pen.maxZSpeed = 2500;
    pen.jumpSpeedFactor = 1100;
    pen.reserved456 = 1100;
    pen.param1304 = 100000;
}

// Settings are replaced under the data lock; pens, panels and defaults follow after it is
// released. The function itself does not touch the element groups, device blocks or undo names.
void resetProjectData(projectData *data, bool loadDefaults, engineInitData *init) {
    if (!data) return;
    if (projectServices.clearFileWatches) projectServices.clearFileWatches();
    std::memset(data->cardInfo, 0, sizeof(data->cardInfo));

    {
        // The camera thread reads its capture area from the settings under
        // the data lock.
        ruvoMutexLocker settingsLock(data->dataMutex);
        // The names are taken out before the memset and put back after the defaults, which would
        // otherwise lose them. All of it happens under one lock, so a thread that takes the lock
        // sees the old settings or the finished new ones.
        keptHardware kept;
        keepHardware(data->settings, kept);
        std::memset(&data->settings, 0, sizeof(data->settings));

        if (projectServices.setLayerName) {
            projectServices.setLayerName(0, translate("Default layer"));
            projectServices.setLayerName(1, translate("Top layer"));
            // Layers 0, 1 and 9 have names of their own, so the numbering starts at layer 2 with
            // "Layer 1" and ends at layer 8 with "Layer 7".
            for (int layer = 2; layer <= 8; ++layer)
                projectServices.setLayerName(layer, translate("Layer") + wxString::Format(" %d", layer - 1));
            projectServices.setLayerName(9, translate("Bottom layer"));
        }

        setNewProjectSettings(data->settings);
        restoreHardware(data->settings, kept);
    }

    const wxString penNames[2] = {translate("Standard Pen"), translate("Pen 1")};
    for (penList *&list : data->penLists) {
        // A missing list is made anew; if memory runs out, that head is skipped and the others
        // still get their pens.
        if (!list) list = new (std::nothrow) penList();
        if (!list) continue;
        releasePens(list);
        for (int index = 0; index < 2; ++index) {
            penData *pen = allocPen();
            // The list then stays shorter, but the position of a pen in it still equals its index.
            if (!pen) break;
            setNewProjectPen(*pen, index);
            setPenName(*pen, penNames[index]);
            list->push_back(pen);
        }
    }

    if (projectServices.resetPrimaryPluginPanels) projectServices.resetPrimaryPluginPanels();

    // Comes last so that loaded values replace the built-in ones. The event is sent whatever the
    // load returned.
    if (loadDefaults) {
        loadDefaultSettings(data, init);
        notifyModelEvent(19, 1, 1, 0, 0, 0.0, nullptr);
    }
}

int loadDefaultSettings(projectData *data, engineInitData *init) {
    if (!projectServices.loadDefaultSettings) return RUVO_ERROR_NOT_SUPPORTED;
    // The user's own defaults first, then the ones installed beside the engine.
    int loaded = projectServices.loadDefaultSettings(data, joinPath(userConfigDir(), defaultSettingsFileName), init);
    // Any failure of the first load leads here, and the second result replaces the first code.
    if (loaded != RUVO_OK)
        loaded = projectServices.loadDefaultSettings(data, joinPath(engineLibraryDir(), defaultSettingsFileName), init);
    // Process projects are loaded only after a successful load and with a view switcher present;
    // they do not change the returned code.
    if (loaded == RUVO_OK && projectServices.hasViewSwitcher && projectServices.hasViewSwitcher() &&
        projectServices.loadProcessProjects)
        projectServices.loadProcessProjects(255);
    return loaded;
}

// The range check protects the array only; a head outside it still gets a name, so 0 without a
// stored name gives "Scanhead 1" untranslated.
wxString getHeadName(const projectSettings &settings, int head) {
    if (head >= 0 && head < SKRV_HEAD_ARRAY_SIZE) {
        wxString name = readTextField(settings.headName[head], sizeof(settings.headName[head]));
        if (!name.empty()) return name;
    }
    return wxString::Format("%s %d", translate("Scanhead"), head + 1);
}

// With no card open, head 0 alone counts as in use. With only head 3 open, head 3 does and head 0
// does not.
bool isHeadInUse(const projectData *data, int head) {
    if (!data || head < 0 || head >= SKRV_HEAD_COUNT) return false;
    if (head != 0) return data->cardState[head] != 0;
    if (data->cardState[0] != 0) return true;
    for (int other = 1; other < SKRV_HEAD_COUNT; ++other)
        if (data->cardState[other] != 0) return false;
    return true;
}

// Port and bit must both be set on the same head.
bool hasPilotLaserOutput(const projectSettings &settings) {
    for (int head = 0; head < SKRV_HEAD_COUNT; ++head)
        if (settings.pilotPort[head] != 0 && settings.pilotBit[head] >= 0) return true;
    return false;
}
