// The lowest layer of the drawing-exchange reader: group codes and their
// typed values, from ASCII or binary data held in memory or read from a
// file piece by piece, with a line counter for error messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// What a group code's value is; the table follows the published format, so
// binary files of every version keep step.
enum dxfValueType : uint8_t {
    DXF_VALUE_STRING,
    DXF_VALUE_DOUBLE,
    DXF_VALUE_INT16,
    DXF_VALUE_INT32,
    DXF_VALUE_INT64,
    DXF_VALUE_BOOL,    // one byte in binary files
    DXF_VALUE_BINARY,  // a chunk: hex text, or a length byte and bytes
};
dxfValueType dxfGroupValueType(int code);

// One group's value; text points into the stream and lives until the next read.
struct dxfValue {
    double d = 0;
    int64_t i = 0;
    const char *text = "";
};

// Longest string value kept; the rest of the line is dropped.
constexpr size_t DXF_MAX_STRING = 4096;
// Longest number text; a longer one is a read error.
constexpr size_t DXF_MAX_NUMBER_TEXT = 511;

// The window through which a file is read.
constexpr size_t DXF_STREAM_WINDOW = size_t(4) << 20;

class dxfInputStream {
  public:
    // Reads from data (not copied; must outlive the stream). Detects the
    // binary sentinel and the width of binary group codes.
    dxfInputStream(const uint8_t *data, size_t size);
    // Reads file (not closed; read from its current position) through a
    // window of windowBytes (it grows for a longer line), so that a large
    // drawing is never held whole beside the document made of it.
    explicit dxfInputStream(FILE *file, size_t windowBytes = DXF_STREAM_WINDOW);

    bool isBinary() const { return binary; }
    // ASCII: line ends consumed; binary: bytes consumed.
    int getLineNumber() const { return int(binary ? consumed + pos : lines); }
    // 16 when a number was not finite, else 0; set by the failing read.
    int nonFinite() const { return notFinite; }
    // A file stream asks goOn(bytes read so far, user) before it reads the
    // next piece; false ends the data there, as the end of the file would,
    // and stopped() then tells the two apart.
    void watchReading(bool (*goOn)(uint64_t bytesRead, void *user), void *user) {
        watch = goOn;
        watchUser = user;
    }
    bool stopped() const { return stoppedByWatch; }
    // Every byte of the data has been taken: a read that failed here ran
    // into the end of a file that was cut short.
    bool exhausted() const { return !file && pos >= size; }

    // Next group code; false at the end of the data or on a malformed code.
    bool readGroupCode(int *code);
    void pushBackGroupCode(int code) {
        pushedCode = code;
        hasPushed = true;
    }
    // The value of code by its type; false at the end or on malformed text.
    bool readValue(int code, dxfValue *out);
    bool readString(const char **out);

  private:
    // The next line's text (its end not included); false at the end of the data.
    bool asciiLine(const char **begin, size_t *length) {
        // Most lines lie whole in the window with their end: found in one
        // pass, without the checks the window's edge needs.
        if (pos < size) {
            const uint8_t *p = data + pos, *last = data + size;
            while (p < last && *p != '\n' && *p != '\r' && *p != 0) ++p;
            if (p < last) {
                const uint8_t *next = p + 1;
                if (*p == '\r') {
                    while (next < last && *next == '\r') ++next;
                    if (next < last && *next == '\n') ++next;
                }
                if (next < last || *p == '\n' || *p == 0) {
                    *begin = reinterpret_cast<const char *>(data + pos);
                    *length = size_t(p - (data + pos));
                    pos = size_t(next - data);
                    ++lines;
                    return true;
                }
            }
        }
        return asciiLineAtEdge(begin, length);
    }
    // asciiLine where the line or its end reaches the window's edge.
    bool asciiLineAtEdge(const char **begin, size_t *length);
    bool asciiInteger(int64_t *out);
    // The integer a line's text holds; false when it holds none.
    static bool integerText(const char *s, size_t n, int64_t *out);
    bool asciiDouble(double *out);
    bool need(size_t n) { return pos + n <= size || fillFor(n); }
    // Reads more of the file; the window keeps its bytes from *keep on,
    // which move to its start (*keep and pos follow). False at the end.
    bool refill(size_t *keep);
    bool fillFor(size_t n);
    void detectBinary();
    // Copies a string value (at most DXF_MAX_STRING bytes) into text.
    const char *keepText(const char *p, size_t n);

    const uint8_t *data;
    size_t size;
    size_t pos = 0;
    FILE *file = nullptr;
    std::vector<uint8_t> window;
    uint64_t consumed = 0;  // bytes of the file before the window
    int64_t lines = 0;
    bool binary = false;
    bool twoByteCodes = false;
    bool hasPushed = false;
    int pushedCode = 0;
    bool firstCode = false;  // the binary form's first code is read as 0
    int notFinite = 0;
    bool (*watch)(uint64_t, void *) = nullptr;
    void *watchUser = nullptr;
    bool stoppedByWatch = false;
    std::string buffer;  // a binary chunk's hexadecimal text
    char text[DXF_MAX_STRING + 1] = {};
};
