// Settings of the machine and its users (window places, user-interface
// choices, projection, factory links, maintenance records and counters,
// hidden menu entries, the last project path). The record is stored whole, as
// its host-order memory image, in the machine-settings file in the user
// configuration folder, with a backup copy beside it. Code that changes a
// field saves the record with saveMachineSettings.
#pragma once

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <set>

struct engineInitData;

constexpr uint32_t MACHINE_SETTINGS_MARKER = 0xDEADBEEF;
constexpr int MACHINE_SETTINGS_SIZE = 20672;
constexpr int MAINTENANCE_RECORD_COUNT = 27;
constexpr uint32_t MAINTENANCE_FLAGS_ALLOWED = 0x3F7;
constexpr int HIDDEN_MENU_LIST_SIZE = 100;
constexpr int RECENT_PROJECT_COUNT = 8;
constexpr int CUSTOM_PROGRAM_COUNT = 5;
constexpr uint32_t MACHINE_TOOLBAR_COLOUR_DEFAULT = 0x00FACDCD;

// Bits of machineSettings::factoryLinkFlags.
constexpr int32_t FACTORY_LINK_SMART_OFF = 0x1;
constexpr int32_t FACTORY_LINK_HERMES = 0x2;
constexpr int32_t FACTORY_LINK_HERMES_REMOTE = 0x4;
constexpr int32_t FACTORY_LINK_MQTT = 0x8;

// Maintenance checks and counters of one device (motion controller or head).
struct maintenanceRecord {
    uint32_t flags;  // enabled checks; only bits of MAINTENANCE_FLAGS_ALLOWED
    int32_t hourWarning1;
    int32_t hourStop1;
    int32_t hourWarning2;
    int32_t hourStop2;
    uint8_t reserved20[4];
    int64_t hourCounter1;      // seconds
    int64_t hourCounter2;      // seconds
    uint32_t distanceWarning;  // metres
    uint32_t distanceStop;
    uint32_t distanceCounter;  // millimetres
    uint32_t markHourWarning;
    uint32_t markHourStop;
    uint32_t markHourCounter;  // seconds
    uint32_t laserDistanceWarning;
    uint32_t laserDistanceStop;
    uint32_t laserDistanceCounter;  // millimetres
    uint8_t reserved76[12];
};
static_assert(sizeof(maintenanceRecord) == 88, "maintenance record is 88 bytes");
static_assert(offsetof(maintenanceRecord, hourCounter1) == 24 && offsetof(maintenanceRecord, distanceWarning) == 40,
              "maintenance offsets");
static_assert(offsetof(maintenanceRecord, laserDistanceCounter) == 72, "maintenance offsets");

