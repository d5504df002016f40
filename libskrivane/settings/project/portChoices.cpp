/*
 * Turns the port bits a scanner card reports into an ordered list for each signal, and converts
 * list entries to stored port kinds and back. portListKinds alone sets the order; the conversions
 * rebuild its list, so they need the same signal and offered kinds that filled the visible one.
 * The kind found there decides through bitChoiceFor what the bit choice offers, and
 * storePortChoice finally writes both halves.
 */
#include "settings/project/portChoices.h"

#include <cstring>

#include "ruvo_device.h"

namespace {

uint32_t readWord(const uint8_t *info, size_t offset) {
    // Without card information every word reads as 0, so such a card offers no ports and has no
    // capability flags.
    if (!info) return 0;
    uint32_t v;
    // The information is a plain byte buffer, so the word is copied out instead of being read
    // through a cast pointer, which would need alignment.
    std::memcpy(&v, info + offset, 4);
    return v;
}

constexpr int OWN_OUTPUTS = 12;

struct portKindRow {
    uint32_t kind;
    const char *text;
    int bits;  // 8, 16, 32, or 1 for a single entry
};

// Every kind in the order the lists show them; laser ports by their plain kind.
const portKindRow kindTable[] = {
    {RUVO_PORT_LASER1, "Laserport 1 (8 Bit)", 8},
    {RUVO_PORT_LASER2, "Laserport 2 (8 Bit)", 8},
    {RUVO_PORT_DIGITAL8_1, "Digital 1 (8 Bit)", 8},
    {RUVO_PORT_DIGITAL8_2, "Digital 2 (8 Bit)", 8},
    {RUVO_PORT_DIGITAL16_1, "Digital 1 (16 Bit)", 16},
    {RUVO_PORT_DIGITAL16_2, "Digital 2 (16 Bit)", 16},
    {RUVO_PORT_DIGITAL32, "Digital (32 Bit)", 32},
    {RUVO_PORT_PILOT, "Pilot laser output", 1},
    {RUVO_PORT_LASER_B, "LaserB / Q7420dock / Q8510dock", 1},
    {RUVO_PORT_MO, "MO", 1},
    {RUVO_PORT_ANALOGUE10_1, "Analogue 1 (10 Bit)", 1},
    {RUVO_PORT_ANALOGUE10_2, "Analogue 2 (10 Bit)", 1},
    {RUVO_PORT_ANALOGUE12_1, "Analogue 1 (12 Bit)", 1},
    {RUVO_PORT_ANALOGUE12_2, "Analogue 2 (12 Bit)", 1},
    {RUVO_PORT_ANALOGUE16_1, "Analogue 1 (16 Bit)", 1},
    {RUVO_PORT_ANALOGUE16_2, "Analogue 2 (16 Bit)", 1},
};

const uint32_t laserKinds[] = {RUVO_PORT_LASER1, RUVO_PORT_LASER2};
const uint32_t digitalKinds[] = {RUVO_PORT_DIGITAL8_1, RUVO_PORT_DIGITAL8_2, RUVO_PORT_DIGITAL16_1, RUVO_PORT_DIGITAL16_2,
                                 RUVO_PORT_DIGITAL32};
const uint32_t pilotKinds[] = {RUVO_PORT_PILOT, RUVO_PORT_LASER_B, RUVO_PORT_MO};
const uint32_t analogueKinds[] = {RUVO_PORT_ANALOGUE10_1, RUVO_PORT_ANALOGUE10_2, RUVO_PORT_ANALOGUE12_1,
                                  RUVO_PORT_ANALOGUE12_2, RUVO_PORT_ANALOGUE16_1, RUVO_PORT_ANALOGUE16_2};

// Any value other than the first laser port is taken for the second, so pass only plain laser
// kinds.
uint32_t maskedOf(uint32_t laser) { return laser == RUVO_PORT_LASER1 ? RUVO_PORT_LASER1_MASKED : RUVO_PORT_LASER2_MASKED; }

bool isLaserKind(uint32_t kind, uint32_t laser) { return kind == laser || kind == maskedOf(laser); }

const portKindRow *rowOf(uint32_t kind) {
    for (const portKindRow &row : kindTable)
        if (row.kind == kind) return &row;
    // The masked kinds have no rows of their own and borrow those of the plain ones by position,
    // so the two laser rows must stay first in kindTable.
    if (kind == RUVO_PORT_LASER1_MASKED) return &kindTable[0];
    if (kind == RUVO_PORT_LASER2_MASKED) return &kindTable[1];
    return nullptr;
}

}  // namespace

uint32_t cardOutputKinds(const uint8_t *cardInfo) { return readWord(cardInfo, RUVO_SCANNER_INFO_OUTPUT_KINDS); }
uint32_t cardInputKinds(const uint8_t *cardInfo) { return readWord(cardInfo, RUVO_SCANNER_INFO_INPUT_CAPS); }
uint32_t cardCapabilityFlags(const uint8_t *cardInfo) { return readWord(cardInfo, RUVO_SCANNER_INFO_CAPS); }

