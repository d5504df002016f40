/*
 * Turns the key/value list of a host's start call into the engine's record. parseStartKeys resets
 * the record, takes names and values in pairs, finds each name in kStartKeys and lets storeValue
 * write the value as the entry's kind says: into a member by offset, into a process-wide variable,
 * or into the callback struct for the caller. startKeyAt reports from the same table, so the
 * listed keys are the accepted ones. A closing null or an unknown name ends the walk, and values
 * stored before an unknown name stay stored.
 */
#include "model/engine_init_data.h"

#include <cstring>

#include "ruvo_unicode.h"
#include "model/value_slot.h"

wxString defaultSettingsFileName = ".skrvdefault";
wxString machineSettingsFileName = ".skrvui";
void *customElemPanel = nullptr;

// The key table addresses members by offset. offsetof on a record with
// wxString members is conditionally supported; g++ supports it.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace {

// Bounds the walk when the closing null does not come: after 50 full pairs parsing stops with
// result 1 and count 50, and the rest is not read.
constexpr int kMaxStartPairs = 50;

// How the value slot of a key is read and where it goes.
enum class slotKind { i32, byteSwitch, positive, nonZero, text, pointer, textList, global, callback };

// The kind must fit the member's type, because storeValue casts the address unchecked: i32 needs a
// 4-byte integer, the three switch kinds a uint8_t, text a wxString and textList a wxArrayString.
struct startKey {
    const char *name;
    slotKind kind;
    size_t offset;  // member offset in engineInitData, or an index for globals
};

#define MEMBER(m) offsetof(engineInitData, m)

// Index values of the keys that write globals or callbacks.
enum { G_DEF_SETTINGS, G_MACHINE_SETTINGS, G_ELEM_PANEL, CB_RESULT, CB_RESULT2 };

const startKey kStartKeys[] = {
    {"InitShowUI", slotKind::i32, MEMBER(showUI)},
    {"InitShowUI2", slotKind::i32, MEMBER(showUI2)},
    {"InitShowUI3", slotKind::i32, MEMBER(showUI3)},
    {"InitIntFlags", slotKind::i32, MEMBER(intFlags)},
    {"InitCustomOperation", slotKind::i32, MEMBER(customOperation)},
    {"InitDebugLog", slotKind::byteSwitch, MEMBER(debugLog)},
    {"InitNoPlugins", slotKind::byteSwitch, MEMBER(noPlugins)},
    {"InitNoElements", slotKind::byteSwitch, MEMBER(noElements)},
    {"InitProjFilePath", slotKind::text, MEMBER(projFilePath)},
    {"InitCorrFilePath", slotKind::text, MEMBER(corrFilePath)},
    {"InitAppName", slotKind::text, MEMBER(appName)},
    {"InitAppVersion", slotKind::text, MEMBER(appVersion)},
    {"InitOEMFilePath", slotKind::text, MEMBER(oemFilePath)},
    {"InitMachineLocale", slotKind::text, MEMBER(machineLocale)},
    {"InitIfHead0", slotKind::text, MEMBER(ifHead[0])},
    {"InitIfHead1", slotKind::text, MEMBER(ifHead[1])},
    {"InitIfHead2", slotKind::text, MEMBER(ifHead[2])},
    {"InitIfHead3", slotKind::text, MEMBER(ifHead[3])},
    {"InitIfHead4", slotKind::text, MEMBER(ifHead[4])},
    {"InitIfHead5", slotKind::text, MEMBER(ifHead[5])},
    {"InitIfHead6", slotKind::text, MEMBER(ifHead[6])},
    {"InitIfHead7", slotKind::text, MEMBER(ifHead[7])},
    {"InitIfHead8", slotKind::text, MEMBER(ifHead[8])},
    {"InitDisableUndo", slotKind::positive, MEMBER(disableUndo)},
    {"InitPostDefault", slotKind::positive, MEMBER(postDefault)},
    {"InitCustomParent", slotKind::pointer, MEMBER(customParent)},
    {"InitBusyCB", slotKind::pointer, MEMBER(busyCallback)},
    {"InitBusyCBData", slotKind::pointer, MEMBER(busyCallbackData)},
    {"SplashScreen", slotKind::pointer, MEMBER(splashScreen)},
    {"InitCustomTool", slotKind::pointer, MEMBER(customTool)},
    {"InitWAX", slotKind::i32, MEMBER(waX)},
    {"InitWAY", slotKind::i32, MEMBER(waY)},
    {"InitWAZ", slotKind::i32, MEMBER(waZ)},
    {"InitWAWidth", slotKind::i32, MEMBER(waWidth)},
    {"InitWAHeight", slotKind::i32, MEMBER(waHeight)},
    {"InitWADepth", slotKind::i32, MEMBER(waDepth)},
    {"InitGridWidth", slotKind::i32, MEMBER(gridWidth)},
    {"InitGridHeight", slotKind::i32, MEMBER(gridHeight)},
    {"InitIsPlugin", slotKind::nonZero, MEMBER(isPlugin)},
    {"InitSetHWND", slotKind::pointer, MEMBER(hostWindow)},
    {"wxApp", slotKind::pointer, MEMBER(hostApp)},
    {"InitSetwxMenuBar", slotKind::pointer, MEMBER(hostMenuBar)},
    {"InitInhibElem", slotKind::textList, MEMBER(inhibitElements)},
    {"InitHideElem", slotKind::textList, MEMBER(hideElements)},
    {"InitDefSettingsFile", slotKind::global, G_DEF_SETTINGS},
    {"InitMachineSettingsFile", slotKind::global, G_MACHINE_SETTINGS},
    {"InitCustomElemPanel", slotKind::global, G_ELEM_PANEL},
    {"InitResCallback", slotKind::callback, CB_RESULT},
    {"InitResCallback2", slotKind::callback, CB_RESULT2},
};

