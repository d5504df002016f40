// Key parsers and getters of the elements that carry text: the marking
// text with a font and the one- and two-dimensional codes. Each builds or
// edits its plug-in's big-endian saved record; the getters read that record
// back for the host.
#include <cstdlib>
#include <cstring>
#include <string>

#include "model/elements/entityPrimary.h"
#include "model/projectData.h"
#include "ruvo_error.h"
#include "ruvo_unicode.h"
#include "ruvo_util.h"
#include "shell/interface/keyValueElements.h"

namespace {

// Text record.
constexpr uint32_t TEXT_SIZE = 1376;
constexpr uint16_t TEXT_VERSION = 7;
// Align and Orient are single bytes, the style is a 32-bit word, and the two font names take 32
// bytes each, ending at 491 and 527. These offsets are the plug-in's saved layout, so moving one
// breaks stored elements.
constexpr uint32_t TEXT_ALIGN = 4, TEXT_ORIENT = 5, TEXT_STYLE = 44, TEXT_UTF16 = 52, TEXT_FONT_NAME = 460,
                   TEXT_FONT_FAMILY = 496, TEXT_HEIGHT = 536, TEXT_UTF32 = 560;
// TEXT_CHARS counts characters, not bytes: the UTF-16 text fills 400 bytes from 52 to 451, the
// UTF-32 text 800 bytes from 560 to 1359.
constexpr uint32_t TEXT_CHARS = 200, FONT_FIELD = 32;
// Characters the getters hand out as 8-bit or UTF-8 text, terminator included.
constexpr int TEXT_OUT_BYTES = 200;
// The style word holds the font number in its top byte and the fixed-width bit at the bottom, so
// either can change without the other.
constexpr uint32_t STYLE_FIXED_WIDTH = 0x1, STYLE_NUMBER_MASK = 0xFF000000u;

// Barcode record.
constexpr uint32_t BARCODE_SIZE = 13388;
constexpr uint16_t BARCODE_VERSION = 4;
constexpr uint32_t BARCODE_SYMBOLOGY = 4, BARCODE_X = 8, BARCODE_Y = 12, BARCODE_WIDTH = 20, BARCODE_HEIGHT = 24,
                   BARCODE_FLAGS = 36, BARCODE_TEXT = 584;
// The text field runs from byte 584 to 13383, just short of the record's 13388 bytes.
constexpr uint32_t BARCODE_TEXT_BYTES = 12800;

// The getter uses the stored byte as an index into this table, so the order of the texts is part
// of the record format: 0 reads as "left", 2 as "right".
const char *const alignments[] = {"left", "centre", "right"};
const char *const orientations[] = {"l to r", "r to l", "t to b", "b to t"};

struct intKey {
    const char *key;
    uint32_t offset;
};

// The parser and the getter both walk this table, so an entry added here becomes settable and
// readable at once. Each offset must lie in the ranges of forEachTextField32, or "RawStruct" would
// pass that field with the wrong byte order.
const intKey textIntKeys[] = {{"LineLength", 12}, {"X", 16},         {"Y", 20},
                              {"Z", 24},          {"Spacing", 32},   {"Kerning", 36},
                              {"Resolution", 40}, {"PreScale", 532}, {"Height", 536}};

// The font style numbers of "FontStyle"; "fixedChar" is a bit of its own.
const char *const fontStyles[] = {"rectSimple",   "rectDouble",   "romanSimple",    "romanDouble",
                                  "scriptSimple", "scriptDouble", "scriptComplex",  "times",
                                  "timesBold",    "timesItalic",  "timesItalicBold"};

// These names serve only for setting and resetting; the getter hands out the flag word as a
// number.
const flagName barcodeFlags[] = {{"square", 0x1}, {"merge", 0x2}, {"dotted", 0x4}, {"cust", 0x8}, {"invert", 0x10}};

// "X" and "Y" are missing here on purpose: their meaning depends on how often they have come, so
// the parser and the getter count them separately.
const intKey barcodeIntKeys[] = {{"Z", 16},         {"Size", 32},       {"ErrorCorr", 40},
                                 {"TokenSize", 44}, {"FadeInSize", 48}, {"Segments", 52}};

// Takes a value from the list only when the key matches. On false the list has not moved, so the
// caller can go on testing the same key against its other names.
bool putIntKey(std::vector<uint8_t> &r, const char *key, keyListReader &keys, const intKey *table, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (!keyIs(key, table[i].key)) continue;
        putRecord32(r, table[i].offset, slotInt(keys.next()));
        return true;
    }
    return false;
}

