// The editor's one settings record and its file ".corrui": the values last
// confirmed in the correction dialogs and the main window's place. The file
// is the record's exact 1,624-byte image, little-endian, reserved bytes
// included, so files of earlier runs and other installations stay readable.
#pragma once

#include <wx/string.h>

#include <cstddef>
#include <cstdint>

#include "drvx/drvx_types.h"

namespace tarvisk {

struct corrUiSettings {
    uint32_t zDistance = 200000;  // micrometres
    uint32_t xAngle = 2000;       // thousandths of a degree
    uint32_t yAngle = 3000;
    uint8_t reserved12 = 0;
    uint8_t pincushionDistortion = 1;
    uint8_t focalCorrection = 1;
    uint8_t reserved15 = 0;
    int32_t reserved16 = 100000;
    int32_t rotation = 0;                   // thousandths of a degree
    uint32_t borderScaleFactor = 1024999;  // millionths
    int32_t windowX = 20;
    int32_t windowY = 10;
    int32_t windowWidth = 1000;
    int32_t windowHeight = 600;
    uint8_t measuredGridValid = 0;
    uint8_t reserved45[3] = {};
    drvx_point measuredGrid[49] = {};  // mm; z and flags carried along
    uint32_t maximumZRange = 0;        // micrometres
    uint8_t reserved1620[4] = {};
};

constexpr size_t CORR_UI_SETTINGS_SIZE = 1624;
static_assert(sizeof(drvx_point) == 32, "a grid point is 32 bytes in the file");
static_assert(sizeof(corrUiSettings) == CORR_UI_SETTINGS_SIZE, "the file is the record's image");
static_assert(offsetof(corrUiSettings, rotation) == 20, "offset");
static_assert(offsetof(corrUiSettings, windowX) == 28, "offset");
static_assert(offsetof(corrUiSettings, measuredGridValid) == 44, "offset");
static_assert(offsetof(corrUiSettings, measuredGrid) == 48, "offset");
static_assert(offsetof(corrUiSettings, maximumZRange) == 1616, "offset");
// The file is written by copying the record: a big-endian build would need
// every field swapped to keep existing files readable.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the .corrui image is little-endian");

// The record of this run; the dialogs read and write its fields.
corrUiSettings &uiSettings();

// The user configuration directory and ".corrui".
wxString corrUiSettingsPath();

// Takes over as many bytes of the file as it has, at most 1,624; a missing,
// unreadable or non-regular file leaves the record as it is. The number of
// bytes taken.
size_t readCorrUiSettings(corrUiSettings &record, const wxString &path);

// Replaces the file by the record's 1,624 bytes (temporary file and rename,
// owner only). 1, or 18 / 20 when it cannot be written; the old file then
// stays as it was.
int writeCorrUiSettings(const corrUiSettings &record, const wxString &path);

}  // namespace tarvisk
