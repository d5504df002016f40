/*
 * Reads and writes fixed-offset fields of a record held as raw bytes. Readers check their range
 * with the view's fits and writers with fitsIn; a failed check yields zero or empty text, or
 * leaves the record untouched, and is not reported. Big-endian integers go through the ruvo_util
 * helpers, text through the ruvo_unicode ones, and host-order fields are copied byte for byte.
 */
#include "standin_record.h"

#include <cstring>

#include "ruvo_unicode.h"
#include "ruvo_util.h"

uint16_t standinRecordView::be16(uint32_t offset) const {
    return fits(offset, 2) ? ruvo_util_get_be16(data_ + offset) : 0;
}

uint32_t standinRecordView::be32(uint32_t offset) const {
    return fits(offset, 4) ? ruvo_util_get_be32(data_ + offset) : 0;
}

// memcpy takes the bytes in the host's own order and works at an offset that is not aligned for
// the type.
uint32_t standinRecordView::host32(uint32_t offset) const {
    uint32_t v = 0;
    if (fits(offset, 4)) std::memcpy(&v, data_ + offset, 4);
    return v;
}

uint16_t standinRecordView::host16(uint32_t offset) const {
    uint16_t v = 0;
    if (fits(offset, 2)) std::memcpy(&v, data_ + offset, 2);
    return v;
}

double standinRecordView::hostF64(uint32_t offset) const {
    double v = 0.0;
    if (fits(offset, 8)) std::memcpy(&v, data_ + offset, 8);
    return v;
}

// A field filled to its last byte has no terminator, so the search stops at width: of four bytes,
// "AB", zero, "C" gives "AB", while "ABCD" gives all four.
std::string standinRecordView::text8(uint32_t offset, uint32_t width) const {
    if (!fits(offset, width)) return std::string();
    const char *p = reinterpret_cast<const char *>(data_ + offset);
    const void *zero = std::memchr(p, 0, width);
    return std::string(p, zero ? static_cast<const char *>(zero) - p : width);
}

wxString standinRecordView::text32(uint32_t offset, uint32_t chars) const {
    // The count is tested before it is multiplied: 0x40000001 characters times 4 would wrap to 4
    // bytes and pass the range check.
    if (chars > (UINT32_MAX / 4) || !fits(offset, chars * 4)) return wxString();
    return ruvo_unicode_charToStringUTF32BE(data_ + offset, int(chars));
}

wxString standinRecordView::text16(uint32_t offset, uint32_t units) const {
    if (units > (UINT32_MAX / 2) || !fits(offset, units * 2)) return wxString();
    return ruvo_unicode_charToStringUTF16BE(data_ + offset, int(units));
}

wxString standinRecordView::textUtf8(uint32_t offset, uint32_t width) const {
    if (!fits(offset, width)) return wxString();
    return ruvo_unicode_charToStringUTF8(reinterpret_cast<const char *>(data_ + offset), int(width));
}

namespace {
// The offset is compared first so that the subtraction cannot wrap. In 16 bytes, width 4 fits at
// offset 12, but at 13 only 3 bytes remain.
bool fitsIn(const std::vector<uint8_t> &record, uint32_t offset, uint32_t width) {
    return offset <= record.size() && width <= record.size() - offset;
}
}  // namespace

void standinPutBe16(std::vector<uint8_t> &record, uint32_t offset, uint16_t value) {
    if (fitsIn(record, offset, 2)) ruvo_util_put_be16(record.data() + offset, value);
}

void standinPutBe32(std::vector<uint8_t> &record, uint32_t offset, uint32_t value) {
    if (fitsIn(record, offset, 4)) ruvo_util_put_be32(record.data() + offset, value);
}

void standinPutU8(std::vector<uint8_t> &record, uint32_t offset, uint8_t value) {
    if (fitsIn(record, offset, 1)) record[offset] = value;
}

void standinPutText32(std::vector<uint8_t> &record, uint32_t offset, uint32_t chars, const wxString &text) {
    if (chars <= UINT32_MAX / 4 && fitsIn(record, offset, chars * 4))
        ruvo_unicode_stringToCharUTF32BE(text, record.data() + offset, int(chars));
}

void standinPutText16(std::vector<uint8_t> &record, uint32_t offset, uint32_t units, const wxString &text) {
    if (units <= UINT32_MAX / 2 && fitsIn(record, offset, units * 2))
        ruvo_unicode_stringToCharUTF16BE(text, record.data() + offset, int(units));
}

void standinPutTextUtf8(std::vector<uint8_t> &record, uint32_t offset, uint32_t width, const wxString &text) {
    if (!fitsIn(record, offset, width) || width == 0) return;
    // The platform writer always terminates; a field of width bytes may be
    // filled completely, so write through a buffer one byte longer.
    std::vector<char> buffer(size_t(width) + 1, 0);
    ruvo_unicode_stringToCharUTF8(text, buffer.data(), int(width) + 1);
    // The buffer starts as zeros and the full width is copied, so a shorter text also clears the
    // tail of a longer one. The extra last byte stays behind.
    std::memcpy(record.data() + offset, buffer.data(), width);
}