// The 32-bit fields of the text record that "RawStruct" passes in the host's
// byte order: 8 to 48 and 532 to 552.
template <typename F>
void forEachTextField32(F f) {
    // Both directions of the host copy use this one list of offsets, which keeps them mirror
    // images. The header and the bytes at 4 and 5 are left out because they are not 32-bit words.
    for (uint32_t at = 8; at <= 48; at += 4) f(at);
    for (uint32_t at = 532; at <= 552; at += 4) f(at);
}

// Changes one part of the style word and keeps the rest, so "fixedChar" and a font name may come
// in either order. For example "times" is entry 7, stored as number 8: the word becomes
// 0x08000000, and with "fixedChar" 0x08000001.
void setFontStyle(std::vector<uint8_t> &r, const char *key, valueSlot value) {
    const char *text = slotPointer<const char>(value);
    uint32_t word = static_cast<uint32_t>(getRecord32(r, TEXT_STYLE));
    if (text && keyIs(text, "fixedChar")) {
        word |= STYLE_FIXED_WIDTH;
    } else {
        // Numbers start at 1 so that 0 can mean that no style is chosen. A null or unknown name
        // leaves 0 here, which clears an earlier style and gives a warning rather than an error.
        size_t number = 0;
        for (size_t i = 0; text && i < sizeof fontStyles / sizeof *fontStyles; ++i)
            if (keyIs(text, fontStyles[i])) number = i + 1;
        word = (word & ~STYLE_NUMBER_MASK) | (static_cast<uint32_t>(number) << 24);
        if (!number) warnUnknownValue(key, text);
    }
    putRecord32(r, TEXT_STYLE, static_cast<int32_t>(word));
}

// A whole record from the host, in its byte order.
void takeTextRecord(std::vector<uint8_t> &r, const uint8_t *host) {
    // The whole copy comes first: it brings over the texts and single bytes as they are, and the
    // steps after it rewrite only the header and the 32-bit words as big-endian.
    std::memcpy(r.data(), host, TEXT_SIZE);
    uint16_t version = 0;
    std::memcpy(&version, host, 2);
    // The version is the host's own, but the length is always the fixed record size, whatever the
    // host left in its length field.
    putRecordHeader(r, version, TEXT_SIZE);
    forEachTextField32([&](uint32_t at) {
        uint32_t v = 0;
        // Copied with memcpy because the host's pointer need not be aligned for a 32-bit read.
        std::memcpy(&v, host + at, 4);
        ruvo_util_put_be32(&r[at], v);
    });
}

// The record for the host, in its byte order.
void giveTextRecord(const std::vector<uint8_t> &r, uint8_t *host) {
    // The reverse of takeTextRecord: copy everything, then put the header and the words into host
    // order. The host's buffer must hold all 1376 bytes.
    std::memcpy(host, r.data(), TEXT_SIZE);
    const uint16_t version = ruvo_util_get_be16(&r[0]), length = ruvo_util_get_be16(&r[2]);
    std::memcpy(host, &version, 2);
    std::memcpy(host + 2, &length, 2);
    forEachTextField32([&](uint32_t at) {
        const uint32_t v = ruvo_util_get_be32(&r[at]);
        std::memcpy(host + at, &v, 4);
    });
}

// Hands a text to the caller's buffer of at most size bytes: up to and
// including its terminator, nothing beyond.
void giveText(char *out, const std::vector<char> &text) {
    // Searching only size - 1 bytes keeps the copy inside the vector: "abc" copies 4 bytes, and a
    // 200-byte vector with no zero in its first 199 bytes copies all 200. The vector must not be
    // empty, or size() - 1 would wrap around.
    std::memcpy(out, text.data(), strnlen(text.data(), text.size() - 1) + 1);
}

void giveAscii(char *out, const wxString &text, int size) {
    // The conversion goes to a buffer of its own, so the host's memory is touched only as far as
    // the text reaches, even if the host's buffer is smaller than size.
    std::vector<char> buffer(size_t(size), 0);
    ruvo_unicode_stringToCharASCII(text, buffer.data(), size);
    giveText(out, buffer);
}