const startKey *findStartKey(const char *name) {
    // Names must match exactly, case included.
    for (const startKey &k : kStartKeys)
        if (std::strcmp(k.name, name) == 0) return &k;
    return nullptr;
}

void storeValue(engineInitData &rec, const startKey &key, valueSlot slot, startKeyCallbacks *callbacks) {
    char *base = reinterpret_cast<char *>(&rec);
    const int32_t i32 = slotInt(slot);
    switch (key.kind) {
        case slotKind::i32:
            std::memcpy(base + key.offset, &i32, sizeof i32);
            // virtualKeyboard mirrors one bit of showUI and has to follow each write to it: 0x1FF
            // sets it to 1, 0xFF to 0.
            if (key.offset == offsetof(engineInitData, showUI))
                rec.virtualKeyboard = (rec.showUI & SHOWUI_VIRTUAL_KEYBOARD) ? 1 : 0;
            break;
        // Only the low byte counts, so 256 is off here but on for the positive and nonZero kinds.
        case slotKind::byteSwitch:
            *reinterpret_cast<uint8_t *>(base + key.offset) = slotByte(slot) ? 1 : 0;
            break;
        // Negative values are off here, whereas nonZero takes -1 as on.
        case slotKind::positive:
            *reinterpret_cast<uint8_t *>(base + key.offset) = i32 > 0 ? 1 : 0;
            break;
        case slotKind::nonZero:
            *reinterpret_cast<uint8_t *>(base + key.offset) = i32 != 0 ? 1 : 0;
            break;
        case slotKind::text:
            *reinterpret_cast<wxString *>(base + key.offset) = slotAscii(slot);
            break;
        case slotKind::pointer: {
            void *p = slotPointer<void>(slot);
            // Copying the bytes lets members of different pointer types, busyCallback among them,
            // share this path; each must be the size of a void pointer.
            std::memcpy(base + key.offset, &p, sizeof p);
            break;
        }
        // A repeated key adds another entry, while for the other kinds the last value wins.
        case slotKind::textList:
            reinterpret_cast<wxArrayString *>(base + key.offset)->Add(slotAscii(slot));
            break;
        case slotKind::global:
            if (key.offset == G_DEF_SETTINGS)
                defaultSettingsFileName = slotAscii(slot);
            else if (key.offset == G_MACHINE_SETTINGS)
                machineSettingsFileName = slotAscii(slot);
            else
                customElemPanel = slotPointer<void>(slot);
            break;
        case slotKind::callback:
            // Without a struct to fill, the key is still accepted and its value is dropped.
            if (!callbacks) break;
            if (key.offset == CB_RESULT) {
                // The flag is set even for a null pointer, so the caller can tell a null callback
                // from a key that was not given.
                callbacks->haveCallback = true;
                callbacks->callback = slotPointer<void>(slot);
            } else {
                callbacks->haveCallback2 = true;
                callbacks->callback2 = slotPointer<void>(slot);
            }
            break;
    }
}

}  // namespace

