// Key parsers of the geometric primary elements (line, rectangle, triangle,
// polygon, Bezier, circle, spiral, dot) and of the serial-port element.
// Each builds or edits its plug-in's big-endian saved record; the records
// are the contract with the element plug-ins.
#include <cmath>
#include <cstring>
#include <new>

#include "model/projectData.h"
#include "ruvo_error.h"
#include "ruvo_util.h"
#include "shell/interface/keyValueElements.h"

namespace {

// Turns lists of keys and values into changes of an element's saved record, and gives the same
// fields back to a caller. A parser prepares a byte buffer, lets walkKeys pass it one key after
// another and takes each key's value from the shared reader, so an accepted key must consume its
// value before the next key is read. The finished buffer goes to sendRecord or, for point lists,
// to a create or set request. A getter fills such a buffer with readElementData and answers from
// the same offsets, so a changed offset or record size must be changed on both sides.
const auto is = keyIs;

// "LineMode" texts of line, rectangle, triangle, polygon and Bezier.
const auto &lineModes = lineModeTexts;
// The circle's and spiral's own numbering.
const char *const arcLineModes[] = {"continuous", "lines", "dashedarcs", "dashed", "dotted", "cust"};
// The dot has a shorter list in which "dotted" stands first, while arcLineModes has it fifth, so
// parser and getter of a kind must use the same array.
const char *const dotModes[] = {"dotted", "cust"};

// The bit values are not shared with the spiral: "flatfront" is 0x2 here but 0x4 there, because
// the spiral's "inToOut" takes 0x2. Each kind therefore needs its own table.
const flagName circleFlags[] = {{"ccw", 0x1}, {"flatfront", 0x2}, {"flatright", 0x4}, {"laysphere", 0x8}};
const flagName spiralFlags[] = {{"ccw", 0x1}, {"inToOut", 0x2}, {"flatfront", 0x4}, {"flatright", 0x8}};

// The line keys of the kinds that share the line record start: mode at 4,
// length at 8.
int lineKey(std::vector<uint8_t> &r, const char *key, keyListReader &keys) {
    if (keyIs(key, "LineMode")) {
        setTextChoice(r, 4, key, keys.next(), lineModes);
        return KEY_HANDLED;
    }
    // The value is taken from the reader only after the key has matched.
    if (keyIs(key, "LineLength")) {
        putRecord32(r, 8, slotInt(keys.next()));
        return KEY_HANDLED;
    }
    // Nothing has been consumed from keys at this point, so the caller can go on testing the same
    // key against its own names.
    return KEY_UNKNOWN;
}

// Line, rectangle and triangle: the n-th "X", "Y" or "Z" of one call
// writes point n; points beyond the kind's own are ignored up to the third
// occurrence, a fourth is an unknown key.
int parseTwoOrThreePoints(const char *kind, const char *library, uint32_t size, int points, parseMode mode,
                          unsigned *target, int uid, keyListReader &keys, bool countSlots) {
    std::vector<uint8_t> r(size, 0);
    int rc = startRecord(r, mode, uid, 1);
    if (rc != RUVO_OK) return rc;
    // The default "LineLength" is written on create only; on a modify it would replace the
    // element's own length before the keys are read.
    if (mode == parseMode::create) putRecord32(r, 8, 1000);
    // One counter per axis, so coordinates need not come in triples. "X", 1, "X", 2, "Y", 3 writes
    // 1 to point 0 and 2 to point 1 as X, then 3 to point 0 as Y.
    int seen[3] = {0, 0, 0};
    // Only the rectangle's modify hands target to walkKeys as its counter; the other kinds, and
    // any create, pass null.
    unsigned *counter = (countSlots && mode == parseMode::modify) ? target : nullptr;
    rc = walkKeys(kind, keys, true, counter, [&](const char *key) -> int {
        if (lineKey(r, key, keys) == KEY_HANDLED) return KEY_HANDLED;
        const int axis = keyIs(key, "X") ? 0 : keyIs(key, "Y") ? 1 : keyIs(key, "Z") ? 2 : -1;
        if (axis < 0 || seen[axis] >= 3) return KEY_UNKNOWN;
        const int point = seen[axis]++;
        // The value is read before the range check, because an ignored point must still consume
        // its slot. Otherwise the walk would take the number for the next key.
        const int32_t value = slotInt(keys.next());
        // Points are 12 bytes apart, starting at 12. The Z of a triangle's third point lands at 12
        // + 24 + 8 = 44 and ends exactly at the record size of 48.
        if (point < points) putRecord32(r, 12 + 12 * point + 4 * axis, value);
        return KEY_HANDLED;
    });
    // A walk that completed returns 1. Any other result is passed on and the edited buffer is
    // dropped, so none of the edits in r are sent.
    if (rc != 1) return rc;
    return sendRecord(mode, target, uid, r, library);
}

// Polygon (recordKind 2, header 24, count at 16) and Bezier (recordKind 1,
// header 28, count at 20, at most three of each coordinate key).
int parsePointList(const char *kind, const char *library, int recordKind, parseMode mode, unsigned *target, int uid,
                   keyListReader &keys) {
    const bool bezier = recordKind == 1;
    // The Bezier has one more word than the polygon: "Resolution" at 12, which moves "Open" from
    // 12 to 16 and the point count from 16 to 20. The points follow directly after the header.
    const uint32_t header = bezier ? 28 : 24, countAt = bezier ? 20 : 16;
    std::vector<uint8_t> r(header, 0);
    std::vector<double> points;  // x, y, z of each point
    entityBase *element = nullptr;
    if (mode == parseMode::modify) {
        // Fills both the header and the list of present points, which the keys then overwrite from
        // point 0 on. The element is kept for the set request at the end.
        element = readElementData(projectDataPtr, uid, r.data(), header, &points, recordKind);
        if (!element) return RUVO_ERROR_INVALID_INPUT;
    } else {
        putRecordHeader(r, 1, static_cast<uint16_t>(header));
        putRecord32(r, 8, 1000);
    }
    size_t seen[3] = {0, 0, 0};
    int rc = walkKeys(kind, keys, true, nullptr, [&](const char *key) -> int {
        if (lineKey(r, key, keys) == KEY_HANDLED) return KEY_HANDLED;
        if (keyIs(key, "Open")) {
            putRecord32(r, bezier ? 16 : 12, slotInt(keys.next()));
            return KEY_HANDLED;
        }
        if (bezier && keyIs(key, "Resolution")) {
            putRecord32(r, 12, slotInt(keys.next()));
            return KEY_HANDLED;
        }
        const int axis = keyIs(key, "X") ? 0 : keyIs(key, "Y") ? 1 : keyIs(key, "Z") ? 2 : -1;
        // The Bezier refuses a fourth value on an axis, while the polygon may grow until the
        // length check after the walk.
        if (axis < 0 || (bezier && seen[axis] >= 3)) return KEY_UNKNOWN;
        const size_t point = seen[axis]++;
        const double value = slotInt(keys.next());
        // A value for an existing point changes that one axis; the next index beyond the list
        // appends a new point with zeros on the other axes. With one point present, "X", 5, "X", 7
        // changes point 0 and then appends (7, 0, 0). Since seen[axis] never exceeds the number of
        // points, the appended point is the one the index names. Points are never removed, so a
        // modify cannot shorten the list.
        if (point < points.size() / 3) {
            points[3 * point + axis] = value;
        } else {
            points.push_back(0.0);
            points.push_back(0.0);
            points.push_back(0.0);
            points[points.size() - 3 + axis] = value;
        }
        return KEY_HANDLED;
    });
    if (rc != 1) return rc;

    const size_t count = points.size() / 3;
    // A polygon of 5459 points gives 24 + 65508 = 65532 bytes and still fits the length word; one
    // more point gives 65544 and is refused.
    const size_t total = header + 12 * count;
    // The length word is 16 bits wide: a longer record cannot be described.
    if (total > 0xFFFF) return RUVO_ERROR_INVALID_INPUT;
    uint8_t *block = new (std::nothrow) uint8_t[total];
    if (!block) return RUVO_ERROR_NO_MEMORY;
    std::memcpy(block, r.data(), header);
    // The length and count in the copied header are those from before the walk, so both are
    // rewritten from the final list.
    ruvo_util_put_be16(block + 2, static_cast<uint16_t>(total));
    ruvo_util_put_be32(block + countAt, static_cast<uint32_t>(count));
    // Coordinates are held as doubles but stored as 32-bit integers, cut towards zero: -2.7
    // becomes -2.
    for (size_t i = 0; i < points.size(); ++i)
        ruvo_util_put_be32(block + header + 4 * i, static_cast<uint32_t>(static_cast<int32_t>(std::trunc(points[i]))));
    if (mode == parseMode::create)
        rc = requestCreateElement(target, block, static_cast<uint32_t>(total), library);
    else
        rc = requestSetElementData(element, block, static_cast<uint32_t>(total));
    // Reached after either request, whatever it returned, so the block is released on both paths
    // and its pointer must not be used afterwards.
    delete[] block;
    return rc;
}

// Ties a key to the byte offset of a plain 32-bit number in the record. parseArc and getArc search
// the same tables, so a key added to one is both written and read back.
struct intKey {
    const char *key;
    uint32_t offset;
};
const intKey circleKeys[] = {{"LineLength", 12}, {"X", 16},          {"Y", 20},
                             {"Z", 24},          {"Radius", 28},     {"StartAngle", 32},
                             {"EndAngle", 36},   {"Resolution", 40}, {"DepthGrow", 44}};
// "RadiusInner" takes offset 28, where the circle has "Radius", so the fields from there on sit
// elsewhere than in circleKeys.
const intKey spiralKeys[] = {{"LineLength", 12},  {"X", 16},         {"Y", 20},          {"Z", 24},
                             {"RadiusInner", 28}, {"Radius", 32},    {"StartAngle", 36}, {"Slope", 40},
                             {"Resolution", 44},  {"DepthGrow", 48}, {"Smoothing", 52}};

// Circle and spiral share their first fields; the spiral has an inner
// radius and a slope where the circle has its end angle.
int parseArc(bool spiral, parseMode mode, unsigned *target, int uid, keyListReader &keys) {
    const char *kind = spiral ? "PriSpiral" : "PriCircle";
    std::vector<uint8_t> r(spiral ? 60 : 56, 0);
    int rc = startRecord(r, mode, uid, spiral ? 3 : 2);
    if (rc != RUVO_OK) return rc;
    // These offsets repeat those of the key tables and must move with them: 32 is "StartAngle" for
    // the circle but "Radius" for the spiral. No default is written for the circle's radius. The
    // keys are read afterwards, so a given value wins over its default.
    if (mode == parseMode::create) {
        putRecord32(r, 12, 1000);
        if (spiral) {
            putRecord32(r, 28, 5000);
            putRecord32(r, 32, 25000);
            putRecord32(r, 36, 360000);
            putRecord32(r, 40, 5000);
            putRecord32(r, 44, 100);
        } else {
            putRecord32(r, 32, 360000);
            putRecord32(r, 40, 100);
        }
    }
    rc = walkKeys(kind, keys, true, nullptr, [&](const char *key) -> int {
        if (keyIs(key, "LineMode")) {
            setTextChoice(r, 4, key, keys.next(), arcLineModes);
            return KEY_HANDLED;
        }
        // Both keys take the same path and differ only in set, which tells changeFlag whether the
        // named flag is to be set or cleared.
        const bool set = keyIs(key, "Flags");
        if (set || keyIs(key, "ResetFlags")) {
            if (spiral)
                changeFlag(r, 8, key, keys.next(), set, spiralFlags);
            else
                changeFlag(r, 8, key, keys.next(), set, circleFlags);
            return KEY_HANDLED;
        }
        // The comma expression in the loops stores the number first and then returns KEY_HANDLED.
        if (spiral) {
            for (const intKey &k : spiralKeys)
                if (keyIs(key, k.key)) return putRecord32(r, k.offset, slotInt(keys.next())), KEY_HANDLED;
        } else {
            for (const intKey &k : circleKeys)
                if (keyIs(key, k.key)) return putRecord32(r, k.offset, slotInt(keys.next())), KEY_HANDLED;
        }
        return KEY_UNKNOWN;
    });
    if (rc != 1) return rc;
    return sendRecord(mode, target, uid, r, spiral ? "pexo_pri_spiral.so" : "pexo_pri_circle.so");
}

}  // namespace