void giveUtf8(char *out, const wxString &text, int size) {
    std::vector<char> buffer(size_t(size), 0);
    ruvo_unicode_stringToCharUTF8(text, buffer.data(), size);
    giveText(out, buffer);
}

// Reads an element's record for a getter: null when the uid names no
// primary element.
entityBase *readForGetter(int uid, std::vector<uint8_t> &r) {
    entityBase *element = readElementData(projectDataPtr, uid, r.data(), static_cast<uint32_t>(r.size()));
    // The cast of a null pointer is null again, so a missing element and one of another type give
    // the getters the same answer.
    return dynamic_cast<entityPrimary *>(element);
}

}  // namespace

// Builds the record in a fixed order: startRecord prepares it, a create adds defaults, the keys
// overwrite single fields, and sendRecord passes on the result. On a modify, fields that no key
// names keep the element's saved values.
int parsePriTextKeys(parseMode mode, unsigned *target, int uid, keyListReader &keys) {
    std::vector<uint8_t> r(TEXT_SIZE, 0);
    int rc = startRecord(r, mode, uid, TEXT_VERSION);
    if (rc != RUVO_OK) return rc;
    // Only a create gets defaults; on a modify they would overwrite what was just read from the
    // element. They must stand before the key walk so that the host's keys win.
    if (mode == parseMode::create) {
        putRecord32(r, 12, 1000);
        putRecord32(r, 32, 100000);
        putRecord32(r, 36, 100000);
        putRecord32(r, 40, 500);
        putRecord32(r, 532, 1000);
        putRecord32(r, 536, 16000000);
        putRecord32(r, 540, 100000);
        // No integer key reaches the words from 540 to 552; after this only "RawStruct" can change
        // them.
        for (uint32_t at = 544; at <= 552; at += 4) putRecord32(r, at, -1);
    }
    bool lengthGiven = false;
    // "Text", "WText" and "UTF8Text" all end in this one UTF-32 field, so the last of them in the
    // list counts.
    auto putText = [&](const wxString &text) {
        ruvo_unicode_stringToCharUTF32BE(text, &r[TEXT_UTF32], TEXT_CHARS, true);
    };
    rc = walkKeys("PriText", keys, true, nullptr, [&](const char *key) -> int {
        if (putIntKey(r, key, keys, textIntKeys, sizeof textIntKeys / sizeof *textIntKeys)) return KEY_HANDLED;
        // The comma drops the setter's result and answers KEY_HANDLED. The closing 1 goes with
        // fields read back as single bytes; "LineMode" below is read back as a 32-bit word and has
        // no such argument.
        if (keyIs(key, "Align")) return setTextChoice(r, TEXT_ALIGN, key, keys.next(), alignments, 1), KEY_HANDLED;
        if (keyIs(key, "Orient")) return setTextChoice(r, TEXT_ORIENT, key, keys.next(), orientations, 1), KEY_HANDLED;
        if (keyIs(key, "LineMode")) return setTextChoice(r, 8, key, keys.next(), lineModeTexts), KEY_HANDLED;
        if (keyIs(key, "FontStyle")) return setFontStyle(r, key, keys.next()), KEY_HANDLED;
        if (keyIs(key, "FontName") || keyIs(key, "FontFamily")) {
            putRecordText8(r, keyIs(key, "FontName") ? TEXT_FONT_NAME : TEXT_FONT_FAMILY, FONT_FIELD,
                           slotPointer<const char>(keys.next()));
            return KEY_HANDLED;
        }
        if (keyIs(key, "Text"))
            return putText(ruvo_unicode_charToStringASCII(slotPointer<const char>(keys.next()), TEXT_CHARS)),
                   KEY_HANDLED;
        if (keyIs(key, "WText"))
            return putText(ruvo_unicode_charToStringUTF16BE(slotPointer<const void>(keys.next()), TEXT_CHARS)),
                   KEY_HANDLED;
        if (keyIs(key, "UTF8Text"))
            return putText(ruvo_unicode_charToStringUTF8(slotPointer<const char>(keys.next()))), KEY_HANDLED;
        if (keyIs(key, "RawStructLen")) {
            // A host whose structure has another size is turned away here, before any of its
            // memory is read.
            if (slotInt(keys.next()) != static_cast<int32_t>(TEXT_SIZE)) return RUVO_ERROR_INVALID_INPUT;
            lengthGiven = true;
            return KEY_HANDLED;
        }
        if (keyIs(key, "RawStruct")) {
            const uint8_t *host = slotPointer<const uint8_t>(keys.next());
            // "RawStructLen" must come before "RawStruct" in the list; the other order is an
            // error.
            if (!lengthGiven || !host) return RUVO_ERROR_INVALID_INPUT;
            // This replaces the whole record: keys given earlier in the list are lost, while later
            // ones still change single fields of the host's record.
            takeTextRecord(r, host);
            return KEY_HANDLED;
        }
        return KEY_UNKNOWN;
    });
    // Only a result of 1 lets the record go out. Any other result goes back to the host, and the
    // element is neither created nor changed.
    if (rc != 1) return rc;
    return sendRecord(mode, target, uid, r, "pexo_pri_text.so");
}

