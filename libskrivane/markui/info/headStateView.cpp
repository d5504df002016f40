// Reading a head's state reply and turning its fields into rows.
#include "markui/info/headStateView.h"

#include <cstring>

#include "model/resource_bundle.h"

namespace {

// Texts end at their first zero byte or at the field's end, whichever comes
// first, so a card that fills a field completely is not read past it.
wxString boundedText(const char *text, size_t size, bool utf8) {
    // The scan checks n against size before reading text[n], so a field with no terminator is
    // never read beyond its last byte.
    size_t n = 0;
    while (n < size && text[n]) ++n;
    // FromUTF8 gives an empty string when the bytes are not valid UTF-8, and headStateRows then
    // shows no row for that text; From8BitData turns each byte into one character and cannot fail
    // that way.
    return utf8 ? wxString::FromUTF8(text, n) : wxString::From8BitData(text, n);
}

}  // namespace

// Fills out from a raw reply whose numbers are big-endian. On false, out is left untouched; bytes
// beyond the record's size are ignored.
bool decodeHeadState(const uint8_t *data, int32_t size, headStateData *out) {
    if (!data || !out || size < RUVO_HEAD_STATE_SIZE) return false;
    // The whole record is copied first, which puts the text fields in place; the lines below then
    // overwrite each number with its host-order value. Copying later would undo them, and a new
    // multi-byte number needs its own conversion here.
    std::memcpy(out, data, RUVO_HEAD_STATE_SIZE);
    out->errorWord = ruvo_util_get_be32(data + RUVO_HEAD_STATE_OFS_ERROR);
    for (int a = 0; a < 3; ++a) {
        out->galvoTemp[a] = ruvo_util_get_be16(data + RUVO_HEAD_STATE_OFS_GALVO_TEMP + 2 * a);
        out->boardTemp[a] = ruvo_util_get_be16(data + RUVO_HEAD_STATE_OFS_BOARD_TEMP + 2 * a);
        out->serial[a] = int32_t(ruvo_util_get_be32(data + RUVO_HEAD_STATE_OFS_SERIAL + 4 * a));
        out->article[a] = int32_t(ruvo_util_get_be32(data + RUVO_HEAD_STATE_OFS_ARTICLE + 4 * a));
        out->axisValues[a] = ruvo_util_get_be32(data + RUVO_HEAD_STATE_OFS_AXIS_VALUES + 4 * a);
        out->operatingTime[a] = ruvo_util_get_be32(data + RUVO_HEAD_STATE_OFS_OPERATING_TIME + 4 * a);
    }
    out->aperture = ruvo_util_get_be32(data + RUVO_HEAD_STATE_OFS_APERTURE);
    out->wavelength = ruvo_util_get_be32(data + RUVO_HEAD_STATE_OFS_WAVELENGTH);
    return true;
}

// Chooses the description set from bits 16 to 23 of the word, with further bits checked for some
// formats; bits 24 to 31 play no part. For example, 0x010101 gives HEAD_LABELS_FORMAT1, while
// 0x010303 has the same format byte but the wrong identifying bits and ends as HEAD_LABELS_NONE.
int headStateLabelSetOf(uint32_t word) {
    const uint32_t format = (word >> 16) & 0xFF;
    if (format == 0x06) return HEAD_LABELS_FORMAT6;
    if (format == 0x02) return HEAD_LABELS_FORMAT2;
    // Formats 1 and 4 count only with their identifying bits 9, 8, 1, 0 =
    // 0, 1, 0, 1.
    if ((word & 0xFF0303) == 0x010101 || (word & 0xFF0303) == 0x040101) return HEAD_LABELS_FORMAT1;
    // Needs all twenty low bits set and bits 20 to 23 clear, so a single cleared status bit makes
    // the result HEAD_LABELS_NONE.
    if ((word & 0xFFFFFF) == 0x0FFFFF) return HEAD_LABELS_HEAD_OK;
    return HEAD_LABELS_NONE;
}

// Returns 16 texts, or an empty vector for a set without descriptions, so check the size before
// indexing. Entries run from bit 15 down to bit 0: entry i describes bit 15 - i.
std::vector<wxString> headStateDescriptions(int labelSet) {
    static const char *const format6[16] = {"Power state", "Temperature state", "In - field", "X - position ACK",
                                            "Y - position ACK", "", "", "", "Power state", "Temperature state",
                                            "In - field", "X - position ACK", "Y - position ACK", "", "", ""};
    static const char *const format2[16] = {"X servo ready", "X temperature state", "X tracking error", "",
                                            "Y servo ready", "Y temperature state", "Y tracking error", "",
                                            "Z servo ready", "Z temperature state", "Z tracking error", "",
                                            "X channel parity error", "Y channel parity error",
                                            "Z channel parity error", "CLK channel error"};
    // The "0" and "1" entries stand at indexes 6, 7, 14 and 15, which are bits 9, 8, 1 and 0, the
    // ones headStateLabelSetOf tests for this set. Moving an entry breaks that match.
    static const char *const format1[16] = {"Axis OK", "Temperature error", "Z tracking error", "X tracking error",
                                            "Y tracking error", "Auto calibration active", "0", "1", "Axis OK",
                                            "Temperature error", "Z tracking error", "X tracking error",
                                            "Y tracking error", "Auto calibration active", "0", "1"};
    std::vector<wxString> out;
    const char *const *set = labelSet == HEAD_LABELS_FORMAT6   ? format6
                             : labelSet == HEAD_LABELS_FORMAT2 ? format2
                             : labelSet == HEAD_LABELS_FORMAT1 ? format1
                                                               : nullptr;
    if (set) {
        for (int i = 0; i < 16; ++i) {
            const wxString text = wxString::FromAscii(set[i]);
            // The expected values of the identifying bits are not words.
            out.push_back(text.empty() || text == "0" || text == "1" ? text : translate(text));
        }
    } else if (labelSet == HEAD_LABELS_HEAD_OK) {
        out.assign(16, wxString());
        out[0] = translate("Head OK");
    }
    return out;
}