// Two points end at 12 + 2 * 12 = 36; the last four bytes of the 40 have no key here.
int parsePriLineKeys(parseMode mode, unsigned *target, int uid, keyListReader &keys) {
    return parseTwoOrThreePoints("PriLine", "pexo_pri_line.so", 40, 2, mode, target, uid, keys, false);
}

// Two points end at 36, and the 16 bytes after them have no key here. The final true is what makes
// a modify pass target on as the walk's counter.
int parsePriRectangleKeys(parseMode mode, unsigned *target, int uid, keyListReader &keys) {
    return parseTwoOrThreePoints("PriRectangle", "pexo_pri_rectangle.so", 52, 2, mode, target, uid, keys, true);
}

int parsePriTriangleKeys(parseMode mode, unsigned *target, int uid, keyListReader &keys) {
    return parseTwoOrThreePoints("PriTriangle", "pexo_pri_triangle.so", 48, 3, mode, target, uid, keys, false);
}

int parsePriPolygonKeys(parseMode mode, unsigned *target, int uid, keyListReader &keys) {
    return parsePointList("PriPolygon", "pexo_pri_polygon.so", 2, mode, target, uid, keys);
}

int parsePriBezierKeys(parseMode mode, unsigned *target, int uid, keyListReader &keys) {
    return parsePointList("PriBezier", "pexo_pri_bezier.so", 1, mode, target, uid, keys);
}