int getPriTextValues(int uid, int *count, keyListReader &keys) {
    (void)count;
    // The element is read once, and every key in the list is answered from this copy, so all the
    // values belong to the same state.
    std::vector<uint8_t> r(TEXT_SIZE, 0);
    if (!readForGetter(uid, r)) return RUVO_ERROR_INVALID_INPUT;
    // A stored text that fills its field has no terminator: it ends there.
    const wxString text = ruvo_unicode_charToStringUTF32BE(&r[TEXT_UTF32], TEXT_CHARS);
    return walkKeys("PriText", keys, false, nullptr, [&](const char *key) -> int {
        if (keyIs(key, "RawStructLen")) {
            if (int *out = slotPointer<int>(keys.next())) *out = static_cast<int>(TEXT_SIZE);
            return KEY_HANDLED;
        }
        if (keyIs(key, "RawStruct")) {
            if (uint8_t *out = slotPointer<uint8_t>(keys.next())) giveTextRecord(r, out);
            return KEY_HANDLED;
        }
        if (keyIs(key, "Text")) {
            if (char *out = slotPointer<char>(keys.next())) giveAscii(out, text, TEXT_OUT_BYTES);
            return KEY_HANDLED;
        }
        if (keyIs(key, "UTF8Text")) {
            // The limit counts bytes, not characters: of characters that take two bytes each, at
            // most 99 fit in the 200 bytes along with the terminator.
            if (char *out = slotPointer<char>(keys.next())) giveUtf8(out, text, TEXT_OUT_BYTES);
            return KEY_HANDLED;
        }
        if (keyIs(key, "WText")) {
            // Up to and including the first zero unit; the last of the 200
            // units is always a zero.
            if (uint16_t *out = slotPointer<uint16_t>(keys.next())) {
                uint32_t i = 0;
                // A break leaves i at the zero just written, at most 198. Only a loop that runs
                // out ends with i at 199, and then the zero is added below. "AB" writes three
                // units and stops with i at 2.
                for (; i + 1 < TEXT_CHARS; ++i) {
                    out[i] = ruvo_util_get_be16(&r[TEXT_UTF16 + 2 * i]);
                    if (!out[i]) break;
                }
                if (i + 1 == TEXT_CHARS) out[i] = 0;
            }
            return KEY_HANDLED;
        }
        for (const intKey &k : textIntKeys)
            if (keyIs(key, k.key)) return giveInt(keys, getRecord32(r, k.offset));
        if (keyIs(key, "Align")) return giveTextChoice(keys, key, r[TEXT_ALIGN], alignments);
        if (keyIs(key, "Orient")) return giveTextChoice(keys, key, r[TEXT_ORIENT], orientations);
        if (keyIs(key, "LineMode")) return giveTextChoice(keys, key, getRecord32(r, 8), lineModeTexts);
        if (keyIs(key, "FontStyle")) {
            // The style's name; none chosen reads as an empty text.
            const uint32_t number = static_cast<uint32_t>(getRecord32(r, TEXT_STYLE)) >> 24;
            // Undoes the + 1 of setFontStyle: 0x08000001 gives number 8, index 7, "times". The
            // shift has already dropped the fixed-width bit, so this key does not report it.
            if (number) return giveTextChoice(keys, key, int32_t(number) - 1, fontStyles);
            char *out = slotPointer<char>(keys.next());
            if (!out) return RUVO_ERROR_INVALID_INPUT;
            out[0] = 0;
            return KEY_HANDLED;
        }
        if (keyIs(key, "FontName") || keyIs(key, "FontFamily")) {
            char *out = slotPointer<char>(keys.next());
            if (!out) return RUVO_ERROR_INVALID_INPUT;
            const uint8_t *field = &r[keyIs(key, "FontName") ? TEXT_FONT_NAME : TEXT_FONT_FAMILY];
            // A name that fills its 32 bytes has no terminator in the record.
            const size_t n = strnlen(reinterpret_cast<const char *>(field), FONT_FIELD);
            std::memcpy(out, field, n);
            // With a full field n is 32, so the caller's buffer needs room for 33 bytes.
            out[n] = 0;
            return KEY_HANDLED;
        }
        return KEY_UNKNOWN;
    });
}

