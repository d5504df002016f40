// The device plug-in choices of the project settings: every usable plug-in
// of a device list (capability word not negative) by its name, then "None".
// An entry i is the i-th usable plug-in; hidden plug-ins are skipped both
// when the choice is filled and when an entry is turned back into a plug-in,
// so both walks agree. Nothing here touches a window.
#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstdint>

class ExternalIOLib;
class ExternalIOLibs;
struct projectData;

// The entry texts: each usable plug-in's name (its file's base name when it
// gives none), then noneText. An absent list gives only noneText.
wxArrayString deviceChoiceEntries(ExternalIOLibs *list, const wxString &noneText);
// The plug-in shown at an entry; null for "None", no selection or beyond.
ExternalIOLib *deviceChoicePlugin(ExternalIOLibs *list, int entry);
// Its library path; empty for "None" and no selection.
wxString deviceChoicePath(ExternalIOLibs *list, int entry);
// Whether the entry is "None" (the entry after the last usable plug-in).
bool deviceChoiceIsNone(ExternalIOLibs *list, int entry);
// The entry of the first usable plug-in that the stored name (a 150-byte
// UTF-16BE name field) binds to; -1 when none does (empty name, plug-in not
// installed or not usable, no list).
int deviceChoiceEntryOf(ExternalIOLibs *list, const uint8_t *nameField);
// The name stored for a library path: the path when it fits the 75
// characters of a name field, else its folder and file name, so that the
// file name it is bound by is never cut.
wxString storedDeviceName(const wxString &path);
// Stores a choice into a name field. No selection keeps the stored name: a
// plug-in missing on this machine is shown without selection and must not
// be erased by storing; "None" stores an empty name.
void storeDeviceChoice(ExternalIOLibs *list, int entry, uint8_t *nameField);

// The slots whose choice is stored and opened at once.
enum deviceSlotKind { DEVICE_SLOT_LASER, DEVICE_SLOT_ZSHIFTER, DEVICE_SLOT_PROCESS };
// The device list of the kind (null before the device plug-ins were loaded).
ExternalIOLibs *deviceSlotList(deviceSlotKind kind);
// Stores an entry of the kind's choice into the slot's name field (as
// storeDeviceChoice) and opens the slot's device anew with its stored name:
// true when a plug-in of that name was found, opened and reported its kind.
bool storeDeviceAndReopen(projectData *data, deviceSlotKind kind, int slot, int entry);
