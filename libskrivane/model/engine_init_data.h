// The engine's one start-up record: what a host told the engine through its
// key/value list. Windows, dialogs and the marking engine read their host
// switches from it; preview dialogs keep private copies (value semantics).
#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>

class wxWindow;
class wxApp;
class wxMenuBar;
struct ruvoThread;

// Bits of engineInitData::showUI that the engine itself interprets.
enum : uint32_t {
    SHOWUI_FRAME_MASK = 0x7F,  // any of them: show the main frame after start-up
    SHOWUI_MENU_BAR = 0x10,    // cleared in host-window mode
    SHOWUI_MESSAGE_BOXES = 0x80,
    SHOWUI_VIRTUAL_KEYBOARD = 0x100,
    SHOWUI_NO_FACTORY_LINKS = 0x400,
    SHOWUI_NO_LOGO = 0x800,
    SHOWUI_NO_EDIT_AREA = 0x1000,
    SHOWUI_NO_PROPERTY_PANEL = 0x2000,
    SHOWUI_3D = 0x4000,
    SHOWUI_NO_CONTEXT_MENU = 0x8000,
    SHOWUI_NO_EXIT = 0x20000,
    SHOWUI_NO_EDITING = 0x40000,
    SHOWUI_NO_SAFETY_WARNING = 0x80000,
    SHOWUI_DRAW_AREA_LOCKED = 0x4000000,
    SHOWUI_WORK_AREA_FROM_KEYS = 0x80000000u,
};
enum : uint32_t { SHOWUI2_NO_MAINTENANCE = 0x20 };

typedef void (*engineBusyCallback)(void *data, int busy);

struct engineInitData {
    uint32_t showUI = 0;
    uint32_t showUI2 = 0;
    uint32_t showUI3 = 0;
    uint32_t intFlags = 0;
    int32_t customOperation = 0;
    uint8_t debugLog = 0;
    uint8_t noPlugins = 0;
    uint8_t noElements = 0;
    uint8_t customWxThread = 0;
    wxString projFilePath;
    wxString corrFilePath;
    wxString appName;
    wxString appVersion;
    wxString oemFilePath;
    wxString machineLocale;
    wxString ifHead[9];
    uint8_t disableUndo = 0;
    uint8_t postDefault = 0;
    wxWindow *customParent = nullptr;
    engineBusyCallback busyCallback = nullptr;
    void *busyCallbackData = nullptr;
    wxWindow *splashScreen = nullptr;
    void *customTool = nullptr;
    int32_t waX = 0, waY = 0, waZ = 0;
    int32_t waWidth = 0, waHeight = 0, waDepth = 0;
    int32_t gridWidth = 0, gridHeight = 0;
    uint8_t isPlugin = 0;
    // Touch operation: copied from bit 0x100 of showUI; every numeric and text
    // input of the platform UI library offers its on-screen keyboard.
    uint8_t virtualKeyboard = 0;
    // Host container widget (a GtkWidget*) of the host-window start mode.
    void *hostWindow = nullptr;
    ruvoThread *guiThread = nullptr;
    wxApp *hostApp = nullptr;
    wxMenuBar *hostMenuBar = nullptr;
    wxArrayString inhibitElements;
    wxArrayString hideElements;

    // Copies are deep for texts and lists; pointers stay shared with the source.
    engineInitData() = default;
    engineInitData(const engineInitData &) = default;
    engineInitData &operator=(const engineInitData &) = default;

    // The values every skrv_init_if_list call stores before it reads the keys.
    void resetDefaults();
};

// The one record of the process, null before the first start call and after exit.
extern engineInitData *engineInitPtr;

// Globals set by start keys that store nothing in the record.
extern wxString defaultSettingsFileName;  // ".skrvdefault" unless "InitDefSettingsFile"
extern wxString machineSettingsFileName;  // ".skrvui" unless "InitMachineSettingsFile"
extern void *customElemPanel;             // "InitCustomElemPanel"

// Host result callbacks handed in with the start keys; applied by the caller
// (registration may refuse them).
struct startKeyCallbacks {
    bool haveCallback = false;
    void *callback = nullptr;
    bool haveCallback2 = false;
    void *callback2 = nullptr;
};

// Outcome of reading a start-key list.
struct startKeyParse {
    int result = 1;       // 1, or 16 for an unknown key
    int count = 0;        // keys read (closing NULL included) or the unknown key's position
    wxString unknownKey;  // the key that ended the walk with 16
};

// Stores the reset values, then reads at most 50 (key, 8-byte value) pairs
// into rec. Each value is read as one 64-bit slot; int keys take its low 32
// bits and byte switches its low byte, so hosts on x86-64 work whatever they
// passed. Callback keys are collected into callbacks.
startKeyParse parseStartKeys(engineInitData &rec, va_list args, startKeyCallbacks *callbacks);

// The start keys in the table's order with how each reads its value slot
// ("int", "byte switch", "text", "pointer" ...), for the host reference;
// null past the last.
const char *startKeyAt(size_t index, const char **valueKind);

// Message boxes may be shown (bit 0x80 of showUI); true without a record.
bool isMessageBoxEnabled(const engineInitData *rec);