int parsePriCircleKeys(parseMode mode, unsigned *target, int uid, keyListReader &keys) {
    return parseArc(false, mode, target, uid, keys);
}

int parsePriSpiralKeys(parseMode mode, unsigned *target, int uid, keyListReader &keys) {
    return parseArc(true, mode, target, uid, keys);
}

// Does not use lineKey, because the dot has no "LineLength" and its coordinates start at 8 instead
// of 12. There is one point and no occurrence count, so a repeated "X" overwrites the earlier one.
int parsePriDotKeys(parseMode mode, unsigned *target, int uid, keyListReader &keys) {
    std::vector<uint8_t> r(24, 0);
    int rc = startRecord(r, mode, uid, 1);
    if (rc != RUVO_OK) return rc;
    rc = walkKeys("PriDot", keys, true, nullptr, [&](const char *key) -> int {
        if (keyIs(key, "LineMode")) {
            setTextChoice(r, 4, key, keys.next(), dotModes);
            return KEY_HANDLED;
        }
        const int axis = keyIs(key, "X") ? 0 : keyIs(key, "Y") ? 1 : keyIs(key, "Z") ? 2 : -1;
        if (axis < 0) return KEY_UNKNOWN;
        putRecord32(r, 8 + 4 * axis, slotInt(keys.next()));
        return KEY_HANDLED;
    });
    if (rc != 1) return rc;
    return sendRecord(mode, target, uid, r, "pexo_pri_dot.so");
}