int parsePriBarcodeKeys(parseMode mode, unsigned *target, int uid, keyListReader &keys) {
    std::vector<uint8_t> r(BARCODE_SIZE, 0);
    // Written before a modify reads the element: a short saved record keeps them.
    putRecord32(r, 32, 1);
    putRecord32(r, 40, 1);
    putRecord32(r, 44, 100000);
    int rc = startRecord(r, mode, uid, BARCODE_VERSION);
    if (rc != RUVO_OK) return rc;
    // The first "X" and "Y" place the code, the second give its size.
    int seen[2] = {0, 0};
    // Holds the first corner from this call only, since the size is worked out from two values in
    // the same list.
    int32_t first[2] = {0, 0};
    rc = walkKeys("PriBarcode", keys, true, nullptr, [&](const char *key) -> int {
        const int axis = keyIs(key, "X") ? 0 : keyIs(key, "Y") ? 1 : -1;
        if (axis >= 0) {
            // A third "X" or "Y" is taken from the list without effect; a fourth counts as an
            // unknown key.
            if (seen[axis] >= 3) return KEY_UNKNOWN;
            const int n = seen[axis]++;
            const int32_t value = slotInt(keys.next());
            if (n == 0) {
                first[axis] = value;
                // If no second value follows, only the place changes and the size in the record
                // stays, so a modify can move a code with one "X" and one "Y".
                putRecord32(r, axis ? BARCODE_Y : BARCODE_X, value);
            } else if (n == 1) {
                // The difference is taken in 64 bits because two 32-bit corners can lie further
                // apart than 32 bits hold. Corners 1000 and 4000 give 3000; -2000000000 and
                // 2000000000 give 4000000000, which is cut to 2147483647.
                const int64_t size = std::llabs(int64_t(value) - int64_t(first[axis]));
                putRecord32(r, axis ? BARCODE_HEIGHT : BARCODE_WIDTH, int32_t(std::min<int64_t>(size, INT32_MAX)));
            }
            return KEY_HANDLED;
        }
        if (putIntKey(r, key, keys, barcodeIntKeys, sizeof barcodeIntKeys / sizeof *barcodeIntKeys)) return KEY_HANDLED;
        if (keyIs(key, "Symbology")) return putRecord16(r, BARCODE_SYMBOLOGY, slotU16(keys.next())), KEY_HANDLED;
        // Both flag keys share one path; set tells changeFlag whether the named bit goes on or
        // off.
        const bool set = keyIs(key, "Flags");
        if (set || keyIs(key, "ResetFlags"))
            return changeFlag(r, BARCODE_FLAGS, key, keys.next(), set, barcodeFlags), KEY_HANDLED;
        if (keyIs(key, "Text")) {
            const wxString text =
                ruvo_unicode_charToStringASCII(slotPointer<const char>(keys.next()), BARCODE_TEXT_BYTES);
            // The field holds UTF-8 whichever key fills it, so the 8-bit text is converted on its
            // way in and the getter needs to decode only one form.
            ruvo_unicode_stringToCharUTF8(text, reinterpret_cast<char *>(&r[BARCODE_TEXT]), BARCODE_TEXT_BYTES);
            return KEY_HANDLED;
        }
        if (keyIs(key, "UTF8Text")) {
            putRecordTextUtf8(r, BARCODE_TEXT, BARCODE_TEXT_BYTES, slotPointer<const char>(keys.next()));
            return KEY_HANDLED;
        }
        return KEY_UNKNOWN;
    });
    if (rc != 1) return rc;
    return sendRecord(mode, target, uid, r, "pexo_pri_barcode.so");
}