// The record; the bytes between named fields belong to the dialogs that
// remember their choices there. Texts are UTF-16BE unless said otherwise.
struct machineSettings {
    // 0x1 element tree on a tab page, 0x4 mark repeatedly, 0x8 mark selected
    // elements, 0x10 no laser-safety warning, 0x20 fast repeat, 0x80 wait
    // for external trigger, 0x1000 keep marking after processing errors
    int32_t flags;
    uint8_t reserved4[12];
    int32_t scannerInfoX;
    int32_t scannerInfoY;
    uint8_t reserved24[26];
    uint8_t penWizardMatrixSize;
    uint8_t reserved51;
    uint8_t penWizardParam1;
    uint8_t penWizardParam2;
    uint8_t reserved54[26];
    int32_t mainWindowX;
    int32_t mainWindowY;
    int32_t mainWindowWidth;
    int32_t mainWindowHeight;
    int32_t penDialogX;  // the pen settings dialog's place and last pen and head
    int32_t penDialogY;
    int32_t currentPen;
    int32_t currentHead;
    int32_t laserDialogPosition[2];  // the laser toggle dialog's place, x and y
    int32_t processInfoGeometry[4];  // x, y, width, height
    // What the mark dialogs remember; 0 everywhere gives their defaults.
    int32_t partsCounter;
    int32_t markDialogX;
    int32_t markDialogY;
    int32_t pilotLaserMode;    // 0 off, 1 manual, 2 automatic
    int32_t pilotOutlineKind;  // 0 total outline, 1 element outlines, 2 real shapes
    uint8_t markDialogPage;    // the notebook page shown last
    uint8_t markDialogManualHead;
    uint8_t reserved158[2];
    int32_t markDialogShiftStep;   // thousandths of a mm; 0: 0.1 mm
    int32_t markDialogRotateStep;  // thousandths of a degree; 0: 0.1 degree
    uint32_t meshImportScale;  // the last mesh-import scale times 1000; 0 none yet
    uint8_t reserved172[268];
    int32_t outerSashPosition;
    int32_t innerSashPosition;
    uint8_t reserved448[8];
    uint8_t machineName[256];  // UTF-16BE: the machine's identity on every factory link
    int32_t factoryLinkFlags;  // FACTORY_LINK_*
    int32_t startCounter;
    uint8_t hermesPreviousHost[256];
    int32_t hermesPreviousPort;
    uint8_t hermesNextHost[256];
    int32_t hermesNextPort;
    uint8_t conveyorOutput;     // motion output moving the conveyor: 0 OUT2, 1 OUT3
    uint8_t conveyorAxis;       // 0 to 3: axis A to D
    uint8_t conveyorDirection;  // 0 forward, 1 backward
    uint8_t reserved1243;
    int32_t transportFinishedDistance;
    uint8_t reserved1248[4];
    char language[12];  // ASCII language code
    uint8_t reserved1264[12];
    uint8_t mqttBroker[256];
    int32_t mqttPort;
    uint8_t mqttTopicBase[256];
    uint8_t reserved1792[8];
    int32_t projectorX;
    int32_t projectorY;
    int32_t projectorWidth;
    int32_t projectorHeight;
    int32_t projectionOffsetX;
    int32_t projectionOffsetY;
    int32_t projectionZoom;
    int32_t projectionSpatialX;
    int32_t projectionSpatialY;
    int32_t projectionRotation;
    int32_t projectionFlags;  // bit 0 use the preview projector, bit 1 the dragging border
    // The named transfer remembers its last name and full-data choice in the
    // free bytes behind the projection settings: 150 UTF-16BE characters are
    // read, at most 149 written, so a terminator always follows.
    uint8_t lastStorageName[300];
    uint8_t sendFullDataToAllCards;  // non-zero: "Send full data to all cards"
    uint8_t reserved2145[3];
    // The motion page's speed and its four step or target values, in
    // thousandths of mm/s and mm (degrees for rotary axes); 0: the page's
    // defaults (20 mm/s, 10 mm).
    int32_t motionSpeed;
    int32_t motionAxisValues[4];
    uint8_t reserved2168[481];
    uint8_t lastPreset[256];
    uint8_t reserved2905[11];
    uint8_t mqttUser[256];
    uint8_t mqttPassword[256];  // shown and logged nowhere
    uint8_t recentProjects[RECENT_PROJECT_COUNT][602];
    int32_t hiddenMenuIds1[HIDDEN_MENU_LIST_SIZE];  // ends at the first 0
    int32_t hiddenMenuIds2[HIDDEN_MENU_LIST_SIZE];
    uint32_t toolbarColour;         // 0x00BBGGRR
    uint8_t lastProjectPath[1400];  // UTF-32BE, 350 characters
    maintenanceRecord maintenance[MAINTENANCE_RECORD_COUNT];
    int32_t maintenanceDialogX;
    int32_t maintenanceDialogY;
    uint32_t operatingSeconds;
    uint32_t markingSeconds;
    uint32_t pilotSeconds;
    uint32_t marker;                                        // MACHINE_SETTINGS_MARKER once saved
    uint8_t customProgramPath[CUSTOM_PROGRAM_COUNT][1400];  // 350 characters
    uint8_t customProgramText[CUSTOM_PROGRAM_COUNT][160];   // 40 characters
    int32_t customProgramFlags[CUSTOM_PROGRAM_COUNT];
    uint8_t reserved20668[4];
};

// The file is the record's memory image, so its layout is fixed.
static_assert(sizeof(machineSettings) == MACHINE_SETTINGS_SIZE, "machine settings record is 20,672 bytes");
static_assert(offsetof(machineSettings, scannerInfoX) == 16, "offset");
static_assert(offsetof(machineSettings, penWizardMatrixSize) == 50, "offset");
static_assert(offsetof(machineSettings, penWizardParam2) == 53, "offset");
static_assert(offsetof(machineSettings, penDialogX) == 96 && offsetof(machineSettings, currentHead) == 108, "offset");
static_assert(offsetof(machineSettings, mainWindowX) == 80, "offset");
static_assert(offsetof(machineSettings, laserDialogPosition) == 112, "offset");
static_assert(offsetof(machineSettings, processInfoGeometry) == 120, "offset");
static_assert(offsetof(machineSettings, partsCounter) == 136, "offset");
static_assert(offsetof(machineSettings, pilotLaserMode) == 148 && offsetof(machineSettings, pilotOutlineKind) == 152,
              "offset");
static_assert(offsetof(machineSettings, markDialogPage) == 156 && offsetof(machineSettings, markDialogManualHead) == 157,
              "offset");
static_assert(offsetof(machineSettings, markDialogShiftStep) == 160 && offsetof(machineSettings, markDialogRotateStep) == 164,
              "offset");
static_assert(offsetof(machineSettings, outerSashPosition) == 440, "offset");
static_assert(offsetof(machineSettings, machineName) == 456, "offset");
static_assert(offsetof(machineSettings, factoryLinkFlags) == 712, "offset");
static_assert(offsetof(machineSettings, startCounter) == 716, "offset");
static_assert(offsetof(machineSettings, hermesPreviousHost) == 720, "offset");
static_assert(offsetof(machineSettings, hermesPreviousPort) == 976, "offset");
static_assert(offsetof(machineSettings, hermesNextHost) == 980, "offset");
static_assert(offsetof(machineSettings, hermesNextPort) == 1236, "offset");
static_assert(offsetof(machineSettings, conveyorOutput) == 1240 && offsetof(machineSettings, conveyorDirection) == 1242,
              "offset");
