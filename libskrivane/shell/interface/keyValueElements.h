// Key/value element operations: a host names an element kind and passes
// (key, value) pairs; the kind's parser builds or edits the element
// plug-in's saved record and the record travels to the GUI thread as a
// canvas command. This header is what the kind parsers share.
#pragma once

#include <wx/string.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "model/value_slot.h"

class entityBase;
class entityPrimary;
class commandRelay;
struct projectData;

// At most this many keys of one list are looked at.
constexpr int KEY_LIST_LIMIT = 50;

// The request that carries a plug-in record to the GUI thread. It lives on
// the caller's stack; the receiving side copies the data.
struct elementCommandRequest {
    int parentUid = 0;  // for an update: the uid the element was found under
    unsigned *uid = nullptr;
    const void *data = nullptr;
    int size = 0;
    wxString library;
    int childKind = 0;  // 2 additional, 3 postprocessing
    // The element an update is for: primary, or attached to one (hatch,
    // post-processing, data input).
    entityBase *element = nullptr;
};

// Reads the 8-byte slots of a key list one after the other. A null key
// ends the list; nothing is read after it.
class keyListReader {
  public:
    explicit keyListReader(va_list list);
    ~keyListReader();
    keyListReader(const keyListReader &) = delete;
    keyListReader &operator=(const keyListReader &) = delete;

    valueSlot next();
    const char *nextKey() { return ended ? nullptr : endIfNull(slotPointer<const char>(next())); }

  private:
    const char *endIfNull(const char *key) {
        if (!key) ended = true;
        return key;
    }
    va_list args;
    bool ended = false;
};

enum class parseMode { create, modify };

// A kind's key parser: create (target = the uid target, uid = the parent
// uid of the list, used by the attached kinds) or modify (uid = the
// element, target = the count target).
typedef int (*elementKeyParser)(parseMode mode, unsigned *target, int uid, keyListReader &keys);
// A kind's getter: writes the values the keys ask for into the output
// pointers that follow them; count is the caller's count target (left 0).
typedef int (*elementValueGetter)(int uid, int *count, keyListReader &keys);

// What one key did: handled, not in the kind's key set, or a code that ends
// the call.
constexpr int KEY_HANDLED = 1;
constexpr int KEY_UNKNOWN = 0;

// The loop every parser runs: at most 50 keys; an unknown key is checked
// as a tag of kindName (a tag takes its value slot along when tagTakesPair)
// and anything else ends the call with 16. slotCounter, when given, counts
// every key slot read, the terminating null included.
template <typename F>
int walkKeys(const char *kindName, keyListReader &keys, bool tagTakesPair, unsigned *slotCounter, F onKey);

// Finds the element by uid in the whole tree and copies the first
// min(size, saved length) bytes of its plug-in's saved record into buffer.
// With points (recordKind 1 Bezier, 2 polygon) it copies size header bytes
// and appends the record's points. Null when no element has the uid.
entityBase *readElementData(projectData *project, int uid, uint8_t *buffer, uint32_t size,
                            std::vector<double> *points = nullptr, int recordKind = 0);
// Canvas command 2023: hands the record to the element's plug-in.
int requestSetElementData(entityBase *element, const void *data, uint32_t size);
// Canvas command 2021: a new primary element under the root, bound to library.
int requestCreateElement(unsigned *uid, const void *data, uint32_t size, const wxString &library);
// Canvas command 2020: an additional (kind 2) or postprocessing element under the parent.
int requestCreateChildElement(int parentUid, unsigned *uid, const void *data, uint32_t size, const wxString &library,
                              int childKind);
// Canvas command 2022: the parent's data-input element (record of 6564 bytes).
int requestCreateInputElement(int parentUid, unsigned *uid, const void *data, const wxString &library);

// 1 when key is the kind's own name (a tag), else 16 with a warning when
// the engine logs for debugging.
int checkElementTag(const char *kindName, const char *key);
// The "Unknown value" warning when the engine logs for debugging.
void warnUnknownValue(const char *key, const char *value);

// Installs the GUI-thread side of commands 2020 to 2023 unless a canvas
// already did.
void installElementDataCommands(commandRelay &relay);

