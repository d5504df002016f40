// Key parsers of the elements that control the machine during a marking
// run instead of drawing: delay, external trigger, laser outputs and
// inputs, axis motion and the focus shifter. Each builds or edits its
// plug-in's big-endian saved record.
#include <cstring>

#include "model/projectData.h"
#include "ruvo_error.h"
#include "ruvo_util.h"
#include "shell/interface/keyValueElements.h"

namespace {

// A key that writes its value into a field of the record: width 1, 2 or 4
// bytes, big-endian.
struct fieldKey {
    const char *key;
    uint32_t offset;
    uint32_t width;
};

// Writes the next value into the field that the key names. It returns false without touching the
// list when the table doesn't have the key, so callers can try one table after the other and the
// value slot is still there for the next.
template <size_t N>
bool putFieldKey(std::vector<uint8_t> &r, const char *key, keyListReader &keys, const fieldKey (&table)[N]) {
    for (const fieldKey &f : table) {
        if (!keyIs(key, f.key)) continue;
        const valueSlot value = keys.next();
        if (f.width == 1)
            putRecord8(r, f.offset, slotByte(value));
        else if (f.width == 2)
            putRecord16(r, f.offset, slotU16(value));
        else
            putRecord32(r, f.offset, slotInt(value));
        return true;
    }
    return false;
}

// The flag word at offset changed by "Flags" and "ResetFlags".
template <size_t N>
bool flagKey(std::vector<uint8_t> &r, uint32_t offset, const char *key, keyListReader &keys,
             const flagName (&names)[N]) {
    // The two keys differ only in direction: "Flags" sets the named flag, "ResetFlags" clears it.
    // Any other key returns false with its slot unread.
    const bool set = keyIs(key, "Flags");
    if (!set && !keyIs(key, "ResetFlags")) return false;
    changeFlag(r, offset, key, keys.next(), set, names);
    return true;
}

// The kinds whose keys only write fields and flags.
template <size_t F, size_t B>
int parseFieldRecord(const char *kind, const char *library, uint32_t size, uint16_t version, parseMode mode,
                     unsigned *target, int uid, keyListReader &keys, const fieldKey (&fields)[F], uint32_t flagsAt,
                     const flagName (&flags)[B]) {
    // The size is that of the plug-in's whole saved record, and the getter of the same kind has to
    // use the same number.
    std::vector<uint8_t> r(size, 0);
    int rc = startRecord(r, mode, uid, version);
    if (rc != RUVO_OK) return rc;
    rc = walkKeys(kind, keys, true, nullptr, [&](const char *key) -> int {
        if (putFieldKey(r, key, keys, fields)) return KEY_HANDLED;
        // A flagsAt of 0 marks a kind without a flag word; "Flags" is then an unknown key like any
        // other.
        if (flagsAt && flagKey(r, flagsAt, key, keys, flags)) return KEY_HANDLED;
        return KEY_UNKNOWN;
    });
    // The record is sent only after the whole list was accepted, so a bad key leaves an existing
    // element as it was and creates no new one.
    if (rc != 1) return rc;
    return sendRecord(mode, target, uid, r, library);
}

// Fills the flag table parameter for kinds without flags, because an array can't have zero
// entries. It is never searched, as those kinds pass 0 for flagsAt.
const flagName noFlags[] = {{"", 0}};

const fieldKey delayKeys[] = {{"Delay", 4, 4}, {"HeadNum", 12, 1}};

// Each axis has its Rel, Enable, Stop and Home bits three places apart: X uses bits 0, 3, 6 and 9,
// and U continues the pattern at 12, 15, 18 and 21.
const flagName motionFlags[] = {{"XRel", 0x1},     {"YRel", 0x2},       {"ZRel", 0x4},      {"XEnable", 0x8},
                                {"YEnable", 0x10}, {"ZEnable", 0x20},   {"XStop", 0x40},    {"YStop", 0x80},
                                {"ZStop", 0x100},  {"XHome", 0x200},    {"YHome", 0x400},   {"ZHome", 0x800},
                                {"URel", 0x1000},  {"UEnable", 0x8000}, {"UStop", 0x40000}, {"UHome", 0x200000}};
// The fields for U lie behind "Delay", not next to those of the other axes. The words at 4 and 8
// are absent here because the flag and controller keys write them.
const fieldKey motionKeys[] = {{"MoveX", 12, 4},  {"MoveY", 16, 4},  {"MoveZ", 20, 4},
                               {"SpeedX", 24, 4}, {"SpeedY", 28, 4}, {"SpeedZ", 32, 4},
                               {"Delay", 36, 4},  {"MoveU", 40, 4},  {"SpeedU", 44, 4}};

// The focus shifter's single axis goes by the X names and uses the same bits as X in motionFlags,
// but its record has no controller word, so its fields start at 8.
const flagName zshifterFlags[] = {{"XRel", 0x1}, {"XEnable", 0x8}, {"XHome", 0x200}};
const fieldKey zshifterKeys[] = {{"MoveX", 8, 4}, {"SpeedX", 12, 4}, {"Delay", 16, 4}, {"HeadNum", 20, 1}};

// Laser output: every output key writes its field and then enables its
// output in the enable word at 4 (and, for the two 8-bit ports, chooses
// between the port as a byte and the port as masked bits).
constexpr uint32_t LASER_OUT_ENABLE = 4, LASER_OUT_FLAGS = 44;

// Like fieldKey, with the effect the key has on the enable word. The set bits are applied first
// and the clear bits after, so a bit in both would end up cleared.
struct outputKey {
    const char *key;
    uint32_t offset;
    uint32_t width;
    uint32_t set;    // enable bits set
    uint32_t clear;  // enable bits cleared
};

constexpr uint32_t bit(int n) { return 1u << n; }

// "LP8_1" and "LP8_1_Bits" write the same byte at 8 and differ only in the mode bit they leave on,
// so the later of the two in a list decides. A digital port's mask key enables the same output as
// its value key, so a mask alone switches the port on. "PulseDuration" and "CardNum" leave the
// enable word alone.
const outputKey laserOutputKeys[] = {
    {"LP8_1", 8, 1, bit(0), bit(23)},
    {"LP8_1_Bits", 8, 1, bit(23), bit(0)},
    {"LP8_2", 9, 1, bit(1), bit(24)},
    {"LP8_2_Bits", 9, 1, bit(24), bit(1)},
    {"LP8_1_Mask", 269, 1, bit(23), bit(0)},
    {"LP8_2_Mask", 270, 1, bit(24), bit(1)},
    {"Ana8_1", 10, 1, bit(2), 0},
    {"Ana8_2", 11, 1, bit(3), 0},
    {"Ana10_1", 12, 2, bit(4), 0},
    {"Ana10_2", 14, 2, bit(5), 0},
    {"Ana10_3", 16, 2, bit(6), 0},
    {"Ana10_4", 18, 2, bit(7), 0},
    {"Ana10_5", 20, 2, bit(8), 0},
    {"Ana10_6", 22, 2, bit(9), 0},
    {"Ana12_1", 24, 2, bit(10), 0},
    {"Ana12_2", 26, 2, bit(11), 0},
    {"Ana12_3", 28, 2, bit(12), 0},
    {"Digi8_1", 30, 1, bit(13), 0},
    {"Digi8_2", 31, 1, bit(14), 0},
    {"Digi8_1_Mask", 32, 1, bit(13), 0},
    {"Digi8_2_Mask", 33, 1, bit(14), 0},
    {"Digi16_1", 34, 2, bit(15), 0},
    {"Digi16_2", 36, 2, bit(16), 0},
    {"Digi16_1_Mask", 38, 2, bit(15), 0},
    {"Digi16_2_Mask", 40, 2, bit(16), 0},
    {"Digi32_1", 52, 4, bit(17), 0},
    {"Digi32_1_Mask", 56, 4, bit(17), 0},
    {"PulseDuration", 48, 4, 0, 0},
    {"CardNum", 60, 1, 0, 0},
};
const flagName laserOutputFlags[] = {{"pulse", 0x1}};

// "EnableFlags" and "Flags" are plain number fields in this record: the host passes the whole
// word, not a flag name, and "ResetFlags" isn't known. No key switches on an input by itself,
// unlike with the outputs.
const fieldKey laserInputKeys[] = {
    {"EnableFlags", 4, 4},    {"Digi8_1", 30, 1},  {"Digi8_2", 31, 1},  {"Digi8_1_Mask", 32, 1},
    {"Digi8_2_Mask", 33, 1},  {"Digi16_1", 34, 2}, {"Digi16_2", 36, 2}, {"Digi16_1_Mask", 38, 2},
    {"Digi16_2_Mask", 40, 2}, {"Flags", 44, 4},    {"Digi32_1", 52, 4}, {"Digi32_1_Mask", 56, 4},
    {"CardNum", 60, 1},
};

// A text field of fixed width in bytes; reading it back needs a buffer of that width.
struct textKey {
    const char *key;
    uint32_t offset;
    uint32_t width;
};

// The same contract as putFieldKey: false means that the key isn't in the table and its slot is
// still unread.
template <size_t N>
bool putTextKey(std::vector<uint8_t> &r, const char *key, keyListReader &keys, const textKey (&table)[N]) {
    for (const textKey &t : table) {
        if (!keyIs(key, t.key)) continue;
        putRecordText8(r, t.offset, t.width, slotPointer<const char>(keys.next()));
        return true;
    }
    return false;
}

// The first text covers 68 to 267 and the second 271 to 470; the two laser port masks at 269 and
// 270 lie between them, so neither width can grow.
const textKey laserOutputTexts[] = {{"Serial1", 68, 200}, {"Serial2", 271, 200}};
// The fields cover 61 to 260, 262 to 501 and 742 to 941, all within the 956 bytes of the record.
const textKey laserInputTexts[] = {{"Serial1", 61, 200}, {"Text", 262, 240}, {"Serial2", 742, 200}};

}  // namespace

