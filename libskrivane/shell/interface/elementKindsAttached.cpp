// Key parsers and getters of the elements that hang on a parent element
// (hatch fill, curve and sine post-processing, serial-number input) and of
// the legacy custom kind, whose record only its plug-in knows.
#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>
#include <random>
#include <string>

#include <wx/filename.h>

#include "model/elements/entityAttached.h"
#include "model/plugins/drvxExternalIOLib.h"
#include "model/plugins/drvxExternalIOLibs.h"
#include "model/projectData.h"
#include "ruvo_error.h"
#include "ruvo_unicode.h"
#include "ruvo_util.h"
#include "shell/interface/keyValueElements.h"

namespace {

// Ties a key name to the byte offset of the 32-bit field it sets. The parser and the getter of a
// kind search the same table, so one new entry makes a key both writable and readable.
struct intKey {
    const char *key;
    uint32_t offset;
};

// Searches linearly and gives -1 for a name the table lacks. Callers test the result before they
// take the value from the key list, so an unknown key is reported with its value still unread.
// Offset 0 would count as found, which is why -1 and not 0 means "missing".
int32_t intKeyOffset(const intKey *table, size_t count, const char *key) {
    for (size_t i = 0; i < count; ++i)
        if (keyIs(key, table[i].key)) return static_cast<int32_t>(table[i].offset);
    return -1;
}

// Modify goes to the element, create to a new element under the parent.
int sendAttached(parseMode mode, unsigned *target, int uid, const std::vector<uint8_t> &r, const char *library,
                 int childKind) {
    // On modify the uid is the element itself and childKind plays no part. On create the same
    // parameter is the parent's uid, and target is handed on to the request.
    if (mode == parseMode::modify) return sendRecord(mode, target, uid, r, library);
    return requestCreateChildElement(uid, target, r.data(), static_cast<uint32_t>(r.size()), library, childKind);
}

// ---- Hatch ----

constexpr uint32_t HATCH_SIZE = 96;
// Goes into the header through startRecord. A record given as "RawStruct" brings its own version
// instead, see hatchFromHost.
constexpr uint16_t HATCH_VERSION = 10;

// The position in the list is the stored value: the getter indexes the table with the word at
// offset 4, so 3 reads back as "dashedinter". Add new names at the end only, otherwise existing
// records change their meaning.
const char *const hatchLineModes[] = {"continuous", "lines", "dashed",   "dashedinter", "dashedcont",
                                      "dotted",     "cust",  "dotpairs", "custdotpairs"};
// Indexed by the word at offset 8 in the same way, so the order is fixed here too.
const char *const hatchStyles[] = {"fwd", "fwdbwd", "connected", "zigzag", "inner", "outer", "outerround"};

// LineMode (4), Style (8) and the single byte HatchRepeat (52) are missing because they need their
// own conversion. Each offset listed must also satisfy hatchWordAt, or the field would keep the
// wrong byte order when it passes through "RawStruct".
const intKey hatchIntKeys[] = {{"CompensationMode", 12}, {"LineLength", 16},   {"Distance", 20},    {"Angle", 24},
                               {"Offset", 28},           {"Compensation", 32}, {"AngleOffset", 36}, {"LinesCnt", 40},
                               {"InterleaveSize", 44},   {"BorderHatch", 48},  {"DotOffset", 56},   {"CrossAngle", 76}};

// The 32-bit fields of the hatch record; the other bytes after the two
// header words (52-55, 64-67, 80-95) are single bytes and spare space.
bool hatchWordAt(uint32_t offset) {
    // Both converters step in fours from offset 4, so only multiples of four arrive here. That
    // makes 17 words: 4 to 48, 56, 60, and 68 to 76. The words at 60, 68 and 72 have no key of
    // their own but are still converted.
    return (offset >= 4 && offset <= 48) || offset == 56 || offset == 60 || (offset >= 68 && offset <= 76);
}

// The record in the host's byte order, as a host passes "RawStruct" and
// reads it back: the same conversion in both directions, so that a get
// followed by a set hands the plug-in the record it had.
void hatchToHost(const uint8_t *net, uint8_t *host) {
    // The whole record is copied first, so that single bytes and spare space arrive unchanged; the
    // loops below then overwrite just the multi-byte fields. The two buffers must not overlap.
    std::memcpy(host, net, HATCH_SIZE);
    // The header is two 16-bit words and needs its own loop: swapping it as one 32-bit word would
    // also exchange version and length. On a little-endian host the version bytes 00 0A become 0A
    // 00.
    for (uint32_t at = 0; at < 4; at += 2) {
        const uint16_t word = ruvo_util_get_be16(net + at);
        std::memcpy(host + at, &word, 2);
    }
    for (uint32_t at = 4; at < HATCH_SIZE; at += 4) {
        if (!hatchWordAt(at)) continue;
        const uint32_t word = ruvo_util_get_be32(net + at);
        // Copied bytewise because the host's buffer need not be aligned for a 32-bit access.
        std::memcpy(host + at, &word, 4);
    }
}

// Overwrites all 96 bytes of net, so whatever the record held before is gone. Exactly 96 bytes are
// read from host, which the caller must have made sure of.
void hatchFromHost(const uint8_t *host, uint8_t *net) {
    std::memcpy(net, host, HATCH_SIZE);
    uint16_t version;
    std::memcpy(&version, host, 2);
    ruvo_util_put_be16(net, version);
    // The length is not taken from the host: whatever its second word says, the record carries 96.
    // The version above does come from the host.
    ruvo_util_put_be16(net + 2, HATCH_SIZE);
    for (uint32_t at = 4; at < HATCH_SIZE; at += 4) {
        if (!hatchWordAt(at)) continue;
        uint32_t word;
        std::memcpy(&word, host + at, 4);
        ruvo_util_put_be32(net + at, word);
    }
}

// A text into a caller's buffer of at most 128 bytes, terminator included.
void copyOutText(char *out, const char *text) {
    constexpr size_t limit = 128;
    // Looks at no more than 127 characters, so that the terminator at out[n] still falls inside
    // the 128 bytes.
    const size_t n = strnlen(text, limit - 1);
    std::memcpy(out, text, n);
    out[n] = 0;
}

// ---- Curve, sine, serial number ----

const char *const curveAxes[] = {"Z", "X", "Y"};
// Bits of the flag word at offset 16 of the curve record.
const flagName curveFlags[] = {{"keepElem", 0x1}, {"keepOrient", 0x2}};
// The position is what byte 14 of the sine record holds, so the order must stay as it is.
const char *const sineDirections[] = {"y to x", "x to y", "y to z", "z to y", "x to z", "z to x"};
// Bits of the flag word at offset 28. With just these two set, the getter's "Flags" gives 0x12,
// that is 18.
const flagName serialFlags[] = {{"resetAtValue", 0x2}, {"resetAtTime", 0x10}};

constexpr uint32_t SERIAL_SIZE = 6564;
// 128 characters of four bytes take 512 bytes, so the text field covers offsets 316 to 827 of the
// record.
constexpr uint32_t SERIAL_TEXT = 316;
constexpr int SERIAL_TEXT_CHARS = 128;
// How much of a host's text is looked at.
constexpr int SERIAL_TEXT_READ = 200;

// Used by parser and getter alike. The gaps are fields handled elsewhere: 28 is the flag word, and
// 36 holds the seed, which no key reaches.
const intKey serialIntKeys[] = {{"Startvalue", 4},  {"Incvalue", 8},   {"Beatcount", 12}, {"Beatoffset", 16},
                                {"Resetvalue", 20}, {"Resettime", 24}, {"Timeoffset", 32}};

// Each serial-number element gets its own seed: the process's generator
// mixed with the time.
uint32_t instanceSeed() {
    static std::minstd_rand generator(static_cast<uint32_t>(std::time(nullptr)));
    // The time alone would give two elements created within the same second the same seed. The
    // generator moves on with each call, so their seeds differ even then.
    return static_cast<uint32_t>(generator()) ^ static_cast<uint32_t>(std::time(nullptr));
}

// The text field (UTF-32BE) keeps a terminating zero: at most 127 characters.
void putSerialText(std::vector<uint8_t> &r, const wxString &text) {
    // The record must already have its full SERIAL_SIZE, since the write goes straight into its
    // bytes from offset 316 on.
    ruvo_unicode_stringToCharUTF32BE(text, &r[SERIAL_TEXT], SERIAL_TEXT_CHARS, true);
}

}  // namespace