// The serial-port element is only modified; its record keeps the port
// parameters, flags and time-out in host order as the plug-in wrote them.
// The four parts of the 110-byte "SerialParams" block and where the record
// holds each, unchanged.
namespace {
struct serialParamPart {
    uint32_t block, record, size;
};
// The parts adjoin on both sides, each lying 4 bytes further on in the record: the last covers 108
// to 110 of the block and 112 to 114 of the record, right before "Text".
const serialParamPart serialParamParts[] = {{0, 4, 96}, {96, 100, 8}, {104, 108, 4}, {108, 112, 2}};
}  // namespace

int parsePriSerPortKeys(parseMode mode, unsigned *target, int uid, keyListReader &keys) {
    // A create is turned away before any key is read, which is why sendRecord can be given a null
    // library below.
    if (mode != parseMode::modify) return RUVO_ERROR_INVALID_INPUT;
    std::vector<uint8_t> r(2140, 0);
    int rc = startRecord(r, mode, uid, 1);
    if (rc != RUVO_OK) return rc;
    auto copyText = [&](uint32_t offset, valueSlot value) {
        // Each text field holds 1000 bytes: "Text" runs from 114 to 1114, before "Flags" at 1116,
        // and "InputText" from 1136 to 2136 within the 2140 bytes.
        putRecordText8(r, offset, 1000, slotPointer<const char>(value));
    };
    // A tag key of this kind occupies one slot.
    rc = walkKeys("PriSerPort", keys, false, nullptr, [&](const char *key) -> int {
        if (keyIs(key, "SerialParams")) {
            const uint8_t *block = slotPointer<const uint8_t>(keys.next());
            // The caller must supply all 110 bytes, as the copy has no length to check; only a
            // null pointer is refused.
            if (!block) return RUVO_ERROR_INVALID_INPUT;
            for (const serialParamPart &p : serialParamParts) std::memcpy(&r[p.record], block + p.block, p.size);
            return KEY_HANDLED;
        }
        if (keyIs(key, "Text")) {
            copyText(114, keys.next());
            return KEY_HANDLED;
        }
        if (keyIs(key, "InputText")) {
            copyText(1136, keys.next());
            return KEY_HANDLED;
        }
        if (keyIs(key, "Flags") || keyIs(key, "Timeout")) {
            const int32_t value = slotInt(keys.next());
            // Copied with memcpy because these fields are in host order; putRecord32 would store
            // them big-endian. "Flags" replaces the whole word, with no flag names as for the
            // circle.
            std::memcpy(&r[keyIs(key, "Flags") ? 1116 : 1132], &value, 4);
            return KEY_HANDLED;
        }
        return KEY_UNKNOWN;
    });
    if (rc != 1) return rc;
    return sendRecord(mode, target, uid, r, nullptr);
}