int parsePriDelayKeys(parseMode mode, unsigned *target, int uid, keyListReader &keys) {
    return parseFieldRecord("PriDelay", "pexo_pri_delay.so", 16, 2, mode, target, uid, keys, delayKeys, 0, noFlags);
}

int parsePriExtTrigKeys(parseMode mode, unsigned *target, int uid, keyListReader &keys) {
    std::vector<uint8_t> r(12, 0);
    int rc = startRecord(r, mode, uid, 1);
    if (rc != RUVO_OK) return rc;
    rc = walkKeys("PriExtTrig", keys, true, nullptr, [&](const char *key) -> int {
        if (keyIs(key, "CardNum")) return putRecord8(r, 4, slotByte(keys.next())), KEY_HANDLED;
        if (keyIs(key, "Distance")) {
            // The plug-in keeps the distance in the host's byte order.
            const int32_t distance = slotInt(keys.next());
            std::memcpy(&r[8], &distance, 4);
            // Bit 0 of the byte at 5 follows the distance: any value other than 0 sets it, and a
            // distance of 0 clears it again. The other bits of the byte are kept.
            r[5] = distance ? uint8_t(r[5] | 0x1) : uint8_t(r[5] & ~0x1);
            return KEY_HANDLED;
        }
        return KEY_UNKNOWN;
    });
    if (rc != 1) return rc;
    return sendRecord(mode, target, uid, r, "pexo_pri_exttrigger.so");
}