// Builds the record in three steps: startRecord, then the defaults of a create, then the keys in
// the order given, where a later key overrides an earlier one. Nothing is sent unless the whole
// key list was accepted.
int parseAddHatchKeys(parseMode mode, unsigned *target, int uid, keyListReader &keys) {
    std::vector<uint8_t> r(HATCH_SIZE, 0);
    int rc = startRecord(r, mode, uid, HATCH_VERSION);
    if (rc != RUVO_OK) return rc;
    // Defaults for LineLength, Distance, LinesCnt and CrossAngle, set before the keys so that a
    // key can replace them. On modify they would overwrite what startRecord put into these fields.
    if (mode == parseMode::create) {
        putRecord32(r, 16, 1000);
        putRecord32(r, 20, 3000);
        putRecord32(r, 40, 100);
        putRecord32(r, 76, -1);
    }
    // "RawStruct" is a bare pointer without a size. The host has to confirm the size with
    // "RawStructLen" earlier in the same list, otherwise the pointer is refused.
    bool lengthGiven = false;
    rc = walkKeys("AddHatch", keys, true, nullptr, [&](const char *key) -> int {
        if (keyIs(key, "LineMode")) {
            setTextChoice(r, 4, key, keys.next(), hatchLineModes);
            return KEY_HANDLED;
        }
        if (keyIs(key, "Style")) {
            setTextChoice(r, 8, key, keys.next(), hatchStyles);
            return KEY_HANDLED;
        }
        if (keyIs(key, "HatchRepeat")) {
            // A single byte between the words, so no byte order is involved.
            r[52] = slotByte(keys.next());
            return KEY_HANDLED;
        }
        if (keyIs(key, "RawStructLen")) {
            if (slotInt(keys.next()) != static_cast<int32_t>(HATCH_SIZE)) return RUVO_ERROR_INVALID_INPUT;
            lengthGiven = true;
            return KEY_HANDLED;
        }
        if (keyIs(key, "RawStruct")) {
            const uint8_t *host = slotPointer<const uint8_t>(keys.next());
            if (!lengthGiven || !host) return RUVO_ERROR_INVALID_INPUT;
            // Replaces the complete record, including defaults and keys already handled. With
            // "Distance" before "RawStruct" the distance of the struct wins; with "Distance" after
            // it, the key wins.
            hatchFromHost(host, r.data());
            return KEY_HANDLED;
        }
        // The remaining keys are plain 32-bit values, stored as given without a range check.
        const int32_t offset = intKeyOffset(hatchIntKeys, sizeof hatchIntKeys / sizeof *hatchIntKeys, key);
        if (offset < 0) return KEY_UNKNOWN;
        putRecord32(r, static_cast<uint32_t>(offset), slotInt(keys.next()));
        return KEY_HANDLED;
    });
    // Only 1 means that the list was walked to its end. Every other result goes back to the caller
    // unchanged and the record is dropped.
    if (rc != 1) return rc;
    return sendAttached(mode, target, uid, r, "pexo_add_hatch.so", 2);
}

