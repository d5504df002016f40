// Pen operations of the exported interface: a host adds pens and reads or
// changes their parameters by key, without the pen dialog. Keys write the
// live pen records of the project's nine pen lists directly, key by key.
// The project's data mutex is held meanwhile, since the marking engine and
// the pen dialog read the same records.
#include "shell/interface/penOperations.h"

#include <wx/string.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <new>

#include "model/penData.h"
#include "model/projectData.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_error.h"
#include "ruvo_unicode.h"
#include "model/value_slot.h"
#include "shell/interface/guardedCall.h"
#include "shell/interface/keyCatalogue.h"
#include "shell/interface/keyValueElements.h"
#include "skrivane.h"

namespace {

const char *const penTag = "Set/Modify Pen";

// Holds the data mutex for one scope. Without a project it hands the base class null, so having
// the lock doesn't prove that a project exists; findPen checks that afterwards.
class penLock : public ruvoMutexLocker {
  public:
    penLock() : ruvoMutexLocker(projectDataPtr ? projectDataPtr->dataMutex : nullptr) {}
};

// Returns a pointer into the live list, so callers keep a penLock for as long as they use it. Null
// covers a missing project or list and either index out of range. A host's pen -1 arrives as
// 4294967295 after the cast to unsigned and fails the size test.
penData *findPen(unsigned head, unsigned pen) {
    projectData *project = projectDataPtr;
    if (!project || head >= SKRV_HEAD_COUNT || !project->penLists[head]) return nullptr;
    penList &list = *project->penLists[head];
    return pen < list.size() ? list[pen] : nullptr;
}

// Through keyIs, so that the host reference's key catalogue sees these keys too.
const auto is = keyIs;

// Fields that a value key writes and reads as they are.
struct plainKey {
    const char *key;
    int32_t penData::*field;
};

// applyPenKey and skrv_get_pen_value share this table, so a new row makes a key both writable and
// readable. Values are stored unchecked. The table is searched before the special branches, so a
// key that needs a rule, such as JSpeed, must stay out of it.
const plainKey plainKeys[] = {
    {"Power", &penData::power},
    {"Frequency", &penData::frequency},
    {"LOffDelay", &penData::laserOffDelay},
    {"LOnDelay", &penData::laserOnDelay},
    {"PDelay", &penData::polygonDelay},
    {"Spotsize", &penData::spotSize},
    {"JDelay", &penData::jumpDelay},
    {"MDelay", &penData::markDelay},
    {"WobbleAmp", &penData::wobbleAmp},
    {"WobbleFreq", &penData::wobbleFreq},
    {"FPK", &penData::firstPulseKiller},
    {"StdByPLength", &penData::standbyPulseLength},
    {"StdByFreq", &penData::standbyFrequency},
    {"MaxZIncr", &penData::maxZIncrement},
    {"MaxZSpd", &penData::maxZSpeed},
    {"TabDepth", &penData::tabDepth},
    {"TabWidth", &penData::tabWidth},
    {"WobbleMode", &penData::wobbleMode},
    {"WobbleUpdateFreq", &penData::wobbleUpdateFreq},
};

const plainKey *findPlainKey(const char *key) {
    for (const plainKey &k : plainKeys)
        if (is(key, k.key)) return &k;
    return nullptr;
}

// Writes one key into the pen; KEY_UNKNOWN for a key outside the table.
int applyPenKey(penData &pen, const char *key, keyListReader &keys) {
    // Keys and values alternate in the argument list, so each branch that handles a key has to
    // take exactly one value with keys.next(). Otherwise the following value would be read as a
    // key.
    if (const plainKey *k = findPlainKey(key)) {
        pen.*(k->field) = slotInt(keys.next());
        return KEY_HANDLED;
    }
    if (is(key, "Colour") || is(key, "OffColour") || is(key, "Flags")) {
        const uint32_t value = slotUnsigned(keys.next());
        (is(key, "Colour") ? pen.colour : is(key, "OffColour") ? pen.offColour : pen.flags) = value;
        return KEY_HANDLED;
    }
    if (is(key, "JSpeed") || is(key, "MSpeed")) {
        // A speed of 0 or less would stall the scanner.
        const int32_t value = slotInt(keys.next());
        (is(key, "JSpeed") ? pen.jumpSpeed : pen.markSpeed) = value > 0 ? value : 1;
        return KEY_HANDLED;
    }
    if (is(key, "PLengthN")) {
        // Both pulse length fields are written together to keep them in step. A value of 1500
        // stores 1500 in pulseLengthNs and 1 in pulseLength, since the division drops the
        // remainder.
        const int32_t value = slotInt(keys.next());
        pen.pulseLengthNs = value;
        pen.pulseLength = value / 1000;
        return KEY_HANDLED;
    }
    if (is(key, "PLength")) {
        const int32_t value = slotInt(keys.next());
        // The reverse of PLengthN: a value of 20 stores 20 here and 20000 in pulseLengthNs.
        pen.pulseLength = value;
        pen.pulseLengthNs = static_cast<int32_t>(static_cast<int64_t>(value) * 1000);
        return KEY_HANDLED;
    }
    if (is(key, "HPeriod")) {
        // The value is read and dropped, which keeps the list aligned for the next key. Reading
        // this key back gives 0.
        keys.next();
        return KEY_HANDLED;
    }
    if (is(key, "WobbleAmpFuzz") || is(key, "WobbleFreqFuzz")) {
        const bool amp = is(key, "WobbleAmpFuzz");
        const int32_t value = slotInt(keys.next());
        // The fuzz must be strictly below the stored amplitude or frequency: with wobbleAmp at
        // 100, 99 is accepted and 100 refused. The comparison uses what the pen holds at this
        // moment, so a host that changes both in one list has to send WobbleAmp before
        // WobbleAmpFuzz.
        if (value >= (amp ? pen.wobbleAmp : pen.wobbleFreq)) return RUVO_ERROR_INVALID_INPUT;
        (amp ? pen.wobbleAmpFuzz : pen.wobbleFreqFuzz) = value;
        return KEY_HANDLED;
    }
    if (is(key, "Name")) {
        setPenName(pen, ruvo_unicode_charToStringASCII(slotPointer<const char>(keys.next())));
        return KEY_HANDLED;
    }
    // The value behind an unknown key is not consumed; parsePenKeys decides whether the key is the
    // closing tag or an error.
    return KEY_UNKNOWN;
}

int getPenName(unsigned head, unsigned index, char *buffer, int size, bool utf8) {
    penLock lock;
    const penData *pen = findPen(head, index);
    if (!pen || !buffer || size < 1) return RUVO_ERROR_INVALID_INPUT;
    const wxString name = getPenName(*pen);
    if (utf8)
        ruvo_unicode_stringToCharUTF8(name, buffer, size);
    else
        ruvo_unicode_stringToCharASCII(name, buffer, size);
    return RUVO_OK;
}

}  // namespace

