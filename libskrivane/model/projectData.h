// The one project in memory: settings, machine settings, the element tree,
// the pen lists, the device blocks and what the opened devices report. The
// block is a plain record, allocated zero-filled once and never moved; the
// engine reaches it through projectDataPtr. Beside it sit the small helpers
// on scanner heads and text fields.
#pragma once

#include <wx/colour.h>
#include <wx/icon.h>
#include <wx/string.h>

#include <cstdint>
#include <vector>

#include "model/machineSettings.h"
#include "model/projectSettings.h"

class entityGroup;
class fiducialDef;
class cameraCalibData;
struct engineInitData;
struct penData;
struct ruvoMutex;

constexpr int SCANNER_CARD_INFO_SIZE = 532;

// Device kinds the device plug-ins report.
constexpr uint32_t DEVICE_PLUGIN_SCANNER = 1;
constexpr uint32_t DEVICE_PLUGIN_MOTION = 2;
constexpr uint32_t DEVICE_PLUGIN_VIDEO = 4;
constexpr uint32_t DEVICE_PLUGIN_LASER = 8;
constexpr uint32_t DEVICE_PLUGIN_ZSHIFTER = 16;
constexpr uint32_t DEVICE_PLUGIN_PROCESS = 64;

// Slots of projectData::deviceBlocks and projectData::deviceBlockSizes.
enum deviceBlockSlot {
    DEVICE_BLOCK_SCANNER = 0,    // heads 0-8, chunk "SCCX"
    DEVICE_BLOCK_LASER = 9,      // slots 0-8, chunk "LCTL"
    DEVICE_BLOCK_MOTION2 = 18,   // chunk "MOC2"
    DEVICE_BLOCK_MOTION3 = 19,   // chunk "MOC3"
    DEVICE_BLOCK_VIDEO = 20,     // chunk "VCAP"
    DEVICE_BLOCK_ZSHIFTER = 21,  // heads 0-8, chunk "ZSHT"
    DEVICE_BLOCK_PROCESS = 30,   // slots 0-9, chunk "PRCC"
    DEVICE_BLOCK_COUNT = 40
};

// What an opened device reported: its kind word and its section of the
// information block.
struct deviceSection24 {
    uint32_t kind;
    uint8_t section[24];  // 16 bytes, then an f64
};
struct motionDeviceInfo {
    uint32_t kind;
    uint8_t section[112];
};
struct processDeviceInfo {
    uint32_t kind;
    // Parameter description: i32 type[20], minimum[20], maximum[20],
    // default[20], then names and units (five groups of four entries).
    uint8_t section[1868];
};
constexpr int PROCESS_SECTION_DEFAULTS = 240;  // byte offset of default[20]

struct deviceRuntimeInfo {
    deviceSection24 laserControllers[SKRV_HEAD_COUNT];
    motionDeviceInfo motionControllers[SKRV_MOTION_CONTROLLER_COUNT];
    deviceSection24 videoCapture;
    deviceSection24 zShifters[SKRV_HEAD_COUNT];
    processDeviceInfo processControllers[SKRV_PROCESS_CONTROLLER_COUNT];
};

typedef std::vector<penData *> penList;