// Reads the stored record once into a local copy and answers all keys from it, so the values of
// one call belong together.
int getAddHatchValues(int uid, int *count, keyListReader &keys) {
    (void)count;
    std::vector<uint8_t> r(HATCH_SIZE, 0);
    entityBase *element = readElementData(projectDataPtr, uid, r.data(), HATCH_SIZE);
    // The cast refuses a uid that belongs to another class of element, whose data would otherwise
    // be interpreted as a hatch record.
    if (!element || !dynamic_cast<entityAdditional *>(element)) return RUVO_ERROR_INVALID_INPUT;
    return walkKeys("AddHatch", keys, true, nullptr, [&](const char *key) -> int {
        const bool lineMode = keyIs(key, "LineMode");
        if (lineMode || keyIs(key, "Style")) {
            char *out = slotPointer<char>(keys.next());
            if (!out) return RUVO_ERROR_INVALID_INPUT;
            const int32_t value = getRecord32(r, lineMode ? 4 : 8);
            const size_t choices =
                lineMode ? sizeof hatchLineModes / sizeof *hatchLineModes : sizeof hatchStyles / sizeof *hatchStyles;
            // The stored number may have come in through "RawStruct" and need not be a valid
            // index. Line modes run from 0 to 8 and styles from 0 to 6; a style of 7 is warned
            // about and fails the call instead of reading past the table.
            if (value < 0 || static_cast<size_t>(value) >= choices) {
                warnUnknownValue(key, std::to_string(value).c_str());
                return RUVO_ERROR_INVALID_INPUT;
            }
            copyOutText(out, lineMode ? hatchLineModes[value] : hatchStyles[value]);
            return KEY_HANDLED;
        }
        if (keyIs(key, "RawStruct")) {
            uint8_t *out = slotPointer<uint8_t>(keys.next());
            if (!out) return RUVO_ERROR_INVALID_INPUT;
            // Writes 96 bytes whatever the host has provided; "RawStructLen" tells it the size to
            // allocate.
            hatchToHost(r.data(), out);
            return KEY_HANDLED;
        }
        int32_t value;
        // The value is settled before the output pointer is taken from the list, so an unknown key
        // leaves with its slot unread.
        if (keyIs(key, "RawStructLen")) {
            value = static_cast<int32_t>(HATCH_SIZE);
        } else if (keyIs(key, "HatchRepeat")) {
            value = r[52];
        } else {
            const int32_t offset = intKeyOffset(hatchIntKeys, sizeof hatchIntKeys / sizeof *hatchIntKeys, key);
            if (offset < 0) return KEY_UNKNOWN;
            value = getRecord32(r, static_cast<uint32_t>(offset));
        }
        int *out = slotPointer<int>(keys.next());
        if (!out) return RUVO_ERROR_INVALID_INPUT;
        *out = value;
        return KEY_HANDLED;
    });
}

