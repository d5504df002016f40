// The process controllers' value tables.
#include "markui/info/processInfoTable.h"

#include <cmath>
#include <cstring>

#include "model/resource_bundle.h"
#include "ruvo_device.h"

namespace {

// The bound is tested before the byte is read, so a field without a zero byte ends at size.
// From8BitData turns each byte into one character, so the text is not decoded as UTF-8.
wxString fieldText(const uint8_t *field, size_t size) {
    size_t n = 0;
    while (n < size && field[n]) ++n;
    return wxString::From8BitData(reinterpret_cast<const char *>(field), n);
}

}  // namespace

processInfoValue processInfoValueOf(const uint8_t *table, int column) {
    processInfoValue v{PROCESS_VALUE_NONE, 0, wxString(), wxString()};
    if (!table || column < 0 || column >= RUVO_PROCESS_INFO_VALUES) return v;
    uint32_t descriptor;
    // Copied bytewise because the table is a plain byte pointer with no promised alignment; the
    // value is taken in host order. 0x0802 gives format 2 and icon 8.
    std::memcpy(&descriptor, table + RUVO_PROCESS_INFO_OFS_DESCRIPTORS + 4 * column, 4);
    v.format = int(descriptor & 0xFF);
    v.icon = int((descriptor >> 8) & 0xFF);
    v.name = fieldText(table + RUVO_PROCESS_INFO_OFS_NAMES + RUVO_PROCESS_INFO_NAME_SIZE * column,
                       RUVO_PROCESS_INFO_NAME_SIZE);
    v.unit = fieldText(table + RUVO_PROCESS_INFO_OFS_UNITS + RUVO_PROCESS_INFO_UNIT_SIZE * column,
                       RUVO_PROCESS_INFO_UNIT_SIZE);
    return v;
}

bool formatProcessValue(int format, double value, wxString *text) {
    switch (format) {
        case PROCESS_VALUE_INTEGER: {
            // Halves move away from zero: 2.5 becomes floor(3.0) = 3, -2.5 becomes ceil(-3.0) =
            // -3. The 9e18 limit keeps the cast below inside the range of long long; larger
            // values, infinities and NaN fail the comparison and are printed as doubles.
            const double rounded = value >= 0 ? std::floor(value + 0.5) : std::ceil(value - 0.5);
            // Through an integer, so that -0.4 shows 0, not "-0".
            *text = std::fabs(rounded) < 9e18 ? wxString::Format("%lld", (long long)rounded)
                                              : wxString::Format("%.0f", rounded);
            return true;
        }
        case PROCESS_VALUE_DECIMAL:
            *text = wxString::Format("%.2f", value);
            return true;
        case PROCESS_VALUE_STATE:
            *text = value > 0 ? translate("HIGH") : translate("LOW");
            return true;
        default:
            return false;
    }
}

// Only single-bit codes match, and the index is the bit's position: 8 is bit 3 and gives 3. A
// combination such as 3 gives -1.
int processIconIndex(int code) {
    switch (code) {
        case 1:
            return 0;
        case 2:
            return 1;
        case 4:
            return 2;
        case 8:
            return 3;
        case 16:
            return 4;
        default:
            return -1;
    }
}