int getPriBarcodeValues(int uid, int *count, keyListReader &keys) {
    (void)count;
    std::vector<uint8_t> r(BARCODE_SIZE, 0);
    if (!readForGetter(uid, r)) return RUVO_ERROR_INVALID_INPUT;
    // Points into r, which must not be resized while the lambda below uses it.
    const char *field = reinterpret_cast<const char *>(&r[BARCODE_TEXT]);
    int seen[2] = {0, 0};
    return walkKeys("PriBarcode", keys, false, nullptr, [&](const char *key) -> int {
        if (keyIs(key, "RawStructLen")) {
            if (int *out = slotPointer<int>(keys.next())) *out = static_cast<int>(BARCODE_SIZE);
            return KEY_HANDLED;
        }
        if (keyIs(key, "RawStruct")) {
            // The words and fields the plug-in keeps in network order come
            // in the host's; bytes 56 to 571 of the caller's buffer stay.
            if (uint8_t *out = slotPointer<uint8_t>(keys.next())) {
                for (uint32_t at : {0u, 2u, 4u}) {
                    const uint16_t v = ruvo_util_get_be16(&r[at]);
                    std::memcpy(out + at, &v, 2);
                }
                // Two single bytes, which have no byte order to change.
                out[6] = r[6];
                out[7] = r[7];
                auto field32 = [&](uint32_t at) {
                    const uint32_t v = ruvo_util_get_be32(&r[at]);
                    std::memcpy(out + at, &v, 4);
                };
                for (uint32_t at = 8; at <= 52; at += 4) field32(at);
                for (uint32_t at = 572; at <= 580; at += 4) field32(at);
                // The text field goes over whole, zeros included, so the caller's buffer must be
                // sized for the record and not for the text.
                std::memcpy(out + BARCODE_TEXT, field, BARCODE_TEXT_BYTES);
            }
            return KEY_HANDLED;
        }
        if (keyIs(key, "Text")) {
            if (char *out = slotPointer<char>(keys.next()))
                giveAscii(out, ruvo_unicode_charToStringUTF8(field, BARCODE_TEXT_BYTES), TEXT_OUT_BYTES);
            return KEY_HANDLED;
        }
        if (keyIs(key, "UTF8Text")) {
            // A stored text that fills the field ends at the field's end; the
            // caller's copy is always terminated.
            if (char *out = slotPointer<char>(keys.next())) {
                // The bounded search stops at the field's end, and the string adds the terminator
                // that c_str() needs below.
                const std::string stored(field, strnlen(field, BARCODE_TEXT_BYTES));
                std::vector<uint8_t> copy(BARCODE_TEXT_BYTES, 0);
                putRecordTextUtf8(copy, 0, BARCODE_TEXT_BYTES, stored.c_str());
                // Unlike "Text", which stops at 200 bytes, this can hand out up to 12800, so the
                // caller's buffer must allow for the longest stored text.
                giveText(out, std::vector<char>(copy.begin(), copy.end()));
            }
            return KEY_HANDLED;
        }
        // The first "X" and "Y" read the code's place, the second its far
        // corner (place plus size), as a create takes them.
        const int axis = keyIs(key, "X") ? 0 : keyIs(key, "Y") ? 1 : -1;
        if (axis >= 0) {
            if (seen[axis] >= 2) return KEY_UNKNOWN;
            const int32_t place = getRecord32(r, axis ? BARCODE_Y : BARCODE_X);
            const int32_t size = getRecord32(r, axis ? BARCODE_HEIGHT : BARCODE_WIDTH);
            // The count goes up with each read, so a place of 1000 and a size of 3000 answer 1000
            // first and 4000 second.
            return giveInt(keys, seen[axis]++ == 0 ? place : place + size);
        }
        for (const intKey &k : barcodeIntKeys)
            if (keyIs(key, k.key)) return giveInt(keys, getRecord32(r, k.offset));
        if (keyIs(key, "Symbology")) return giveInt(keys, ruvo_util_get_be16(&r[BARCODE_SYMBOLOGY]));
        // The whole word goes out as one number: "square" and "dotted" together read as 5.
        if (keyIs(key, "Flags")) return giveInt(keys, getRecord32(r, BARCODE_FLAGS));
        return KEY_UNKNOWN;
    });
}
