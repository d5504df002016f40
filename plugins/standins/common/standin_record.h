// Reading and writing the big-endian saved-data records of the stand-in
// element plug-ins. A record is always handled together with its length:
// every read checks that the field lies inside it, so a short record can
// never make a plug-in read past what the host handed over.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <string>
#include <vector>

// A record as received: bytes and their count. Reads outside the record give
// 0 (or empty text); kinds check the record's size before they read, so such
// a read is a fault of the kind, never of the record.
class standinRecordView {
  public:
    standinRecordView(const uint8_t *data, uint32_t length) : data_(data), length_(data ? length : 0) {}
    explicit standinRecordView(const std::vector<uint8_t> &bytes)
        : data_(bytes.data()), length_(uint32_t(bytes.size())) {}

    uint32_t length() const { return length_; }
    const uint8_t *data() const { return data_; }
    // The width bytes at offset lie inside the record.
    bool fits(uint32_t offset, uint32_t width) const { return offset <= length_ && width <= length_ - offset; }

    uint8_t u8(uint32_t offset) const { return fits(offset, 1) ? data_[offset] : 0; }
    uint16_t be16(uint32_t offset) const;
    uint32_t be32(uint32_t offset) const;
    int32_t i32(uint32_t offset) const { return int32_t(be32(offset)); }
    // Fields that the record keeps in the host's byte order.
    uint32_t host32(uint32_t offset) const;
    uint16_t host16(uint32_t offset) const;
    double hostF64(uint32_t offset) const;
    // 8-bit text of a fixed field: up to the first zero or the field's end.
    std::string text8(uint32_t offset, uint32_t width) const;
    // A UTF-32BE field of chars units, up to the first zero unit.
    wxString text32(uint32_t offset, uint32_t chars) const;
    // A UTF-16BE field of units, up to the first zero unit.
    wxString text16(uint32_t offset, uint32_t units) const;
    // A UTF-8 field of width bytes, up to the first zero byte.
    wxString textUtf8(uint32_t offset, uint32_t width) const;

  private:
    const uint8_t *data_;
    uint32_t length_;
};

// Writers into a record being built; a field that does not fit is not written.
void standinPutBe16(std::vector<uint8_t> &record, uint32_t offset, uint16_t value);
void standinPutBe32(std::vector<uint8_t> &record, uint32_t offset, uint32_t value);
void standinPutU8(std::vector<uint8_t> &record, uint32_t offset, uint8_t value);
// Text into a UTF-32BE field of chars units, zero-padded.
void standinPutText32(std::vector<uint8_t> &record, uint32_t offset, uint32_t chars, const wxString &text);
// Text into a UTF-16BE field of units, zero-padded.
void standinPutText16(std::vector<uint8_t> &record, uint32_t offset, uint32_t units, const wxString &text);
// Text into a UTF-8 field of width bytes, zero-padded, whole sequences only.
void standinPutTextUtf8(std::vector<uint8_t> &record, uint32_t offset, uint32_t width, const wxString &text);

// Record integers as millimetres and degrees: lengths are micrometres,
// angles millidegrees.
inline double standinMm(int32_t micrometres) { return micrometres / 1000.0; }
inline double standinDeg(int32_t millidegrees) { return millidegrees / 1000.0; }