int parsePriLaserOutKeys(parseMode mode, unsigned *target, int uid, keyListReader &keys) {
    std::vector<uint8_t> r(484, 0);
    int rc = startRecord(r, mode, uid, 7);
    if (rc != RUVO_OK) return rc;
    rc = walkKeys("PriLaserOut", keys, true, nullptr, [&](const char *key) -> int {
        for (const outputKey &o : laserOutputKeys) {
            if (!keyIs(key, o.key)) continue;
            const valueSlot value = keys.next();
            if (o.width == 1)
                putRecord8(r, o.offset, slotByte(value));
            else if (o.width == 2)
                putRecord16(r, o.offset, slotU16(value));
            else
                putRecord32(r, o.offset, slotInt(value));
            // The word is read back from the record each time, so the outputs enabled by earlier
            // keys, or already in a modified element, stay enabled. "LP8_1" followed by
            // "LP8_1_Bits" on an empty word gives 0x1 first and then 0x800000, since the second
            // key sets bit 23 and clears bit 0.
            const uint32_t enable = static_cast<uint32_t>(getRecord32(r, LASER_OUT_ENABLE));
            putRecord32(r, LASER_OUT_ENABLE, static_cast<int32_t>((enable | o.set) & ~o.clear));
            return KEY_HANDLED;
        }
        // Reached only when no output key matched; flags and texts leave the enable word as it is.
        if (flagKey(r, LASER_OUT_FLAGS, key, keys, laserOutputFlags)) return KEY_HANDLED;
        if (putTextKey(r, key, keys, laserOutputTexts)) return KEY_HANDLED;
        return KEY_UNKNOWN;
    });
    if (rc != 1) return rc;
    return sendRecord(mode, target, uid, r, "pexo_pri_laseroutput.so");
}