// Each key of the serial-port modify reads back what it wrote: the
// parameter block into a caller block of 110 bytes, the texts into char
// buffers of 1000 bytes (at most 999 and the terminator), "Flags" and
// "Timeout" into an int.
int getPriSerPortValues(int uid, int *, keyListReader &keys) {
    std::vector<uint8_t> r(2140, 0);
    if (!readElementData(projectDataPtr, uid, r.data(), uint32_t(r.size()))) return RUVO_ERROR_INVALID_INPUT;
    auto giveText = [&](uint32_t offset) -> int {
        char *out = slotPointer<char>(keys.next());
        if (!out) return RUVO_ERROR_INVALID_INPUT;
        // The limit of 999 leaves room for the terminator in the caller's 1000 bytes, even if the
        // stored text fills its field without one.
        const size_t n = strnlen(reinterpret_cast<const char *>(&r[offset]), 999);
        std::memcpy(out, &r[offset], n);
        out[n] = 0;
        return KEY_HANDLED;
    };
    return walkKeys("PriSerPort", keys, false, nullptr, [&](const char *key) -> int {
        if (keyIs(key, "SerialParams")) {
            uint8_t *block = slotPointer<uint8_t>(keys.next());
            if (!block) return RUVO_ERROR_INVALID_INPUT;
            for (const serialParamPart &p : serialParamParts) std::memcpy(block + p.block, &r[p.record], p.size);
            return KEY_HANDLED;
        }
        if (keyIs(key, "Text")) return giveText(114);
        if (keyIs(key, "InputText")) return giveText(1136);
        if (keyIs(key, "Flags") || keyIs(key, "Timeout")) {
            int32_t value = 0;
            // The same raw copy as in the parser, so the number comes back in host order
            // unchanged.
            std::memcpy(&value, &r[keyIs(key, "Flags") ? 1116 : 1132], 4);
            return giveInt(keys, value);
        }
        return KEY_UNKNOWN;
    });
}

