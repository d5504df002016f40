// The scaffold shared by the stand-in element plug-ins. Each plug-in is one
// element kind: it describes its record and behaviour in a standinKind and
// defines standinMakeKind(); the entry points (standin_entries_*.cpp) are
// the same for every kind and only dispatch to it.
//
// Records: every record starts with a u16 version and a u16 length word in
// network byte order. Lengths and coordinates are micrometres, angles
// millidegrees, unless a kind says otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "drvx/drvx_types.h"
#include "skrv_plugin_api.h"
#include "ruvo_util.h"
#include "standin_geometry.h"
#include "standin_record.h"

// What the marking engine routes a block to (bits 24-31 of the IO flag
// word of the device interface: binary IO 0-7).
constexpr uint32_t STANDIN_ROUTE_HEAD = 0x01000000;         // binary IO 0: the element's scanner head
constexpr uint32_t STANDIN_ROUTE_MOTION_OUT2 = 0x04000000;  // binary IO 2: motion controller OUT2
constexpr uint32_t STANDIN_ROUTE_MOTION_OUT3 = 0x08000000;  // binary IO 3: motion controller OUT3

// Structured-control block subtypes (type RUVO_BIN_TYPE_STRUCT) the stand-ins hand out.
constexpr uint8_t STANDIN_SUBTYPE_MOVE = 5;        // axis move, the layout the Z-shifter shares
constexpr uint8_t STANDIN_SUBTYPE_OUTPUTCTRL = 6;  // output state of a head (472 bytes)
constexpr uint8_t STANDIN_SUBTYPE_WAITTRIG = 8;    // wait for the external trigger

// Size of the input/output record of a head (outputs to set, inputs reported).
constexpr uint32_t STANDIN_IO_RECORD_SIZE = 472;

// Capability words reported to the host.
constexpr uint32_t STANDIN_CAP1_COMMAND = 0x1;      // elements carry no geometry of their own
constexpr uint32_t STANDIN_CAP2_MOTION = 0x4;       // motion or stream output: the run flushes the heads first
constexpr uint32_t STANDIN_CAP2_BIN_OUTPUT = 0x8;   // a block for the element's head
constexpr uint32_t STANDIN_CAP2_DATA_INPUT = 0x80;  // waits for an input state

// The element fields a kind may use while it builds geometry.
struct standinElementContext {
    const drvx_dot_shape *dotShape;  // the project's dot shape, or null
};

// The box the user drags while drawing a new element: from the press to
// where the pointer is now (mm). A box smaller than kClick on both axes is a
// click, for which a kind gives its element a default size at the press.
struct standinDragBox {
    static constexpr double kClick = 0.05;
    drvx_vector3d press{}, pointer{};
    double minX() const { return press.x < pointer.x ? press.x : pointer.x; }
    double maxX() const { return press.x < pointer.x ? pointer.x : press.x; }
    double minY() const { return press.y < pointer.y ? press.y : pointer.y; }
    double maxY() const { return press.y < pointer.y ? pointer.y : press.y; }
    double width() const { return maxX() - minX(); }
    double height() const { return maxY() - minY(); }
    bool isClick() const { return width() < kClick && height() < kClick; }
    // This box, or for a click a square of side centred on the press.
    standinDragBox orSquare(double side) const {
        if (!isClick()) return *this;
        standinDragBox square = *this;
        square.press.x -= side / 2, square.press.y -= side / 2;
        square.pointer = square.press;
        square.pointer.x += side, square.pointer.y += side;
        return square;
    }
};

// How a field of the record is shown on the element's page.
enum standinFieldKind : uint8_t {
    STANDIN_FIELD_MM,          // i32 micrometres, shown in mm
    STANDIN_FIELD_DEGREES,     // i32 millidegrees, shown in degrees
    STANDIN_FIELD_COUNT,       // i32 as it is
    STANDIN_FIELD_U16,         // u16 as it is
    STANDIN_FIELD_MILLIONTHS,  // i32 millionths of a mm, shown in mm
    STANDIN_FIELD_TEXT32,      // UTF-32BE text of width characters; mirror: the same as UTF-16BE (0: none)
    STANDIN_FIELD_UTF8,        // UTF-8 text of width bytes
    STANDIN_FIELD_HOST_I32,    // i32 in the host's byte order, as it is
    STANDIN_FIELD_CHOICE,      // one of the field's choices, held as the field's get and put say
};

// A value a choice field offers: its label on the page and its value.
struct standinChoice {
    std::string label;
    int64_t value;
};

// One parameter on the element's page.
struct standinField {
    const char *label;
    standinFieldKind kind;
    uint32_t offset;
    uint32_t width = 0;   // texts: characters or bytes of the field
    uint32_t mirror = 0;  // STANDIN_FIELD_TEXT32: offset of its UTF-16BE copy
    const char *unit = nullptr;  // shown behind the field; null: the kind's own
    // STANDIN_FIELD_UTF8: values offered in a list beside what is typed,
    // asked each time the page is shown (null: a plain field).
    std::vector<std::string> (*offers)() = nullptr;
    // STANDIN_FIELD_CHOICE: the values offered, and how the record holds
    // the one chosen (the kind's own layout). get may answer a value that
    // is not offered: the field then shows no choice.
    std::vector<standinChoice> choices{};
    int64_t (*get)(const standinRecordView &record) = nullptr;
    void (*put)(std::vector<uint8_t> &record, int64_t value) = nullptr;
};