// Fills a 36-byte record of version 4. The axis is a single byte at offset 5, right behind the
// header, while flags, angle offset and radius are 32-bit words.
int parsePostCurveKeys(parseMode mode, unsigned *target, int uid, keyListReader &keys) {
    std::vector<uint8_t> r(36, 0);
    int rc = startRecord(r, mode, uid, 4);
    if (rc != RUVO_OK) return rc;
    rc = walkKeys("PostCurve", keys, true, nullptr, [&](const char *key) -> int {
        if (keyIs(key, "Axis")) {
            const int axis = textChoice(key, keys.next(), curveAxes);
            // A text that matches no axis gives a negative result. The byte then keeps its value,
            // and the key still counts as handled, so the walk goes on.
            if (axis >= 0) r[5] = static_cast<uint8_t>(axis);
            return KEY_HANDLED;
        }
        // Both keys name a flag of the same word and differ only in whether its bit is set or
        // cleared.
        const bool set = keyIs(key, "Flags");
        if (set || keyIs(key, "ResetFlags")) {
            changeFlag(r, 16, key, keys.next(), set, curveFlags);
            return KEY_HANDLED;
        }
        // Here 0 can stand for "no such key", because offset 0 belongs to the header and is never
        // a key's field.
        const uint32_t offset = keyIs(key, "AngleOffset") ? 12 : keyIs(key, "Radius") ? 32 : 0;
        if (!offset) return KEY_UNKNOWN;
        putRecord32(r, offset, slotInt(keys.next()));
        return KEY_HANDLED;
    });
    if (rc != 1) return rc;
    return sendAttached(mode, target, uid, r, "pexo_post_curve.so", 3);
}