// Getters of the geometric kinds: every key a create accepts reads back what
// the element's plug-in holds now, in the form the key was given (a number
// into an int, a line mode as its text, the flag word as an int). The n-th
// "X", "Y" or "Z" of one call reads point n; a point the element does not
// have is an unknown key (16).
namespace {

int getTwoOrThreePoints(const char *kind, uint32_t size, int points, int uid, keyListReader &keys) {
    std::vector<uint8_t> r(size, 0);
    if (!readElementData(projectDataPtr, uid, r.data(), size)) return RUVO_ERROR_INVALID_INPUT;
    int seen[3] = {0, 0, 0};
    return walkKeys(kind, keys, true, nullptr, [&](const char *key) -> int {
        if (is(key, "LineMode")) return giveTextChoice(keys, key, getRecord32(r, 4), lineModes);
        if (is(key, "LineLength")) return giveInt(keys, getRecord32(r, 8));
        const int axis = is(key, "X") ? 0 : is(key, "Y") ? 1 : is(key, "Z") ? 2 : -1;
        // Stricter than the parser: a third "X" is skipped when a line is written but is an
        // unknown key here, as there is no point to read.
        if (axis < 0 || seen[axis] >= points) return KEY_UNKNOWN;
        const int point = seen[axis]++;
        return giveInt(keys, getRecord32(r, 12 + 12 * point + 4 * axis));
    });
}

int getPointList(const char *kind, int recordKind, int uid, keyListReader &keys) {
    const bool bezier = recordKind == 1;
    const uint32_t header = bezier ? 28 : 24;
    std::vector<uint8_t> r(header, 0);
    std::vector<double> points;
    if (!readElementData(projectDataPtr, uid, r.data(), header, &points, recordKind)) return RUVO_ERROR_INVALID_INPUT;
    size_t seen[3] = {0, 0, 0};
    return walkKeys(kind, keys, true, nullptr, [&](const char *key) -> int {
        if (is(key, "LineMode")) return giveTextChoice(keys, key, getRecord32(r, 4), lineModes);
        if (is(key, "LineLength")) return giveInt(keys, getRecord32(r, 8));
        if (is(key, "Open")) return giveInt(keys, getRecord32(r, bezier ? 16 : 12));
        if (bezier && is(key, "Resolution")) return giveInt(keys, getRecord32(r, 12));
        const int axis = is(key, "X") ? 0 : is(key, "Y") ? 1 : is(key, "Z") ? 2 : -1;
        // The limit is the element's present number of points, so with an empty list the first
        // coordinate key is already unknown.
        if (axis < 0 || seen[axis] >= points.size() / 3) return KEY_UNKNOWN;
        const size_t point = seen[axis]++;
        // The cast cuts towards zero, as the parser does when it stores a point.
        return giveInt(keys, static_cast<int32_t>(points[3 * point + axis]));
    });
}

int getArc(bool spiral, int uid, keyListReader &keys) {
    std::vector<uint8_t> r(spiral ? 60 : 56, 0);
    if (!readElementData(projectDataPtr, uid, r.data(), static_cast<uint32_t>(r.size())))
        return RUVO_ERROR_INVALID_INPUT;
    return walkKeys(spiral ? "PriSpiral" : "PriCircle", keys, true, nullptr, [&](const char *key) -> int {
        if (is(key, "LineMode")) return giveTextChoice(keys, key, getRecord32(r, 4), arcLineModes);
        // The whole word is given as one number: a circle with "ccw" and "flatright" set reads as
        // 1 + 4 = 5.
        if (is(key, "Flags")) return giveInt(keys, getRecord32(r, 8));
        const intKey *table = spiral ? spiralKeys : circleKeys;
        // Counted from the arrays themselves, since the table pointer no longer knows its length;
        // an added key is picked up without a change here.
        const size_t n = spiral ? sizeof spiralKeys / sizeof *spiralKeys : sizeof circleKeys / sizeof *circleKeys;
        for (size_t i = 0; i < n; ++i)
            if (is(key, table[i].key)) return giveInt(keys, getRecord32(r, table[i].offset));
        return KEY_UNKNOWN;
    });
}

}  // namespace

// The unnamed int pointer is not used by these getters. The size and point count must equal those
// given in parsePriLineKeys.
int getPriLineValues(int uid, int *, keyListReader &keys) { return getTwoOrThreePoints("PriLine", 40, 2, uid, keys); }

int getPriRectangleValues(int uid, int *, keyListReader &keys) {
    return getTwoOrThreePoints("PriRectangle", 52, 2, uid, keys);
}

int getPriTriangleValues(int uid, int *, keyListReader &keys) {
    return getTwoOrThreePoints("PriTriangle", 48, 3, uid, keys);
}

// The 2 selects the polygon layout and must match the record kind in parsePriPolygonKeys.
int getPriPolygonValues(int uid, int *, keyListReader &keys) { return getPointList("PriPolygon", 2, uid, keys); }

int getPriBezierValues(int uid, int *, keyListReader &keys) { return getPointList("PriBezier", 1, uid, keys); }

int getPriCircleValues(int uid, int *, keyListReader &keys) { return getArc(false, uid, keys); }

int getPriSpiralValues(int uid, int *, keyListReader &keys) { return getArc(true, uid, keys); }

int getPriDotValues(int uid, int *, keyListReader &keys) {
    std::vector<uint8_t> r(24, 0);
    if (!readElementData(projectDataPtr, uid, r.data(), 24)) return RUVO_ERROR_INVALID_INPUT;
    return walkKeys("PriDot", keys, true, nullptr, [&](const char *key) -> int {
        if (is(key, "LineMode")) return giveTextChoice(keys, key, getRecord32(r, 4), dotModes);
        const int axis = is(key, "X") ? 0 : is(key, "Y") ? 1 : is(key, "Z") ? 2 : -1;
        if (axis < 0) return KEY_UNKNOWN;
        // Asking for the same axis twice gives the same value again, as the dot has a single
        // point.
        return giveInt(keys, getRecord32(r, 8 + 4 * axis));
    });
}
