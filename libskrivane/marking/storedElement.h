// Stored elements for the scanner controller's own storage: the record the
// controller files an element under, and how an element's data is obtained.
#pragma once

#include <wx/string.h>

#include <cstdint>

class entityBase;

// The 8-bit name an element is stored under (at most 300 characters): its
// own, or for the second copy of a doubled element the parent's with "_e".
std::string storedElementName(const wxString &name, bool secondCopy);

// Completes a 364-byte stored-element record the plug-in filled: the name's
// CRC-32C at 0 and, where the plug-in left them zero, the x and y scale
// times 1,000,000 at 280 and 284 (all big-endian).
void completeStoredElementRecord(uint8_t *record, const std::string &name, double scaleX, double scaleY);

// Where a stored element's data comes from: the element plug-in's
// drvx_get_dyn_data (w and h: the origin offsets in micrometres; null for the
// data-input element's second fill). Tests replace the entry.
struct storedElementServices {
    int (*getDynData)(entityBase *element, uint8_t *record, int32_t *w, int32_t *h);
};
extern storedElementServices storedElementCalls;
