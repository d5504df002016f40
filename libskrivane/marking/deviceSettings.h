// What the marking engine reads of the project about its devices: the
// configured plug-in names, the kinds the configured plug-ins reported, the
// stored configuration blocks and the card information of the heads.
#pragma once

#include <wx/string.h>

#include <cstdint>

struct projectData;

namespace devset {

// The plug-in name configured for a device slot (kind RUVO_DEVICE_KIND_*,
// index 0-8, process controllers 0-9, motion 0-1); empty when none.
wxString pluginName(const projectData *project, uint32_t kind, int index);
// The device kind the configured plug-in of the slot reported (0 none).
uint32_t recordedKind(const projectData *project, uint32_t kind, int index);
// The stored configuration block of the slot; null (size 0) when none.
const void *storedBlock(const projectData *project, uint32_t kind, int index, uint32_t *size);
// The capability word (u32 at 12) and single bytes of a head's card
// information block.
uint32_t cardCapabilities(const projectData *project, int head);
uint32_t cardInputCapabilities(const projectData *project, int head);
uint8_t cardByte(const projectData *project, int head, int offset);

}  // namespace devset

// Seconds since the epoch.
int64_t nowSeconds();
// The calling thread is inside the IO callback of a device plug-in.
bool inIOCallback();