struct projectData {
    projectSettings settings;
    machineSettings machine;
    // The element tree arrives with the group classes; until then the group
    // pointers stay null.
    entityGroup *rootGroup;
    ruvoMutex *dataMutex;  // a whole save; marking, pen and settings edits
    entityGroup *selectionGroup;
    ruvoMutex *entityMutex;  // the element tree
    ruvoMutex *viewMutex;    // 3-D painting and the current slice layer
    wxString *undoBasePath;
    std::vector<wxString> *undoStepNames;
    std::vector<wxString> *redoStepNames;
    entityGroup *sliceProcessGroup;
    entityGroup *sliceInitGroup;
    entityGroup *sliceDeinitGroup;
    int32_t openHeadCount;
    penList *penLists[SKRV_HEAD_COUNT];
    int32_t headToCard[SKRV_HEAD_COUNT];  // -1: none
    uint8_t cardInfo[SKRV_HEAD_COUNT][SCANNER_CARD_INFO_SIZE];
    int32_t cardState[SKRV_HEAD_COUNT];  // non-zero while the head's card is open
    deviceRuntimeInfo deviceRuntime;
    uint32_t deviceBlockSizes[DEVICE_BLOCK_COUNT];
    void *deviceBlocks[DEVICE_BLOCK_COUNT];  // malloc'd, owned by the block
    uint32_t scannerCapabilities[SKRV_HEAD_COUNT];
    // Lists of the top-level element names and uids, valid only during an
    // element plug-in call; their types belong to the plug-in host.
    void *publishedElementNames;
    void *publishedElementUids;
    fiducialDef *fiducial;
    cameraCalibData *cameraCalib;
    // The value tables (processInfoTable, 1868 bytes, ruvo_device.h) the
    // process controllers handed over when they were last opened; zero for
    // a slot whose controller gave none. Written by the GUI thread when the
    // devices open.
    uint8_t processInfoTables[SKRV_PROCESS_CONTROLLER_COUNT][1868];
};

// Services of other parts of the engine that a project reset calls. They are
// filled in when those parts are built; a null entry is skipped.
struct projectResetServices {
    void (*clearFileWatches)();
    void (*setLayerName)(int layer, const wxString &name);
    void (*resetPrimaryPluginPanels)();
    // Loads the settings, pens, layers and device blocks (no elements) of a
    // project file under the root group; 1 when it was loaded.
    int (*loadDefaultSettings)(projectData *data, const wxString &path, engineInitData *init);
    bool (*hasViewSwitcher)();
    void (*loadProcessProjects)(int mask);
    // Deletes the undo snapshot files of a project that is being released.
    void (*releaseUndoSnapshots)(projectData *data);
};
extern projectResetServices projectServices;

extern projectData *projectDataPtr;

// A zero-filled block; NULL when memory runs out. Freed with freeProjectData
// after releaseProjectData.
projectData *allocProjectData();
void freeProjectData(projectData *data);

// Zeroes the settings, creates the three mutexes, the nine empty pen lists
// and the five groups. 1, or 11 when a group could not be created.
int initProjectData(const engineInitData *init, projectData *data);
// Releases the mutexes, the pen lists with their pens, the groups, the undo
// names and the device blocks, and sets their pointers to null.
void releaseProjectData(projectData *data);
// Empties the project: settings to their defaults (keeping the chosen scanner
// card, laser, motion and video plug-ins), two pens in every list, and with
// loadDefaults the default-settings project. Reports result event 19.
void resetProjectData(projectData *data, bool loadDefaults, engineInitData *init);
// Loads the default-settings project (the user's own, else the one beside the
// engine) into data, then the process sub-projects; 1 or the loader's code.
int loadDefaultSettings(projectData *data, engineInitData *init);

// Fills a pen with the values of the first ("Standard Pen", index 0) or
// second ("Pen 1", index 1) pen of a new project; name not set.
void setNewProjectPen(penData &pen, int index);

// The head's stored name, else the translated "Scanhead" and head + 1.
wxString getHeadName(const projectSettings &settings, int head);
// Whether the head's pens and values matter: a head's card is open; head 0
// also when no other head is open.
bool isHeadInUse(const projectData *data, int head);
// Whether any head has a pilot-laser output (port set, bit 0 or more).
bool hasPilotLaserOutput(const projectSettings &settings);
// Whether saves leave the operating time alone (bit 0x20 of showUI2).
bool isOperatingTimeCountOff(const engineInitData *init);
// Text of a UTF-16BE record field of the given size in bytes (up to its
// first zero character), and the other way round: the text cut so that a
// zero character always follows it, the rest of the field zero.
wxString readTextField(const uint8_t *field, size_t bytes);
void writeTextField(uint8_t *field, size_t bytes, const wxString &text);