static_assert(offsetof(machineSettings, transportFinishedDistance) == 1244, "offset");
static_assert(offsetof(machineSettings, language) == 1252, "offset");
static_assert(offsetof(machineSettings, mqttBroker) == 1276, "offset");
static_assert(offsetof(machineSettings, mqttPort) == 1532, "offset");
static_assert(offsetof(machineSettings, mqttTopicBase) == 1536, "offset");
static_assert(offsetof(machineSettings, projectorX) == 1800, "offset");
static_assert(offsetof(machineSettings, projectionOffsetX) == 1816, "offset");
static_assert(offsetof(machineSettings, projectionFlags) == 1840, "offset");
static_assert(offsetof(machineSettings, lastStorageName) == 1844, "offset");
static_assert(offsetof(machineSettings, sendFullDataToAllCards) == 2144, "offset");
static_assert(offsetof(machineSettings, motionSpeed) == 2148 && offsetof(machineSettings, motionAxisValues) == 2152,
              "offset");
static_assert(offsetof(machineSettings, lastPreset) == 2649, "offset");
static_assert(offsetof(machineSettings, mqttUser) == 2916, "offset");
static_assert(offsetof(machineSettings, mqttPassword) == 3172, "offset");
static_assert(offsetof(machineSettings, recentProjects) == 3428, "offset");
static_assert(offsetof(machineSettings, hiddenMenuIds1) == 8244, "offset");
static_assert(offsetof(machineSettings, hiddenMenuIds2) == 8644, "offset");
static_assert(offsetof(machineSettings, toolbarColour) == 9044, "offset");
static_assert(offsetof(machineSettings, lastProjectPath) == 9048, "offset");
static_assert(offsetof(machineSettings, maintenance) == 10448, "offset");
static_assert(offsetof(machineSettings, maintenanceDialogX) == 12824, "offset");
static_assert(offsetof(machineSettings, operatingSeconds) == 12832, "offset");
static_assert(offsetof(machineSettings, markingSeconds) == 12836, "offset");
static_assert(offsetof(machineSettings, pilotSeconds) == 12840, "offset");
static_assert(offsetof(machineSettings, marker) == 12844, "offset");
static_assert(offsetof(machineSettings, customProgramPath) == 12848, "offset");
static_assert(offsetof(machineSettings, customProgramText) == 19848, "offset");
static_assert(offsetof(machineSettings, customProgramFlags) == 20648, "offset");

// The file name is machineSettingsFileName (".skrvui" unless the start key
// "InitMachineSettingsFile" replaces it).
// Menu ids that the menu and toolbar builders leave out.
extern std::set<int> hiddenMenuIds;

// The machine-settings file: the user configuration folder and
// machineSettingsFileName. Its backup is the same path with "bk" appended.
wxString getMachineSettingsPath();
// The defaults: every byte 0 except the toolbar colour.
void resetMachineSettings(machineSettings *settings);
// Whether a read image may be used: marker 0 or MACHINE_SETTINGS_MARKER and
// no maintenance flag word with a bit outside MAINTENANCE_FLAGS_ALLOWED.
bool isMachineSettingsValid(const machineSettings *settings);
// Loads the record; a damaged or short file falls back to the backup, a
// damaged, short or missing backup to the defaults. Only regular files are
// opened. With withHiddenMenuFile and an empty
// hiddenMenuIds, first reads the hidden-menu file. Then adds the record's two
// hidden-menu lists to hiddenMenuIds. false only when the file could not be
// opened (first start; the record holds the defaults).
bool loadMachineSettings(machineSettings *settings, bool withHiddenMenuFile);
// Writes one file through a temporary file beside it, readable by the owner
// only. Counts the operating time first (unless init is NULL or bit 0x20 of
// its showUI2 is set) and sets the marker. 1, or 18 when the file cannot be
// created, 20 when it cannot be written; the previous file then stays as it
// was.
int writeMachineSettingsFile(const engineInitData *init, machineSettings *settings, const wxString &path);
// Writes the file and then its backup. 1 or the code of the failed write;
// when the file itself fails, the backup is left as it was.
int saveMachineSettings(const engineInitData *init, machineSettings *settings);
// Seconds since the epoch when operating time was last counted (set by the
// load and by every counting write).
int64_t getOperatingTimeStamp();
void setOperatingTimeStamp(int64_t seconds);

// Reads "skrvmenu.oem" beside the engine library: every line that is a
// decimal integer adds a menu id. false when the file cannot be opened.
bool loadHiddenMenuFile(std::set<int> &ids);
// Reads a hidden-menu file at the given path (the same rules).
bool loadHiddenMenuFileAt(const wxString &path, std::set<int> &ids);
