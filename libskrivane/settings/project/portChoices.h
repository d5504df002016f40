// The ports a signal of a scanner card can use and how a list entry maps to
// the stored port kind and back. A port kind is one bit naming one port of a
// card (0 = disabled); the lists offer only the kinds the head's card
// reports, in one fixed order, followed by "Disabled" where a signal can be
// switched off. Nothing here touches a window: the project settings dialog
// fills its choices from these lists and stores what they convert to.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <vector>

// The signals with a port and a bit choice.
enum portSignal {
    PORT_SIGNAL_PILOT = 0,
    PORT_SIGNAL_READY,
    PORT_SIGNAL_MARK_DIALOG,
    PORT_SIGNAL_MARKING_ACTIVE,
    PORT_SIGNAL_INTERLOCK,
    PORT_SIGNAL_CONFIRM,
    PORT_SIGNAL_IOSELECT,
    PORT_SIGNAL_COUNT
};

// Port kinds are the RUVO_PORT_* bits of the device interface. A laser port
// is offered when the card offers either of its two kinds; the masked kind
// is taken when the card offers it.

// The card information a head keeps (532 bytes, host order).
uint32_t cardOutputKinds(const uint8_t *cardInfo);
uint32_t cardInputKinds(const uint8_t *cardInfo);
uint32_t cardCapabilityFlags(const uint8_t *cardInfo);
// Capability flag of the card information: the card has no pilot-laser
// output (the bit the device header also names RUVO_SCANNER_CAP_NO_JOBSTART).
constexpr uint32_t CARD_CAP_NO_PILOT_OUTPUT = 0x80000;

// The kinds a signal's list shows for a card offering these kinds, in list
// order ("Disabled" not included). Output signals take the head's output
// kinds, the inputs the first head's input kinds.
std::vector<uint32_t> portListKinds(portSignal signal, uint32_t offeredKinds);
// Whether the list ends with "Disabled" (all but the IOSelect port).
bool portListHasDisabled(portSignal signal);
// The untranslated text of a port kind ("Digital 1 (8 Bit)" ...); empty for
// a value that is no port kind.
wxString portKindText(uint32_t kind);

// The kind at an entry of the list; 0 for a negative entry, "Disabled" and
// beyond.
uint32_t portKindAt(portSignal signal, uint32_t offeredKinds, int entry);
// The entry that shows a stored kind; -1 (no selection) for 0 and for a kind
// the list does not offer, so that a port the card lacks is never shown or
// stored as a neighbouring one. A laser port matches either of its kinds.
int portIndexOf(portSignal signal, uint32_t offeredKinds, uint32_t kind);

// The bit choice a port offers: count entries "Bit 0" ... , or one entry
// with the text singleText (untranslated) when count is 1 and the text is
// not empty.
struct bitChoiceEntries {
    int count;
    wxString singleText;
};
bitChoiceEntries bitChoiceFor(portSignal signal, uint32_t kind);
// The entry a refilled bit choice selects: the remembered one while it
// exists, else the first; none stays none, a single entry is always chosen.
int refilledBitEntry(int remembered, int count);

// False when the card drives this port kind with any of the mask's bits
// itself (its twelve own outputs).
bool isOutputFree(const uint8_t *cardInfo, uint32_t kind, uint32_t mask);

// Storing a port and bit choice into the settings: no port selection keeps
// what is stored (a port the card does not offer, a failed controller);
// "Disabled" stores 0 and -1; an entry stores its kind and the bit entry
// (-1 without one).
void storePortChoice(portSignal signal, uint32_t offeredKinds, int portEntry, int bitEntry, int32_t *port,
                     int32_t *bit);
