/*
 * Maps the rows of a device choice to loaded plug-ins and back, and writes the chosen plug-in into
 * the fixed-size name fields of the project. The lookups run through one filtered walk, so a row
 * number means the same plug-in when the choice is filled, read back or matched with a stored
 * name. Storing and reopening go in that order: the device is opened from the field that was just
 * written.
 */
#include "settings/project/deviceChoice.h"

#include <wx/filename.h>

#include "marking/ExternalIOLib.h"
#include "marking/deviceProbe.h"
#include "model/projectData.h"

namespace {

// Usable plug-ins only; walked by index so that no list cursor is shared.
template <typename F>
void forEachUsable(ExternalIOLibs *list, F f) {
    if (!list) return;
    int shown = 0;
    for (size_t i = 0; i < list->size(); ++i) {
        ExternalIOLib *lib = list->at(i);
        // The shown number advances only for plug-ins that pass this test, so it can lag behind i:
        // with the second of three plug-ins hidden, the third has i = 2 but is shown as entry 1.
        if (!lib || lib->getCapabilities() < 0) continue;
        if (!f(lib, shown++)) return;
    }
}

int usableCount(ExternalIOLibs *list) {
    int n = 0;
    forEachUsable(list, [&](ExternalIOLib *, int) { return ++n, true; });
    return n;
}

}  // namespace

wxArrayString deviceChoiceEntries(ExternalIOLibs *list, const wxString &noneText) {
    wxArrayString entries;
    forEachUsable(list, [&](ExternalIOLib *lib, int) {
        entries.Add(lib->getName().empty() ? deviceLibBaseName(lib->getPath()) : lib->getName());
        return true;
    });
    entries.Add(noneText);
    return entries;
}

ExternalIOLib *deviceChoicePlugin(ExternalIOLibs *list, int entry) {
    ExternalIOLib *found = nullptr;
    if (entry < 0) return nullptr;
    forEachUsable(list, [&](ExternalIOLib *lib, int shown) {
        if (shown != entry) return true;
        found = lib;
        return false;
    });
    return found;
}

wxString deviceChoicePath(ExternalIOLibs *list, int entry) {
    ExternalIOLib *lib = deviceChoicePlugin(list, entry);
    return lib ? lib->getPath() : wxString();
}

// With three usable plug-ins the entries 0 to 2 are plug-ins and 3 is "None"; with a null list the
// count is 0, so entry 0 is "None".
bool deviceChoiceIsNone(ExternalIOLibs *list, int entry) { return entry >= 0 && entry == usableCount(list); }

int deviceChoiceEntryOf(ExternalIOLibs *list, const uint8_t *nameField) {
    const wxString name = readTextField(nameField, SKRV_NAME_FIELD_BYTES);
    int found = -1;
    if (name.empty()) return -1;
    forEachUsable(list, [&](ExternalIOLib *lib, int shown) {
        if (!lib->isLibName(name)) return true;
        found = shown;
        return false;
    });
    return found;
}

wxString storedDeviceName(const wxString &path) {
    const size_t limit = SKRV_NAME_FIELD_BYTES / 2;
    if (path.length() <= limit) return path;
    // A cut path would lose the file name the plug-in is bound by.
    const wxFileName file(path);
    const wxArrayString folders = file.GetDirs();
    const wxString shortName = folders.empty() ? file.GetFullName() : folders.Last() + "/" + file.GetFullName();
    // The folder is dropped when it makes the name too long. A bare file name that is itself over
    // the limit is returned uncut.
    return shortName.length() <= limit ? shortName : file.GetFullName();
}

void storeDeviceChoice(ExternalIOLibs *list, int entry, uint8_t *nameField) {
    if (entry < 0) return;
    // An entry beyond the list also gives an empty path, so it empties the field just as "None"
    // does.
    writeTextField(nameField, SKRV_NAME_FIELD_BYTES, storedDeviceName(deviceChoicePath(list, entry)));
}

ExternalIOLibs *deviceSlotList(deviceSlotKind kind) {
    switch (kind) {
        case DEVICE_SLOT_LASER:
            return laserControllerLibs;
        case DEVICE_SLOT_ZSHIFTER:
            return zShifterLibs;
        default:
            return processControllerLibs;
    }
}

bool storeDeviceAndReopen(projectData *data, deviceSlotKind kind, int slot, int entry) {
    if (!data || slot < 0) return false;
    projectSettings &s = data->settings;
    switch (kind) {
        case DEVICE_SLOT_LASER:
            // The slot indexes a fixed array in the settings, so it is checked before anything is
            // stored; a slot out of range changes nothing.
            if (slot >= SKRV_HEAD_COUNT) return false;
            storeDeviceChoice(deviceSlotList(kind), entry, s.laserControllerName[slot]);
            // The name comes from the field, not from the entry, so with a negative entry the
            // device already stored there is opened again.
            return openLaserController(data, s.laserControllerName[slot], slot);
        case DEVICE_SLOT_ZSHIFTER:
            if (slot >= SKRV_HEAD_COUNT) return false;
            storeDeviceChoice(deviceSlotList(kind), entry, s.zShifterName[slot]);
            return openZShifter(data, s.zShifterName[slot], slot);
        case DEVICE_SLOT_PROCESS:
            if (slot >= SKRV_PROCESS_CONTROLLER_COUNT) return false;
            storeDeviceChoice(deviceSlotList(kind), entry, s.processControllerName[slot]);
            return openProcessController(data, s.processControllerName[slot], slot);
    }
    return false;
}