std::vector<uint32_t> portListKinds(portSignal signal, uint32_t offered) {
    std::vector<uint32_t> kinds;
    // Interlock, confirm and IOSelect are not in this group and therefore list digital ports only.
    const bool output = signal == PORT_SIGNAL_PILOT || signal == PORT_SIGNAL_READY ||
                        signal == PORT_SIGNAL_MARK_DIALOG || signal == PORT_SIGNAL_MARKING_ACTIVE;
    if (output) {
        for (uint32_t laser : laserKinds) {
            const uint32_t masked = maskedOf(laser);
            if (offered & masked)
                kinds.push_back(masked);
            else if (offered & laser)
                kinds.push_back(laser);
        }
    }
    for (uint32_t kind : digitalKinds)
        if (offered & kind) kinds.push_back(kind);
    if (signal == PORT_SIGNAL_PILOT)
        for (uint32_t kind : pilotKinds)
            if (offered & kind) kinds.push_back(kind);
    if (signal == PORT_SIGNAL_MARKING_ACTIVE)
        for (uint32_t kind : analogueKinds)
            if (offered & kind) kinds.push_back(kind);
    return kinds;
}

bool portListHasDisabled(portSignal signal) { return signal != PORT_SIGNAL_IOSELECT; }

wxString portKindText(uint32_t kind) {
    const portKindRow *row = rowOf(kind);
    return row ? wxString(row->text) : wxString();
}

uint32_t portKindAt(portSignal signal, uint32_t offered, int entry) {
    if (entry < 0) return 0;
    const std::vector<uint32_t> kinds = portListKinds(signal, offered);
    // "Disabled" stands right after the last kind, at index kinds.size(), so it ends up as 0 here
    // without a test of its own.
    return size_t(entry) < kinds.size() ? kinds[size_t(entry)] : 0;
}

int portIndexOf(portSignal signal, uint32_t offered, uint32_t kind) {
    if (kind == 0) return -1;
    const std::vector<uint32_t> kinds = portListKinds(signal, offered);
    for (size_t i = 0; i < kinds.size(); ++i) {
        const uint32_t shown = kinds[i];
        if (shown == kind) return int(i);
        // The match is by laser port, but storing the entry again writes the listed kind: a plain
        // laser kind turns into the masked one on a card that offers the masked kind.
        for (uint32_t laser : laserKinds)
            if (isLaserKind(shown, laser) && isLaserKind(kind, laser)) return int(i);
    }
    return -1;
}

bitChoiceEntries bitChoiceFor(portSignal signal, uint32_t kind) {
    const portKindRow *row = rowOf(kind);
    if (!row) return {0, wxString()};
    if (row->bits > 1) return {row->bits, wxString()};
    // Inputs offer only digital ports; anything else is no input.
    if (signal == PORT_SIGNAL_INTERLOCK || signal == PORT_SIGNAL_CONFIRM) return {0, wxString()};
    // Analogue kinds share one fixed text, while the other single outputs show the text of their
    // table row.
    for (uint32_t analogue : analogueKinds)
        if (analogue == kind) return {1, wxString("Min / Max")};
    return {1, wxString(row->text)};
}

int refilledBitEntry(int remembered, int count) {
    if (count <= 0) return -1;
    // This comes before the test for a negative remembered entry, so a lone entry is chosen even
    // when nothing was selected before.
    if (count == 1) return 0;
    if (remembered < 0) return -1;
    // Bit 12 remembered from a 16-bit port becomes entry 0 on an 8-bit port, while bit 5 is kept.
    return remembered < count ? remembered : 0;
}

bool isOutputFree(const uint8_t *cardInfo, uint32_t kind, uint32_t mask) {
    if (!cardInfo) return true;
    for (int i = 0; i < OWN_OUTPUTS; ++i) {
        // The kind words and mask words are two parallel tables of 4-byte entries, paired by i.
        // The kind must be equal, so plain and masked laser kinds do not match each other here,
        // and a mask of 0 overlaps nothing.
        if (readWord(cardInfo, RUVO_SCANNER_INFO_PORTS + 4 * size_t(i)) == kind &&
            (readWord(cardInfo, RUVO_SCANNER_INFO_PORT_MASKS + 4 * size_t(i)) & mask))
            return false;
    }
    return true;
}

void storePortChoice(portSignal signal, uint32_t offered, int portEntry, int bitEntry, int32_t *port, int32_t *bit) {
    if (portEntry < 0) return;
    // Every entry past the ports gives 0, so an entry taken from a list filled with other offered
    // kinds can end up stored as "Disabled".
    const uint32_t kind = portKindAt(signal, offered, portEntry);
    if (kind == 0) {
        *port = 0;
        *bit = -1;
        return;
    }
    *port = int32_t(kind);
    *bit = bitEntry < 0 ? -1 : bitEntry;
}