// A block for the marking run.
struct standinBinRequest {
    ruvoBinHead *block = nullptr;  // allocated with ruvo_util_alloc_bin_data
    uint32_t routing = 0;          // STANDIN_ROUTE_*
    int32_t head = -2;             // -2: the engine derives the head from the scanhead
    int32_t scanhead = 0;
};

struct standinKind {
    const char *name = "";         // shown in the user interface
    const char *description = "";  // short help of the tool
    uint32_t commandId = 0;        // key of the tool's picture, name and hiding
    uint32_t capabilities1 = 0;    // STANDIN_CAP1_*
    uint32_t capabilities2 = 0;    // STANDIN_CAP2_*
    uint16_t version = 1;          // written into new records; the newest one read
    uint16_t minVersion = 1;       // the oldest one read (older layouts are read as the current one)
    uint32_t size = 4;             // record size; for variable records the fixed header's
    bool variableLength = false;   // the length word says how long the record is (at least size)
    // The length word may also arrive in the host's byte order (records the
    // engine builds itself for this kind).
    bool lengthEitherOrder = false;
    // Such engine-built records carry the flag word at this offset in the
    // host's byte order too; it is turned to network order as the record is
    // taken (0: none).
    uint32_t hostFlagsOfEngineRecords = 0;

    // Fills the fields after the version and length words with the
    // defaults of a new element (the record is size bytes, zeroed).
    void (*defaults)(std::vector<uint8_t> &record) = nullptr;
    // The kind's own checks of a record whose header was accepted: 1, or 16
    // for a malformed record, 27 for a value out of range.
    int (*validate)(const standinRecordView &record) = nullptr;
    // The geometry of a record (null for command elements): 1 or a code.
    int (*build)(const standinRecordView &record, const standinElementContext &context, standinGeometry &out) = nullptr;
    // The block of the element for the marking run: 1 with a block, 28 when
    // there is nothing to send, or an error code. Null: none.
    int (*binValue)(const standinRecordView &record, standinBinRequest &out) = nullptr;
    // The head and scanhead the element's output concerns (-2: derive the
    // head from the scanhead). Null: (-2, 0).
    void (*streamTarget)(const standinRecordView &record, int32_t *head, int32_t *scanhead) = nullptr;
    // Compares an input state (the 472-byte record of a head, big-endian)
    // with what the element waits for: 1 reached, 28 not yet. Null: none.
    int (*checkInput)(const standinRecordView &record, const uint8_t *state, uint32_t head) = nullptr;
    // Puts a text delivered by a data input into the record. Null: none.
    void (*charInput)(std::vector<uint8_t> &record, const wxString &text) = nullptr;
    // Draws the element with the mouse: an event (PLUGIN mouse bits, the
    // position in mm) changes the record; 1 to go on, 768 when the element
    // is finished, 9 to have it deleted. Null: drawBox draws the element,
    // or without it the element keeps its defaults and is finished at the
    // left button's release.
    int (*mouse)(std::vector<uint8_t> &record, uint32_t flags, double x, double y, double z) = nullptr;
    // Draws the element into the box dragged so far (kinds without their
    // own mouse handling): called at the press, at every drag step and at
    // the release, which finishes the element; the right button refuses it.
    void (*drawBox)(std::vector<uint8_t> &record, const standinDragBox &box) = nullptr;
    // The handles the record offers in the views. Null: none.
    void (*handles)(const standinRecordView &record, std::vector<elementHandle> &out) = nullptr;
    // Takes handle index, moved by the user, into the record.
    void (*takeHandle)(std::vector<uint8_t> &record, const elementHandle &handle, uint32_t index) = nullptr;
    // The parameters the element's page shows and edits, in this order.
    std::vector<standinField> fields;
};

// Describes the one kind of this plug-in; defined by each plug-in's own source.
standinKind standinMakeKind();
// The one kind of this plug-in, described once on first use.
const standinKind &standinThisKind();

// streamTarget helpers of the command kinds. The output concerns the
// scanner head numbered by the u8 at offset (head derived from it):
void standinStreamToScanhead(const standinRecordView &record, uint32_t offset, int32_t *head, int32_t *scanhead);
// The output concerns no head: every head finishes its data first.
void standinStreamToEveryHead(const standinRecordView &record, int32_t *head, int32_t *scanhead);

// Checks a record handed over by the host: version, length word and size,
// then the kind's own checks. 1, or a code; nothing is read outside length
// bytes. On success *recordLength holds the bytes that form the record.
int standinCheckRecord(const standinKind &kind, const uint8_t *data, uint32_t length, uint32_t *recordLength);

// A new record of the kind with its defaults.
std::vector<uint8_t> standinDefaultRecord(const standinKind &kind);
