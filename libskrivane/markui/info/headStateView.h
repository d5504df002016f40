// What a scanner head's state reply says, in the words the scanner
// information window shows. Kept apart from the window so that the reading
// of the wire format can be checked without a display.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <vector>

#include "ruvo_device.h"

// A head's state reply with its numeric fields in host order.
struct headStateData {
    uint32_t reserved;
    uint32_t errorWord;
    uint16_t galvoTemp[3];  // tenths of a degree Celsius, X Y Z
    uint16_t boardTemp[3];
    int32_t serial[3];
    int32_t article[3];
    uint32_t axisValues[3];
    uint32_t aperture;    // micrometres
    uint32_t wavelength;  // thousandths of a nanometre
    uint32_t operatingTime[3];  // seconds
    char cardType[RUVO_HEAD_STATE_TEXT_SIZE];
    char headType[RUVO_HEAD_STATE_TEXT_SIZE];
    char cardVersion[RUVO_HEAD_STATE_TEXT_SIZE];
    uint32_t stateWord;  // host order on the wire already
};
static_assert(sizeof(headStateData) == RUVO_HEAD_STATE_SIZE, "the state reply is 464 bytes");

// Decodes the 464 data bytes of a reply; false (nothing written) when
// fewer than 464 bytes are given.
bool decodeHeadState(const uint8_t *data, int32_t size, headStateData *out);

// Which description set the state word selects (the values of m_labelSet).
enum headStateLabelSet {
    HEAD_LABELS_NONE = 0,
    HEAD_LABELS_FORMAT6 = 2,
    HEAD_LABELS_FORMAT2 = 3,
    HEAD_LABELS_FORMAT1 = 4,
    HEAD_LABELS_HEAD_OK = 5
};
int headStateLabelSetOf(uint32_t stateWord);
// The sixteen descriptions of a set, bit 15 first; texts translated except
// "0" and "1". Empty for HEAD_LABELS_NONE.
std::vector<wxString> headStateDescriptions(int labelSet);

// " X", " Y", " Z", else " ??? n".
wxString axisSuffix(int axis);

// One "label: value" row of the reply, in the order the window adds them.
struct headStateRow {
    wxString label;  // with its ":" (error rows: the error text, no colon)
    wxString value;  // empty for error rows
    bool error;
};
// The error rows and the value rows of a reply (no head-state rows); a
// field that is 0 or an empty text gives no row.
std::vector<headStateRow> headStateRows(const headStateData &state);

// Presentation of single fields.
wxString formatTemperature(uint16_t tenths);
wxString formatOperatingTime(uint32_t seconds);
wxString formatThousandths(uint32_t value, const wxString &unit);  // aperture, wavelength
// A serial text with CR and LF made visible as "[CR]" and "[LF]"; the text
// is read up to its first zero byte and at most size bytes.
wxString visibleSerialText(const uint8_t *text, size_t size);