void engineInitData::resetDefaults() {
    // Members not set in this function, such as the texts, showUI2 and the two element lists, keep
    // what they held. 255 is 0x7F plus 0x80: the frame and message-box bits are on and 0x100 is
    // off, which agrees with virtualKeyboard 0.
    showUI = 255;
    virtualKeyboard = 0;
    debugLog = noPlugins = noElements = customWxThread = 0;
    disableUndo = 0;
    // For X, -50000 + 100000 / 2 = 0, so the default extent lies evenly about zero.
    waX = waY = waZ = -50000;
    waWidth = waHeight = waDepth = 100000;
    gridWidth = gridHeight = 5000;
    customParent = nullptr;
    busyCallback = nullptr;
    busyCallbackData = nullptr;
    splashScreen = nullptr;
    hostWindow = nullptr;
    hostApp = nullptr;
    hostMenuBar = nullptr;
    isPlugin = 0;
}

const char *startKeyAt(size_t index, const char **valueKind) {
    // Past the end valueKind is left untouched; a caller can count up from 0 until it gets null.
    if (index >= sizeof kStartKeys / sizeof kStartKeys[0]) return nullptr;
    // Indexed by the slotKind value, so the order must match that enum. The empty text belongs to
    // global, whose description depends on the key and is filled in below.
    static const char *const kinds[] = {"int",     "byte switch", "int (above 0: on)", "int (not 0: on)",
                                        "ASCII text", "pointer",  "ASCII text, repeatable", "",
                                        "function pointer"};
    const startKey &key = kStartKeys[index];
    if (valueKind) {
        *valueKind = kinds[static_cast<int>(key.kind)];
        if (key.kind == slotKind::global) *valueKind = key.offset == G_ELEM_PANEL ? "pointer" : "ASCII text";
    }
    return key.name;
}

// The argument list is consumed here; afterwards the caller may only end it, not read on from it.
startKeyParse parseStartKeys(engineInitData &rec, va_list args, startKeyCallbacks *callbacks) {
    startKeyParse out;
    rec.resetDefaults();
    for (int pair = 0; pair < kMaxStartPairs; ++pair) {
        // Counted before the name is read, so the closing null is included: one pair and the null
        // give 2, and an unknown name in third place gives 3.
        ++out.count;
        const char *name = va_arg(args, const char *);
        // The test must precede the value read: the closing null has no value behind it, and
        // reading past the last argument is undefined.
        if (!name) break;
        const valueSlot slot = SKRV_VALUE_SLOT(args);
        const startKey *key = findStartKey(name);
        if (!key) {
            out.result = 16;
            out.unknownKey = ruvo_unicode_charToStringASCII(name);
            return out;
        }
        storeValue(rec, *key, slot, callbacks);
    }
    return out;
}