// The suffix starts with a blank so it can be appended straight to a label; an axis outside 0 to 2
// shows its number instead of failing.
wxString axisSuffix(int axis) {
    switch (axis) {
        case 0:
            return " X";
        case 1:
            return " Y";
        case 2:
            return " Z";
        default:
            return wxString::Format(" ??? %d", axis);
    }
}

// 253 becomes "25.3 C". The value is unsigned, so no negative temperature can appear.
wxString formatTemperature(uint16_t tenths) { return wxString::Format("%.1f C", tenths / 10.0); }

// Hours are not folded into days: 93784 seconds become "26:03:04".
wxString formatOperatingTime(uint32_t s) {
    return wxString::Format("%u:%02u:%02u", s / 3600u, (s % 3600u) / 60u, s % 60u);
}

// Two decimals are kept, so the last thousandths digit is rounded away: 14000 with "mm" gives
// "14.00 mm".
wxString formatThousandths(uint32_t value, const wxString &unit) {
    return wxString::Format("%.2f %s", value / 1000.0, unit);
}

// The bytes "A", CR, LF become "A[CR][LF]". A zero byte ends the text, so whatever follows it is
// not shown.
wxString visibleSerialText(const uint8_t *text, size_t size) {
    wxString shown = boundedText(reinterpret_cast<const char *>(text), size, false);
    shown.Replace("\r", "[CR]");
    shown.Replace("\n", "[LF]");
    return shown;
}

// Builds the rows in display order, errors first and marked by the true flag. Zero numbers and
// empty texts get no row, so a reply with nothing set yields an empty vector.
std::vector<headStateRow> headStateRows(const headStateData &s) {
    std::vector<headStateRow> rows;
    const wxString colon = ":";
    if (s.errorWord) {
        static const char *const boards[3] = {"Board X Voltage", "Board Y Voltage", "Board Z Voltage"};
        for (int bit = 0; bit < 6; ++bit) {
            if (!(s.errorWord & (1u << bit))) continue;
            // Bits 0 to 2 are the boards and bits 3 to 5 the galvo temperatures of X, Y and Z. An
            // error word of 0x11 has bits 0 and 4 set and gives "Board X Voltage" and "Temperature
            // Galvo Y".
            wxString text = bit < 3 ? translate(boards[bit]) : translate("Temperature Galvo") + axisSuffix(bit - 3);
            rows.push_back({text, wxString(), true});
        }
        // A word without a known bit still shows that the card reports errors.
        if (rows.empty()) rows.push_back({wxString(), wxString(), true});
    }
    // Takes a getter and a formatter so that one loop serves fields of different types. Each axis
    // is tested on its own: if only Y is nonzero, only the Y row appears.
    auto perAxis = [&](const char *label, auto value, auto format) {
        for (int a = 0; a < 3; ++a)
            if (value(a) != 0) rows.push_back({translate(label) + axisSuffix(a) + colon, format(value(a)), false});
    };
    perAxis("Temperature Galvo", [&](int a) { return s.galvoTemp[a]; }, formatTemperature);
    perAxis("Board Temperature", [&](int a) { return s.boardTemp[a]; }, formatTemperature);
    perAxis("Operating Hours", [&](int a) { return s.operatingTime[a]; }, formatOperatingTime);
    auto integer = [](int32_t v) { return wxString::Format("%d", v); };
    perAxis("Serial Number", [&](int a) { return s.serial[a]; }, integer);
    perAxis("Article Number", [&](int a) { return s.article[a]; }, integer);
    if (s.aperture) rows.push_back({translate("Aperture") + colon, formatThousandths(s.aperture, translate("mm")), false});
    if (s.wavelength)
        rows.push_back({translate("Wavelength") + colon, formatThousandths(s.wavelength, translate("nm")), false});
    const struct {
        const char *label;
        const char *text;
        bool utf8;
    } texts[] = {{"Head Type", s.headType, false}, {"Card Type", s.cardType, true}, {"Card Version", s.cardVersion, false}};
    for (const auto &t : texts) {
        // The size limit matters because the record's texts were copied as raw bytes and may lack
        // a terminating zero.
        wxString value = boundedText(t.text, RUVO_HEAD_STATE_TEXT_SIZE, t.utf8);
        if (!value.empty()) rows.push_back({translate(t.label) + colon, value, false});
    }
    return rows;
}