// Fills a 16-byte record of version 1 in which the last word is shared: bytes 12 and 13 hold the
// offset, byte 14 the direction.
int parsePostSineKeys(parseMode mode, unsigned *target, int uid, keyListReader &keys) {
    std::vector<uint8_t> r(16, 0);
    int rc = startRecord(r, mode, uid, 1);
    if (rc != RUVO_OK) return rc;
    rc = walkKeys("PostSine", keys, true, nullptr, [&](const char *key) -> int {
        if (keyIs(key, "Direction")) {
            const int direction = textChoice(key, keys.next(), sineDirections);
            if (direction >= 0) r[14] = static_cast<uint8_t>(direction);
            return KEY_HANDLED;
        }
        if (keyIs(key, "Offset")) {
            // Must stay a 16-bit write: a 32-bit one at offset 12 would run over the direction in
            // byte 14.
            ruvo_util_put_be16(&r[12], slotU16(keys.next()));
            return KEY_HANDLED;
        }
        const uint32_t offset = keyIs(key, "Wavelength") ? 4 : keyIs(key, "Amplitude") ? 8 : 0;
        if (!offset) return KEY_UNKNOWN;
        putRecord32(r, offset, slotInt(keys.next()));
        return KEY_HANDLED;
    });
    if (rc != 1) return rc;
    return sendAttached(mode, target, uid, r, "pexo_post_sine.so", 3);
}

// Fills the 6564-byte serial-number record. The element is a data input, so a create goes through
// requestCreateInputElement and not through sendAttached as the other kinds above do.
int parseInSerialKeys(parseMode mode, unsigned *target, int uid, keyListReader &keys) {
    std::vector<uint8_t> r;
    try {
        // A failed allocation is turned into an error code here, so that the exception does not
        // leave the function.
        r.assign(SERIAL_SIZE, 0);
    } catch (const std::bad_alloc &) {
        return RUVO_ERROR_NO_MEMORY;
    }
    int rc = startRecord(r, mode, uid, 1);
    if (rc != RUVO_OK) return rc;
    if (mode == parseMode::create) {
        // Incvalue starts at 1; an "Incvalue" key in the list replaces it.
        putRecord32(r, 8, 1);
        const uint32_t seed = instanceSeed();
        // Only a create draws a seed; on modify bytes 36 to 39 stay as startRecord left them. The
        // bytes are in host order, unlike the other integers, and the getter does not hand them
        // out.
        std::memcpy(&r[36], &seed, 4);
    }
    rc = walkKeys("InSerial", keys, true, nullptr, [&](const char *key) -> int {
        const bool set = keyIs(key, "Flags");
        if (set || keyIs(key, "ResetFlags")) {
            changeFlag(r, 28, key, keys.next(), set, serialFlags);
            return KEY_HANDLED;
        }
        if (keyIs(key, "Text")) {
            // "Text", "WText" and "UTF8Text" differ in the encoding they read but fill the same
            // field, so the last one in the list counts. Up to 200 characters may be read, of
            // which the field keeps 127.
            putSerialText(r, ruvo_unicode_charToStringASCII(slotPointer<const char>(keys.next()), SERIAL_TEXT_READ));
            return KEY_HANDLED;
        }
        if (keyIs(key, "WText")) {
            putSerialText(r, ruvo_unicode_charToStringUTF16BE(slotPointer<const void>(keys.next()), SERIAL_TEXT_READ));
            return KEY_HANDLED;
        }
        if (keyIs(key, "UTF8Text")) {
            // Enough bytes for the characters the field can take.
            putSerialText(r, ruvo_unicode_charToStringUTF8(slotPointer<const char>(keys.next()), 4 * SERIAL_TEXT_READ));
            return KEY_HANDLED;
        }
        if (keyIs(key, "Mindigits") || keyIs(key, "Numbase")) {
            // Two neighbouring single bytes, 44 for Mindigits and 45 for Numbase.
            r[keyIs(key, "Mindigits") ? 44 : 45] = slotByte(keys.next());
            return KEY_HANDLED;
        }
        const int32_t offset = intKeyOffset(serialIntKeys, sizeof serialIntKeys / sizeof *serialIntKeys, key);
        if (offset < 0) return KEY_UNKNOWN;
        putRecord32(r, static_cast<uint32_t>(offset), slotInt(keys.next()));
        return KEY_HANDLED;
    });
    if (rc != 1) return rc;
    if (mode == parseMode::modify) return sendRecord(mode, target, uid, r, nullptr);
    return requestCreateInputElement(uid, target, r.data(), "pexo_input_serialnum.so");
}