// Takes the lock itself and looks the pen up again, so callers release their own lock first. Keys
// take effect one by one: when a later key is refused, the earlier ones stay written.
int parsePenKeys(unsigned head, unsigned index, int *count, keyListReader &keys) {
    (void)count;
    penLock lock;
    penData *pen = findPen(head, index);
    if (!pen) return RUVO_ERROR_INVALID_INPUT;
    // The limit bounds the reading of a list that lacks its end mark; reaching it still answers
    // RUVO_OK.
    for (int n = 0; n < KEY_LIST_LIMIT; ++n) {
        const char *key = keys.nextKey();
        if (!key) break;
        const int rc = applyPenKey(*pen, key, keys);
        if (rc == KEY_HANDLED) continue;
        if (rc != KEY_UNKNOWN) return rc;
        // The pen's own tag ends the list; anything else is an error.
        return checkElementTag(penTag, key);
    }
    return RUVO_OK;
}

// The pen is added and its index reported before the first key is read. If a key then fails, the
// call returns that error, but the new pen remains in the project and penIndex is valid.
int skrv_create_pen_list(unsigned head, int *penIndex, int *count, va_list list) {
    return guardedCall([&]() -> int {
        if (head >= SKRV_HEAD_COUNT || !projectDataPtr || !projectDataPtr->penLists[head])
            return RUVO_ERROR_INVALID_INPUT;
        int index;
        {
            penLock lock;
            wxString name;
            if (!addPen(&name, projectDataPtr)) return RUVO_ERROR_NO_MEMORY;
            // The new pen is taken to be the last of this head's list, so a list that has grown to
            // 10 pens gives index 9.
            index = static_cast<int>(projectDataPtr->penLists[head]->size()) - 1;
        }
        if (penIndex) *penIndex = index;
        if (count) *count = 0;
        keyListReader keys(list);
        return parsePenKeys(head, static_cast<unsigned>(index), count, keys);
    });
}

