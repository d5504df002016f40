// Reading a process controller's value table (processInfoTable,
// ruvo_device.h) and formatting the values it describes. No windows.
#pragma once

#include <wx/string.h>

#include <cstdint>

// Value formats of a descriptor's low byte.
enum processValueFormat { PROCESS_VALUE_NONE = 0, PROCESS_VALUE_INTEGER = 1, PROCESS_VALUE_DECIMAL = 2, PROCESS_VALUE_STATE = 4 };

struct processInfoValue {
    int format;  // low byte of the descriptor
    int icon;    // bits 8-15: 1, 2, 4, 8, 16 select a built-in icon
    wxString name;
    wxString unit;
};

// Value column (0-4) of a 1868-byte table. The name is read to at most 40
// bytes, the unit to at most 20, each ending early at a zero byte, so a
// field without terminator is never read past.
processInfoValue processInfoValueOf(const uint8_t *table, int column);

// The text a cell shows for value: format 1 rounded half away from zero,
// 2 with two decimals, 4 the translated "HIGH" above 0 and "LOW" else.
// False for any other format (the cell keeps what it shows).
bool formatProcessValue(int format, double value, wxString *text);

// Index 0-4 of the built-in icon an icon code selects, -1 for none.
int processIconIndex(int iconCode);