// Laser inputs are only created: the record is built from zero.
int parsePriLaserInKeys(parseMode mode, unsigned *target, int uid, keyListReader &keys) {
    // Refused before any record is built, so a modify can't overwrite an element with a mostly
    // empty one.
    if (mode != parseMode::create) return RUVO_ERROR_INVALID_INPUT;
    std::vector<uint8_t> r(956, 0);
    int rc = startRecord(r, mode, uid, 4);
    if (rc != RUVO_OK) return rc;
    rc = walkKeys("PriLaserIn", keys, true, nullptr, [&](const char *key) -> int {
        if (putFieldKey(r, key, keys, laserInputKeys)) return KEY_HANDLED;
        if (putTextKey(r, key, keys, laserInputTexts)) return KEY_HANDLED;
        return KEY_UNKNOWN;
    });
    if (rc != 1) return rc;
    return sendRecord(mode, target, uid, r, "pexo_pri_laserinput.so");
}

int parsePriMotionKeys(parseMode mode, unsigned *target, int uid, keyListReader &keys) {
    std::vector<uint8_t> r(48, 0);
    int rc = startRecord(r, mode, uid, 2);
    if (rc != RUVO_OK) return rc;
    rc = walkKeys("PriMotion", keys, true, nullptr, [&](const char *key) -> int {
        if (putFieldKey(r, key, keys, motionKeys)) return KEY_HANDLED;
        if (flagKey(r, 4, key, keys, motionFlags)) return KEY_HANDLED;
        // The controller keys choose by their name; their value is not read.
        if (keyIs(key, "UseOUT2") || keyIs(key, "UseOUT3")) {
            // The unused value still has to be taken, or the walk would read it as the next key.
            keys.next();
            // One word holds the choice, 1 for "UseOUT2" and 2 for "UseOUT3", so the last of these
            // keys wins. Without either it keeps the value it had at the start.
            putRecord32(r, 8, keyIs(key, "UseOUT2") ? 1 : 2);
            return KEY_HANDLED;
        }
        return KEY_UNKNOWN;
    });
    if (rc != 1) return rc;
    // The motion plug-in is bound by its name without an ending.
    return sendRecord(mode, target, uid, r, "pexo_pri_motion");
}

int parsePriZShifterKeys(parseMode mode, unsigned *target, int uid, keyListReader &keys) {
    // The flag word is at 4, directly before the first field at 8.
    return parseFieldRecord("PriZShifter", "pexo_pri_zshifter.so", 24, 1, mode, target, uid, keys, zshifterKeys, 4,
                            zshifterFlags);
}

// Getters: every key a create takes reads back the field it wrote (a number
// into an int, a text into a char buffer of its field's width), "Flags" the
// whole flag word.
namespace {

int32_t fieldValue(const std::vector<uint8_t> &r, uint32_t offset, uint32_t width) {
    // A field that would reach past the end of the record reads as 0 instead of touching memory
    // behind it.
    if (offset + width > r.size()) return 0;
    // One and two byte fields come back unsigned, so 0xFF reads as 255; only the four byte fields
    // carry a sign.
    if (width == 1) return r[offset];
    if (width == 2) return ruvo_util_get_be16(&r[offset]);
    return getRecord32(r, offset);
}

// Looks for the key before it takes the output slot, so after KEY_UNKNOWN the caller can try
// another table.
template <size_t N>
int giveFieldKey(const std::vector<uint8_t> &r, const char *key, keyListReader &keys, const fieldKey (&table)[N]) {
    for (const fieldKey &f : table)
        if (keyIs(key, f.key)) return giveInt(keys, fieldValue(r, f.offset, f.width));
    return KEY_UNKNOWN;
}

template <size_t N>
int giveTextKey(const std::vector<uint8_t> &r, const char *key, keyListReader &keys, const textKey (&table)[N]) {
    for (const textKey &t : table) {
        if (!keyIs(key, t.key)) continue;
        char *out = slotPointer<char>(keys.next());
        if (!out) return RUVO_ERROR_INVALID_INPUT;
        // A text that fills its field has no ending zero, so the search stops at the field's
        // width.
        const size_t n = strnlen(reinterpret_cast<const char *>(&r[t.offset]), t.width);
        std::memcpy(out, &r[t.offset], n);
        // A text of 5 bytes in a field of 200 gets its zero at out[5]. One that fills all 200 gets
        // it at out[199], which drops its last byte but never writes past the field's width.
        out[n < t.width ? n : t.width - 1] = 0;
        return KEY_HANDLED;
    }
    return KEY_UNKNOWN;
}

// The record of the element, or 16 when no element has the uid.
int readRecord(int uid, std::vector<uint8_t> &r) {
    // The vector must already have the size of the kind's record, because its size tells how many
    // bytes are wanted.
    return readElementData(projectDataPtr, uid, r.data(), static_cast<uint32_t>(r.size())) ? RUVO_OK
                                                                                          : RUVO_ERROR_INVALID_INPUT;
}

// Reads the record once and answers all keys from that copy, so the values of one call belong
// together. A flagsAt of 0 means, as in parseFieldRecord, that the kind has no flag word.
template <size_t F>
int getFieldRecord(const char *kind, uint32_t size, int uid, keyListReader &keys, const fieldKey (&fields)[F],
                   uint32_t flagsAt) {
    std::vector<uint8_t> r(size, 0);
    const int rc = readRecord(uid, r);
    if (rc != RUVO_OK) return rc;
    return walkKeys(kind, keys, true, nullptr, [&](const char *key) -> int {
        // Here "Flags" takes an int to fill, while the parser expects a flag name under the same
        // key. "ResetFlags" can't be read.
        if (flagsAt && keyIs(key, "Flags")) return giveInt(keys, getRecord32(r, flagsAt));
        return giveFieldKey(r, key, keys, fields);
    });
}

}  // namespace