int skrv_create_pen(int head, int *penIndex, int *count, ...) {
    va_list list;
    va_start(list, count);
    const int rc = skrv_create_pen_list(static_cast<unsigned>(head), penIndex, count, list);
    va_end(list);
    return rc;
}

int skrv_modify_pen_list(unsigned head, unsigned pen, int *count, va_list list) {
    return guardedCall([&]() -> int {
        {
            penLock lock;
            // Checked up front so that a missing pen leaves count untouched. The lock is released
            // before the keys are parsed, and parsePenKeys therefore repeats the lookup.
            if (!findPen(head, pen)) return RUVO_ERROR_INVALID_INPUT;
        }
        if (count) *count = 0;
        keyListReader keys(list);
        return parsePenKeys(head, pen, count, keys);
    });
}

int skrv_modify_pen(int head, int pen, int *count, ...) {
    va_list list;
    va_start(list, count);
    const int rc = skrv_modify_pen_list(static_cast<unsigned>(head), static_cast<unsigned>(pen), count, list);
    va_end(list);
    return rc;
}

int skrv_get_pen_name(unsigned head, unsigned pen, char *buffer, int size) {
    return guardedCall([&]() -> int { return getPenName(head, pen, buffer, size, false); });
}

int skrv_get_pen_name_utf8(unsigned head, unsigned pen, char *buffer, int size) {
    return guardedCall([&]() -> int { return getPenName(head, pen, buffer, size, true); });
}

// Mirrors the keys of applyPenKey except Name, which is text and has its own getters. An unknown
// key leaves the output untouched. PLength is derived from the nanosecond field, so 1500 there
// reads as 1.
int skrv_get_pen_value(unsigned head, unsigned pen, const char *key, int *out) {
    return guardedCall([&]() -> int {
        penLock lock;
        const penData *p = findPen(head, pen);
        if (!p || !key || !out) return RUVO_ERROR_INVALID_INPUT;
        if (const plainKey *k = findPlainKey(key)) {
            *out = p->*(k->field);
        } else if (is(key, "Colour")) {
            *out = static_cast<int>(p->colour);
        } else if (is(key, "OffColour")) {
            *out = static_cast<int>(p->offColour);
        } else if (is(key, "Flags")) {
            *out = static_cast<int>(p->flags);
        } else if (is(key, "JSpeed")) {
            *out = p->jumpSpeed;
        } else if (is(key, "MSpeed")) {
            *out = p->markSpeed;
        } else if (is(key, "PLengthN")) {
            *out = p->pulseLengthNs;
        } else if (is(key, "PLength")) {
            *out = p->pulseLengthNs / 1000;
        } else if (is(key, "HPeriod")) {
            *out = 0;
        } else if (is(key, "WobbleAmpFuzz")) {
            *out = p->wobbleAmpFuzz;
        } else if (is(key, "WobbleFreqFuzz")) {
            *out = p->wobbleFreqFuzz;
        } else {
            return RUVO_ERROR_INVALID_INPUT;
        }
        return RUVO_OK;
    });
}

namespace {
// Exists to build the va_list that keyListReader needs, so that penKeys can run applyPenKey
// without a host call.
int probePen(penData &pen, ...) {
    va_list list;
    va_start(list, pen);
    keyListReader keys(list);
    const int rc = applyPenKey(pen, keys.nextKey(), keys);
    va_end(list);
    return rc;
}
}  // namespace

// Lists the keys by running applyPenKey once with a key that matches none. Every comparison then
// fails, control falls through all branches, and keyIs reports each name it was asked about. A new
// branch there appears here without further work, provided it compares through keyIs.
std::vector<std::string> penKeys() {
    keyCatalogue catalogue;
    // A scratch pen, so the probe needs neither the project nor its lock.
    penData pen{};
    setKeyCatalogue(&catalogue);
    probePen(pen, "\x01", 0, NULL);
    // The catalogue is a local object, so it must be detached before this function returns.
    setKeyCatalogue(nullptr);
    std::vector<std::string> keys;
    // Repeated names are dropped while the order of first comparison is kept, which puts the
    // table's keys first.
    for (const std::string &name : catalogue.names)
        if (std::find(keys.begin(), keys.end(), name) == keys.end()) keys.push_back(name);
    return keys;
}