// The legacy kind hands records through whole: their length is what the
// plug-in reports, their content its own business.
int parseSkpqCustKeys(parseMode mode, unsigned *target, int uid, keyListReader &keys) {
    drvxExternalIOLib *lib = nullptr;
    entityBase *element = nullptr;
    // Remembers which list the library was found in; this decides at the end between a top-level
    // element and a child.
    bool primary = false;
    uint32_t length = 0;
    if (mode == parseMode::modify) {
        // Without a buffer this only looks the element up; its data is read further down if it is
        // needed.
        element = readElementData(projectDataPtr, uid, nullptr, 0);
        if (!element) return RUVO_ERROR_INVALID_INPUT;
        lib = element->library;
        if (!lib || !lib->hasGetSaveData()) return RUVO_ERROR_NO_RESOURCES;
        length = lib->saveDataLength();
    }
    std::vector<uint8_t> record;
    bool haveRecord = false;
    // A tag of this kind occupies one slot.
    int rc = walkKeys("SkpqCust", keys, false, nullptr, [&](const char *key) -> int {
        if (keyIs(key, "SkpqFile")) {
            const char *file = slotPointer<const char>(keys.next());
            // An existing element keeps its library, so a modify that names a file is refused, as
            // is an empty name.
            if (mode == parseMode::modify || !file || !*file) return RUVO_ERROR_INVALID_INPUT;
            // Stored names may carry Windows separators and endings: the
            // libraries are matched by base name.
            const wxString name = ruvo_unicode_charToStringASCII(file);
            // The primary list is asked first, so a name found in both lists creates a top-level
            // element.
            lib = priPluginLibs ? priPluginLibs->findByName(name) : nullptr;
            primary = lib != nullptr;
            if (!lib && addPluginLibs) lib = addPluginLibs->findByName(name);
            if (!lib) return RUVO_ERROR_MISSING_LIBRARY;
            if (!lib->hasGetSaveData()) return RUVO_ERROR_NO_RESOURCES;
            length = lib->saveDataLength();
            return KEY_HANDLED;
        }
        if (keyIs(key, "RawStructLen")) {
            // The test for lib matters when the host passes 0 before "SkpqFile": length is still 0
            // then, and the comparison alone would accept it.
            if (slotUnsigned(keys.next()) != length || !lib) return RUVO_ERROR_INVALID_INPUT;
            return KEY_HANDLED;
        }
        if (keyIs(key, "RawStruct")) {
            const uint8_t *data = slotPointer<const uint8_t>(keys.next());
            if (!lib) return RUVO_ERROR_MISSING_LIBRARY;
            if (!data || !length) return RUVO_ERROR_INVALID_INPUT;
            try {
                // Copies exactly as many bytes as the plug-in reports, without any byte order
                // conversion. The host's buffer must be at least that long, and may be released
                // after the call as far as this copy is concerned.
                record.assign(data, data + length);
            } catch (const std::bad_alloc &) {
                return RUVO_ERROR_NO_MEMORY;
            }
            haveRecord = true;
            return KEY_HANDLED;
        }
        return KEY_UNKNOWN;
    });
    if (rc != 1) return rc;
    if (mode == parseMode::modify) {
        // Without a record of the host's the element's own goes back: the
        // plug-in recalculates.
        if (!haveRecord) {
            try {
                record.assign(length, 0);
            } catch (const std::bad_alloc &) {
                return RUVO_ERROR_NO_MEMORY;
            }
            if (!readElementData(projectDataPtr, uid, record.data(), length)) return RUVO_ERROR_INVALID_INPUT;
        }
        // The request is made even if no key changed anything, because it is what triggers the
        // recalculation. A plug-in with an empty record gets a null pointer with size 0.
        return requestSetElementData(element, record.empty() ? nullptr : record.data(),
                                     static_cast<uint32_t>(record.size()));
    }
    // A create needs its library; without a record the plug-in keeps its defaults.
    if (!lib) return RUVO_ERROR_MISSING_LIBRARY;
    const void *data = haveRecord ? record.data() : nullptr;
    const uint32_t size = haveRecord ? static_cast<uint32_t>(record.size()) : 0;
    // A top-level element has no parent, so uid is not used on this path. Below, it is the
    // parent's uid.
    if (primary) return requestCreateElement(target, data, size, lib->getPath());
    return requestCreateChildElement(uid, target, data, size, lib->getPath(), 2);
}