// Big-endian fields of a working record.
void putRecord32(std::vector<uint8_t> &r, uint32_t offset, int32_t value);
int32_t getRecord32(const std::vector<uint8_t> &r, uint32_t offset);
void putRecordHeader(std::vector<uint8_t> &r, uint16_t version, uint16_t length);
void putRecord16(std::vector<uint8_t> &r, uint32_t offset, uint16_t value);
void putRecord8(std::vector<uint8_t> &r, uint32_t offset, uint8_t value);
// 8-bit text into a fixed field of width bytes, zero-padded. The field's
// last byte stays 0, so whoever reads the field finds its end inside it.
void putRecordText8(std::vector<uint8_t> &r, uint32_t offset, uint32_t width, const char *text);
// UTF-8 text into a fixed field the same way, whole sequences only.
void putRecordTextUtf8(std::vector<uint8_t> &r, uint32_t offset, uint32_t width, const char *text);

// What the kind parsers share.
bool keyIs(const char *key, const char *name);
// "LineMode" texts of the kinds that number their line modes 0 to 4.
extern const char *const lineModeTexts[5];

// A key whose text value is one of a fixed set: the index of the text is
// written as a field of width bytes (1, 2 or 4); any other text gives the
// unknown-value warning and leaves the field as it was.
void setTextChoice(std::vector<uint8_t> &r, uint32_t offset, const char *key, valueSlot value,
                   const char *const *choices, size_t count, uint32_t width);
template <size_t N>
void setTextChoice(std::vector<uint8_t> &r, uint32_t offset, const char *key, valueSlot value,
                   const char *const (&choices)[N], uint32_t width = 4) {
    setTextChoice(r, offset, key, value, choices, N, width);
}

// The texts of a flag word's bits.
struct flagName {
    const char *text;
    uint32_t bit;
};
// One "Flags" (set) or "ResetFlags" (clear) pair changes one bit of the
// big-endian flag word at offset; an unknown text warns and changes nothing.
void changeFlag(std::vector<uint8_t> &r, uint32_t offset, const char *key, valueSlot value, bool set,
                const flagName *names, size_t count);
template <size_t N>
void changeFlag(std::vector<uint8_t> &r, uint32_t offset, const char *key, valueSlot value, bool set,
                const flagName (&names)[N]) {
    changeFlag(r, offset, key, value, set, names, N);
}

// Starts a working record: the element's saved record on modify (16 when
// no element has the uid), version and length (the record's size) on create.
int startRecord(std::vector<uint8_t> &r, parseMode mode, int uid, uint16_t version, entityBase **element = nullptr);
// Sends a finished record: a new element bound to library on create, the
// element's new record on modify.
int sendRecord(parseMode mode, unsigned *target, int uid, const std::vector<uint8_t> &r, const char *library);

// The number of a text value among choices; otherwise the "Unknown value"
// warning and -1 (the caller leaves its field as it was).
int textChoice(const char *key, valueSlot value, const char *const *choices, size_t count);
template <size_t N>
int textChoice(const char *key, valueSlot value, const char *const (&choices)[N]) {
    return textChoice(key, value, choices, N);
}

// Kind parsers.
int parsePriLineKeys(parseMode mode, unsigned *target, int uid, keyListReader &keys);
int parsePriRectangleKeys(parseMode mode, unsigned *target, int uid, keyListReader &keys);
int parsePriTriangleKeys(parseMode mode, unsigned *target, int uid, keyListReader &keys);
int parsePriPolygonKeys(parseMode mode, unsigned *target, int uid, keyListReader &keys);
int parsePriBezierKeys(parseMode mode, unsigned *target, int uid, keyListReader &keys);
int parsePriCircleKeys(parseMode mode, unsigned *target, int uid, keyListReader &keys);
int parsePriSpiralKeys(parseMode mode, unsigned *target, int uid, keyListReader &keys);
int parsePriDotKeys(parseMode mode, unsigned *target, int uid, keyListReader &keys);
int parsePriSerPortKeys(parseMode mode, unsigned *target, int uid, keyListReader &keys);
int parseAddHatchKeys(parseMode mode, unsigned *target, int uid, keyListReader &keys);
int parsePostCurveKeys(parseMode mode, unsigned *target, int uid, keyListReader &keys);
int parsePostSineKeys(parseMode mode, unsigned *target, int uid, keyListReader &keys);
int parseInSerialKeys(parseMode mode, unsigned *target, int uid, keyListReader &keys);
int parseSkpqCustKeys(parseMode mode, unsigned *target, int uid, keyListReader &keys);