int getPriDelayValues(int uid, int *, keyListReader &keys) {
    return getFieldRecord("PriDelay", 16, uid, keys, delayKeys, 0);
}

int getPriZShifterValues(int uid, int *, keyListReader &keys) {
    return getFieldRecord("PriZShifter", 24, uid, keys, zshifterKeys, 4);
}

int getPriMotionValues(int uid, int *, keyListReader &keys) {
    std::vector<uint8_t> r(48, 0);
    const int rc = readRecord(uid, r);
    if (rc != RUVO_OK) return rc;
    return walkKeys("PriMotion", keys, true, nullptr, [&](const char *key) -> int {
        if (keyIs(key, "Flags")) return giveInt(keys, getRecord32(r, 4));
        // 1 when the element drives that controller.
        if (keyIs(key, "UseOUT2")) return giveInt(keys, getRecord32(r, 8) == 1 ? 1 : 0);
        if (keyIs(key, "UseOUT3")) return giveInt(keys, getRecord32(r, 8) == 2 ? 1 : 0);
        return giveFieldKey(r, key, keys, motionKeys);
    });
}

int getPriExtTrigValues(int uid, int *, keyListReader &keys) {
    std::vector<uint8_t> r(12, 0);
    const int rc = readRecord(uid, r);
    if (rc != RUVO_OK) return rc;
    return walkKeys("PriExtTrig", keys, true, nullptr, [&](const char *key) -> int {
        if (keyIs(key, "CardNum")) return giveInt(keys, r[4]);
        if (keyIs(key, "Distance")) {
            int32_t distance;
            // Copied without swapping, as parsePriExtTrigKeys stores it; getRecord32 would turn
            // the bytes round.
            std::memcpy(&distance, &r[8], 4);  // kept in the host's order
            return giveInt(keys, distance);
        }
        return KEY_UNKNOWN;
    });
}

int getPriLaserOutValues(int uid, int *, keyListReader &keys) {
    std::vector<uint8_t> r(484, 0);
    const int rc = readRecord(uid, r);
    if (rc != RUVO_OK) return rc;
    return walkKeys("PriLaserOut", keys, true, nullptr, [&](const char *key) -> int {
        for (const outputKey &o : laserOutputKeys)
            if (keyIs(key, o.key)) return giveInt(keys, fieldValue(r, o.offset, o.width));
        if (keyIs(key, "Flags")) return giveInt(keys, getRecord32(r, LASER_OUT_FLAGS));
        return giveTextKey(r, key, keys, laserOutputTexts);
    });
}

int getPriLaserInValues(int uid, int *, keyListReader &keys) {
    std::vector<uint8_t> r(956, 0);
    const int rc = readRecord(uid, r);
    if (rc != RUVO_OK) return rc;
    return walkKeys("PriLaserIn", keys, true, nullptr, [&](const char *key) -> int {
        const int field = giveFieldKey(r, key, keys, laserInputKeys);
        // Anything but KEY_UNKNOWN is final, errors included; only a key missing from the number
        // table goes on to the texts. "Flags" needs no case of its own, as laserInputKeys contains
        // it.
        if (field != KEY_UNKNOWN) return field;
        return giveTextKey(r, key, keys, laserInputTexts);
    });
}