int getSkpqCustValues(int uid, int *count, keyListReader &keys) {
    (void)count;
    entityBase *element = readElementData(projectDataPtr, uid, nullptr, 0);
    if (!element || !element->library) return RUVO_ERROR_INVALID_INPUT;
    drvxExternalIOLib *lib = element->library;
    // Fetched once, so that "RawStructLen" and "RawStruct" of the same call agree on the size.
    const uint32_t length = lib->saveDataLength();
    return walkKeys("SkpqCust", keys, false, nullptr, [&](const char *key) -> int {
        if (keyIs(key, "RawStructLen")) {
            int *out = slotPointer<int>(keys.next());
            if (!out) return RUVO_ERROR_INVALID_INPUT;
            *out = static_cast<int>(length);
            return KEY_HANDLED;
        }
        if (keyIs(key, "SkpqFile")) {
            // The plug-in's file name (the name a create matches libraries
            // by), into a char buffer of 128 bytes, cut there.
            char *out = slotPointer<char>(keys.next());
            if (!out) return RUVO_ERROR_INVALID_INPUT;
            const std::string name(wxFileName(lib->getPath()).GetFullName().utf8_str());
            // The limit counts UTF-8 bytes, not characters: 127 of them plus the terminator fill
            // the 128.
            const size_t n = std::min<size_t>(name.size(), 127);
            std::memcpy(out, name.data(), n);
            out[n] = 0;
            return KEY_HANDLED;
        }
        if (keyIs(key, "RawStruct")) {
            uint8_t *out = slotPointer<uint8_t>(keys.next());
            if (!out) return RUVO_ERROR_INVALID_INPUT;
            // Exactly the length the host was told; a shorter saved record
            // is padded with zeros, a longer one cut.
            std::memset(out, 0, length);
            if (!readElementData(projectDataPtr, uid, out, length)) return RUVO_ERROR_INVALID_INPUT;
            return KEY_HANDLED;
        }
        return KEY_UNKNOWN;
    });
}