int parsePriTextKeys(parseMode mode, unsigned *target, int uid, keyListReader &keys);
int parsePriBarcodeKeys(parseMode mode, unsigned *target, int uid, keyListReader &keys);
int parsePriDelayKeys(parseMode mode, unsigned *target, int uid, keyListReader &keys);
int parsePriExtTrigKeys(parseMode mode, unsigned *target, int uid, keyListReader &keys);
int parsePriLaserOutKeys(parseMode mode, unsigned *target, int uid, keyListReader &keys);
int parsePriLaserInKeys(parseMode mode, unsigned *target, int uid, keyListReader &keys);
int parsePriMotionKeys(parseMode mode, unsigned *target, int uid, keyListReader &keys);
int parsePriZShifterKeys(parseMode mode, unsigned *target, int uid, keyListReader &keys);

// What getters write: an int into the int* of the key's value slot, the
// text of a stored choice into a char buffer of at most 128 bytes. Each
// answers KEY_HANDLED, or 16 for a null target or a stored number that has
// no text.
int giveInt(keyListReader &keys, int32_t value);
int giveTextChoice(keyListReader &keys, const char *key, int32_t value, const char *const *choices, size_t count);
template <size_t N>
int giveTextChoice(keyListReader &keys, const char *key, int32_t value, const char *const (&choices)[N]) {
    return giveTextChoice(keys, key, value, choices, N);
}

// Kind getters.
int getPriLineValues(int uid, int *count, keyListReader &keys);
int getPriRectangleValues(int uid, int *count, keyListReader &keys);
int getPriTriangleValues(int uid, int *count, keyListReader &keys);
int getPriPolygonValues(int uid, int *count, keyListReader &keys);
int getPriBezierValues(int uid, int *count, keyListReader &keys);
int getPriCircleValues(int uid, int *count, keyListReader &keys);
int getPriSpiralValues(int uid, int *count, keyListReader &keys);
int getPriDotValues(int uid, int *count, keyListReader &keys);
int getPriSerPortValues(int uid, int *count, keyListReader &keys);
int getPriDelayValues(int uid, int *count, keyListReader &keys);
int getPriExtTrigValues(int uid, int *count, keyListReader &keys);
int getPriLaserOutValues(int uid, int *count, keyListReader &keys);
int getPriLaserInValues(int uid, int *count, keyListReader &keys);
int getPriMotionValues(int uid, int *count, keyListReader &keys);
int getPriZShifterValues(int uid, int *count, keyListReader &keys);
int getPostCurveValues(int uid, int *count, keyListReader &keys);
int getPostSineValues(int uid, int *count, keyListReader &keys);
int getInSerialValues(int uid, int *count, keyListReader &keys);
int getAddHatchValues(int uid, int *count, keyListReader &keys);
int getSkpqCustValues(int uid, int *count, keyListReader &keys);
int getPriTextValues(int uid, int *count, keyListReader &keys);
int getPriBarcodeValues(int uid, int *count, keyListReader &keys);

template <typename F>
int walkKeys(const char *kindName, keyListReader &keys, bool tagTakesPair, unsigned *slotCounter, F onKey) {
    for (int n = 0; n < KEY_LIST_LIMIT; ++n) {
        const char *key = keys.nextKey();
        if (slotCounter) ++*slotCounter;
        if (!key) break;
        const int rc = onKey(key);
        if (rc == KEY_HANDLED) continue;
        if (rc != KEY_UNKNOWN) return rc;
        const int tag = checkElementTag(kindName, key);
        if (tag != 1) return tag;
        if (tagTakesPair) keys.next();
    }
    return 1;
}