// Getters of the post-processing and data-input kinds: every key a create
// takes reads back the field it wrote, choices as their text, "Flags" the
// whole flag word.
int getPostCurveValues(int uid, int *, keyListReader &keys) {
    // The size must match the record that parsePostCurveKeys builds, since the offsets below are
    // the ones written there.
    std::vector<uint8_t> r(36, 0);
    if (!readElementData(projectDataPtr, uid, r.data(), 36)) return RUVO_ERROR_INVALID_INPUT;
    return walkKeys("PostCurve", keys, true, nullptr, [&](const char *key) -> int {
        if (keyIs(key, "Axis")) return giveTextChoice(keys, key, r[5], curveAxes);
        if (keyIs(key, "Flags")) return giveInt(keys, getRecord32(r, 16));
        if (keyIs(key, "AngleOffset")) return giveInt(keys, getRecord32(r, 12));
        if (keyIs(key, "Radius")) return giveInt(keys, getRecord32(r, 32));
        return KEY_UNKNOWN;
    });
}

int getPostSineValues(int uid, int *, keyListReader &keys) {
    std::vector<uint8_t> r(16, 0);
    if (!readElementData(projectDataPtr, uid, r.data(), 16)) return RUVO_ERROR_INVALID_INPUT;
    return walkKeys("PostSine", keys, true, nullptr, [&](const char *key) -> int {
        if (keyIs(key, "Direction")) return giveTextChoice(keys, key, r[14], sineDirections);
        // Two bytes only, matching the 16-bit write of the parser; a 32-bit read would mix in the
        // direction byte.
        if (keyIs(key, "Offset")) return giveInt(keys, ruvo_util_get_be16(&r[12]));
        if (keyIs(key, "Wavelength")) return giveInt(keys, getRecord32(r, 4));
        if (keyIs(key, "Amplitude")) return giveInt(keys, getRecord32(r, 8));
        return KEY_UNKNOWN;
    });
}

int getInSerialValues(int uid, int *, keyListReader &keys) {
    std::vector<uint8_t> r;
    try {
        r.assign(SERIAL_SIZE, 0);
    } catch (const std::bad_alloc &) {
        return RUVO_ERROR_NO_MEMORY;
    }
    if (!readElementData(projectDataPtr, uid, r.data(), SERIAL_SIZE)) return RUVO_ERROR_INVALID_INPUT;
    // Decoded once before the walk and used for both text keys, which only differ in the encoding
    // they give out.
    const wxString text = ruvo_unicode_charToStringUTF32BE(&r[SERIAL_TEXT], SERIAL_TEXT_CHARS);
    return walkKeys("InSerial", keys, true, nullptr, [&](const char *key) -> int {
        if (keyIs(key, "Flags")) return giveInt(keys, getRecord32(r, 28));
        if (keyIs(key, "Mindigits")) return giveInt(keys, r[44]);
        if (keyIs(key, "Numbase")) return giveInt(keys, r[45]);
        if (keyIs(key, "Text") || keyIs(key, "UTF8Text")) {
            char *out = slotPointer<char>(keys.next());
            if (!out) return RUVO_ERROR_INVALID_INPUT;
            // The converted bytes need a named owner, because they are read twice below and must
            // live until the copy is done. "Text" cannot carry characters outside ASCII;
            // "UTF8Text" can.
            const wxCharBuffer bytes = keyIs(key, "Text") ? text.ToAscii() : text.utf8_str();
            // At most the 200 bytes a host's text is read to, terminator included.
            const size_t n = strnlen(bytes.data(), SERIAL_TEXT_READ - 1);
            std::memcpy(out, bytes.data(), n);
            out[n] = 0;
            return KEY_HANDLED;
        }
        const int32_t offset = intKeyOffset(serialIntKeys, sizeof serialIntKeys / sizeof *serialIntKeys, key);
        if (offset < 0) return KEY_UNKNOWN;
        return giveInt(keys, getRecord32(r, static_cast<uint32_t>(offset)));
    });
}
