// The key/value element operations: the kind table, the exported create,
// modify and get, the element records read from plug-ins and the canvas
// commands that create and update plug-in elements in the GUI thread.
#include "shell/interface/keyValueElements.h"

#include <wx/icon.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <new>
#include <string>

#include "model/debug_log.h"
#include "model/elements/entityAttached.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityPrimary.h"
#include "model/elements/entityServices.h"
#include "model/elements/entityTreeRefresh.h"
#include "model/plugins/drvxExternalIOLib.h"
#include "model/projectData.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_error.h"
#include "ruvo_msgbox.h"
#include "ruvo_util.h"
#include "model/engine_init_data.h"
#include "model/commandRelay.h"
#include "shell/interface/elementKindsEngine.h"
#include "shell/interface/guardedCall.h"
#include "shell/interface/keyCatalogue.h"
#include "shell/window/MainWin.h"
#include "skrivane.h"

namespace {
// The catalogue being taken in this thread, or null (keyCatalogue.h).
thread_local keyCatalogue *takingCatalogue = nullptr;
}  // namespace

// Copies the caller's list, so the reader moves its own position. The destructor ends the copy,
// and the caller still has to end its own list.
keyListReader::keyListReader(va_list list) { va_copy(args, list); }

keyListReader::~keyListReader() { va_end(args); }

// Each call consumes one argument. Keys and values alternate in the host's list, so leaving a
// value unread makes the next read take it for a key.
valueSlot keyListReader::next() { return SKRV_VALUE_SLOT(args); }

// Stores the value big-endian. A write that does not fit wholly is dropped without a message: a
// 20-byte record accepts offset 16 but ignores offset 17.
void putRecord32(std::vector<uint8_t> &r, uint32_t offset, int32_t value) {
    if (offset + 4 <= r.size()) ruvo_util_put_be32(&r[offset], static_cast<uint32_t>(value));
}

// The counterpart of putRecord32. A word that does not lie wholly within the record reads as 0,
// which a caller cannot tell from a stored 0.
int32_t getRecord32(const std::vector<uint8_t> &r, uint32_t offset) {
    return offset + 4 <= r.size() ? static_cast<int32_t>(ruvo_util_get_be32(&r[offset])) : 0;
}

// Bytes 0 and 1 take the version, bytes 2 and 3 the length, both big-endian. A record shorter than
// 4 bytes is left as it is.
void putRecordHeader(std::vector<uint8_t> &r, uint16_t version, uint16_t length) {
    if (r.size() < 4) return;
    ruvo_util_put_be16(&r[0], version);
    ruvo_util_put_be16(&r[2], length);
}

// Returns the index of the first word that equals the text exactly, case included, or -1 after a
// warning. A null text takes the warning path too.
int textChoice(const char *key, valueSlot value, const char *const *choices, size_t count) {
    const char *text = slotPointer<const char>(value);
    // The words are noted before any comparison, so a catalogue receives the whole list even when
    // the text matches an early word or none.
    if (takingCatalogue)
        for (size_t i = 0; i < count; ++i) takingCatalogue->names.emplace_back(choices[i]);
    for (size_t i = 0; text && i < count; ++i)
        if (!std::strcmp(text, choices[i])) return static_cast<int>(i);
    warnUnknownValue(key, text);
    return -1;
}

void putRecord16(std::vector<uint8_t> &r, uint32_t offset, uint16_t value) {
    if (offset + 2 <= r.size()) ruvo_util_put_be16(&r[offset], value);
}

void putRecord8(std::vector<uint8_t> &r, uint32_t offset, uint8_t value) {
    if (offset < r.size()) r[offset] = value;
}

// Fills a fixed-width field. It is zeroed first, so no rest of a longer old text stays behind, and
// at most width - 1 bytes are copied, so a terminating zero remains. With width 8, "ABCDEFGHIJ" is
// stored as "ABCDEFG". A null text clears the field, and a field that passes the record's end is
// not touched.
void putRecordText8(std::vector<uint8_t> &r, uint32_t offset, uint32_t width, const char *text) {
    if (!width || offset + width > r.size()) return;
    std::memset(&r[offset], 0, width);
    if (text) std::memcpy(&r[offset], text, strnlen(text, width - 1));
}

// Keeps the same field rules as putRecordText8, but shortens a long text at a character boundary
// instead of at a byte.
void putRecordTextUtf8(std::vector<uint8_t> &r, uint32_t offset, uint32_t width, const char *text) {
    if (!width || offset + width > r.size()) return;
    std::memset(&r[offset], 0, width);
    if (!text) return;
    size_t n = strnlen(text, width - 1);
    // A sequence cut at the field's end would read as a broken character.
    if (n == width - 1 && text[n] != 0) {
        // text[n] is the first byte left out. If it is a continuation byte, its character began
        // earlier, so the loop steps back to the lead byte. With width 4 and the bytes 61 62 C3
        // A9, n is 3 and text[3] is A9; start moves to 2 and only "ab" is kept. If text[n] begins
        // a character, nothing moves.
        size_t start = n;
        while (start > 0 && (static_cast<uint8_t>(text[start]) & 0xC0) == 0x80) --start;
        n = start;
    }
    std::memcpy(&r[offset], text, n);
}

// Used for reading values back: the slot after a key holds the host's pointer, and the value is
// written through it. The slot is consumed even when the pointer is null, which is answered with
// the error.
int giveInt(keyListReader &keys, int32_t value) {
    int *out = slotPointer<int>(keys.next());
    if (!out) return RUVO_ERROR_INVALID_INPUT;
    *out = value;
    return KEY_HANDLED;
}

// The reverse of textChoice: turns a stored index into its word and writes that into the host's
// buffer.
int giveTextChoice(keyListReader &keys, const char *key, int32_t value, const char *const *choices, size_t count) {
    char *out = slotPointer<char>(keys.next());
    if (!out) return RUVO_ERROR_INVALID_INPUT;
    // The value indexes the array directly, so a negative one, or one at count or above, is
    // reported and refused. The host's buffer is not written in that case.
    if (value < 0 || static_cast<size_t>(value) >= count) {
        warnUnknownValue(key, std::to_string(value).c_str());
        return RUVO_ERROR_INVALID_INPUT;
    }
    // At most 127 bytes and the terminating zero are written, so a host buffer of 128 bytes holds
    // any word.
    constexpr size_t limit = 128;
    const size_t n = strnlen(choices[value], limit - 1);
    std::memcpy(out, choices[value], n);
    out[n] = 0;
    return KEY_HANDLED;
}

// Only the pointer is kept, so the catalogue must stay alive until null is set. The variable is
// per thread; parsers running in other threads note nothing into it.
void setKeyCatalogue(keyCatalogue *catalogue) { takingCatalogue = catalogue; }

// The name is noted whether or not it matches. A parser that compares a key by any other means
// leaves that key out of the catalogue.
bool keyIs(const char *key, const char *name) {
    if (takingCatalogue) takingCatalogue->names.emplace_back(name);
    return std::strcmp(key, name) == 0;
}

// The order carries meaning: given this array, textChoice returns 2 for "dashed", and
// giveTextChoice turns 2 back into "dashed". A word moved or inserted changes what stored numbers
// mean.
const char *const lineModeTexts[5] = {"continuous", "lines", "dashed", "dotted", "cust"};

// Stores the index of the chosen word in a field of 1, 2 or 4 bytes; a width other than 1 or 2 is
// written as 4. An unknown word leaves the field's former value, after the warning textChoice
// gives.
void setTextChoice(std::vector<uint8_t> &r, uint32_t offset, const char *key, valueSlot value,
                   const char *const *choices, size_t count, uint32_t width) {
    const int i = textChoice(key, value, choices, count);
    if (i < 0) return;
    if (width == 1)
        putRecord8(r, offset, static_cast<uint8_t>(i));
    else if (width == 2)
        putRecord16(r, offset, static_cast<uint16_t>(i));
    else
        putRecord32(r, offset, static_cast<int32_t>(i));
}

// Sets or clears the one flag that the text names, in a 32-bit word of the record. An unknown or
// null text changes nothing and gives a warning.
void changeFlag(std::vector<uint8_t> &r, uint32_t offset, const char *key, valueSlot value, bool set,
                const flagName *names, size_t count) {
    const char *text = slotPointer<const char>(value);
    if (takingCatalogue)
        for (size_t i = 0; i < count; ++i) takingCatalogue->names.emplace_back(names[i].text);
    for (size_t i = 0; text && i < count; ++i) {
        if (std::strcmp(text, names[i].text) != 0) continue;
        // The word is read, changed and written back so that its other bits survive. Clearing bit
        // 4 in a word of 5 leaves 1; setting bit 2 in it gives 7.
        uint32_t word = static_cast<uint32_t>(getRecord32(r, offset));
        word = set ? (word | names[i].bit) : (word & ~names[i].bit);
        putRecord32(r, offset, static_cast<int32_t>(word));
        return;
    }
    warnUnknownValue(key, text);
}

// Prepares the record a parser then fills key by key. A modify starts from the element's saved
// data, so fields whose keys the host does not pass keep their values. Otherwise the record keeps
// the caller's contents and gets a header with the version and its own size, which must fit in 16
// bits.
int startRecord(std::vector<uint8_t> &r, parseMode mode, int uid, uint16_t version, entityBase **element) {
    if (mode == parseMode::modify) {
        // If the element saved fewer bytes than r holds, the tail of r keeps what the caller put
        // there, so defaults should be in place before this call.
        entityBase *found = readElementData(projectDataPtr, uid, r.data(), static_cast<uint32_t>(r.size()));
        if (!found) return RUVO_ERROR_INVALID_INPUT;
        if (element) *element = found;
        return RUVO_OK;
    }
    putRecordHeader(r, version, static_cast<uint16_t>(r.size()));
    return RUVO_OK;
}

// Hands the finished record over as a canvas command. On a create, target receives the new uid; on
// a modify, uid selects the element and the library is not used.
int sendRecord(parseMode mode, unsigned *target, int uid, const std::vector<uint8_t> &r, const char *library) {
    if (mode == parseMode::create)
        return requestCreateElement(target, r.data(), static_cast<uint32_t>(r.size()), library);
    // With a null buffer and size 0 nothing is copied; the call serves to find the element by its
    // uid again.
    entityBase *element = readElementData(projectDataPtr, uid, nullptr, 0);
    if (!element) return RUVO_ERROR_INVALID_INPUT;
    return requestSetElementData(element, r.data(), static_cast<uint32_t>(r.size()));
}

namespace {

// Messages are for developers: only with "InitDebugLog", or when the engine
// was never started properly (no init record).
bool debugMessages() { return !engineInitPtr || engineInitPtr->debugLog; }

// Holds the project's element mutex for as long as the object lives. Without a project it hands a
// null mutex to the base class.
class treeLock : public ruvoMutexLocker {
  public:
    treeLock() : ruvoMutexLocker(projectDataPtr ? projectDataPtr->entityMutex : nullptr) {}
};

// Returns null for a missing project, a missing root or an unknown uid. The pointer is only sure
// to stay valid while the caller keeps the tree from changing.
entityBase *findElement(projectData *project, int uid) {
    if (!project || !project->rootGroup) return nullptr;
    return project->rootGroup->findByUid(static_cast<uint32_t>(uid), false);
}

// One row ties a kind's name to the ways it is created, recognised, parsed and read. The row is
// chosen by name on create, and by the existing element on modify and get.
struct kindRow {
    const char *name;
    const char *library;        // library passed on create; null: no create
    const char *recognition;    // substring of the library path on modify and get; null: none
    elementKeyParser parser;    // null: the kind's keys are not built in this engine yet
    elementValueGetter getter;  // null: the kind has no getter (or it is not built yet)
    int elementType;            // engine-class kinds: the element type that selects them; 0: none
};

// The library names carry ".so"; binding matches by base name. The
// serial-port kind has no create but is recognised by its one library name.
// Slice and split groups are never created by keys.
const kindRow kindTable[] = {
    {"PriBarcode", "pexo_pri_barcode.so", "pexo_pri_barcode", parsePriBarcodeKeys, getPriBarcodeValues, 0},
    {"PriBezier", "pexo_pri_bezier.so", "pexo_pri_bezier", parsePriBezierKeys, getPriBezierValues, 0},
    {"PriCircle", "pexo_pri_circle.so", "pexo_pri_circle", parsePriCircleKeys, getPriCircleValues, 0},
    {"PriDelay", "pexo_pri_delay.so", "pexo_pri_delay", parsePriDelayKeys, getPriDelayValues, 0},
    {"PriDot", "pexo_pri_dot.so", "pexo_pri_dot", parsePriDotKeys, getPriDotValues, 0},
    {"PriExtTrig", "pexo_pri_exttrigger.so", "pexo_pri_exttrigger", parsePriExtTrigKeys, getPriExtTrigValues, 0},
    {"PriSerPort", nullptr, "pexo_pri_serialport", parsePriSerPortKeys, getPriSerPortValues, 0},
    {"PriLaserOut", "pexo_pri_laseroutput.so", "pexo_pri_laseroutput", parsePriLaserOutKeys, getPriLaserOutValues, 0},
    // Laser inputs are read back; a modify answers 16 (their parser only creates).
    {"PriLaserIn", "pexo_pri_laserinput.so", "pexo_pri_laserinput", parsePriLaserInKeys, getPriLaserInValues, 0},
    {"PriLine", "pexo_pri_line.so", "pexo_pri_line", parsePriLineKeys, getPriLineValues, 0},
    {"PriMotion", "pexo_pri_motion", "pexo_pri_motion", parsePriMotionKeys, getPriMotionValues, 0},
    {"PriPolygon", "pexo_pri_polygon.so", "pexo_pri_polygon", parsePriPolygonKeys, getPriPolygonValues, 0},
    {"PriRectangle", "pexo_pri_rectangle.so", "pexo_pri_rectangle", parsePriRectangleKeys, getPriRectangleValues, 0},
    {"PriSpiral", "pexo_pri_spiral.so", "pexo_pri_spiral", parsePriSpiralKeys, getPriSpiralValues, 0},
    {"PriText", "pexo_pri_text.so", "pexo_pri_text", parsePriTextKeys, getPriTextValues, 0},
    {"PriTriangle", "pexo_pri_triangle.so", "pexo_pri_triangle", parsePriTriangleKeys, getPriTriangleValues, 0},
    {"PriZShifter", "pexo_pri_zshifter.so", "pexo_pri_zshifter", parsePriZShifterKeys, getPriZShifterValues, 0},
    {"PriEmpty", nullptr, nullptr,
     [](parseMode, unsigned *target, int, keyListReader &) { return createEmptyPrimaryElement(target); }, nullptr, 0},
    {"AddHatch", "pexo_add_hatch.so", "pexo_add_hatch", parseAddHatchKeys, getAddHatchValues, 0},
    {"PostCurve", "pexo_post_curve.so", "pexo_post_curve", parsePostCurveKeys, getPostCurveValues, 0},
    {"PostSine", "pexo_post_sine.so", "pexo_post_sine", parsePostSineKeys, getPostSineValues, 0},
    {"SkpqCust", nullptr, nullptr, parseSkpqCustKeys, getSkpqCustValues, 0},
    {"InSerial", "pexo_input_serialnum.so", "pexo_input_serialnum", parseInSerialKeys, getInSerialValues, 0},
    {"ScannerBitmap", nullptr, nullptr, parseScannerBitmapKeys, getScannerBitmapValues, ENTITY_TYPE_SCANNER_BITMAP},
    {"SliceGroup", nullptr, nullptr, parseSliceGroupKeys, getSliceGroupValues, ENTITY_TYPE_SLICE_GROUP},
    {"SplitGroup", nullptr, nullptr, parseSplitGroupKeys, getSplitGroupValues, ENTITY_TYPE_SPLIT_GROUP},
};

// The name must not be null, since it goes straight into strcmp. The returned row belongs to the
// constant table and stays valid.
const kindRow *rowNamed(const char *name) {
    for (const kindRow &row : kindTable)
        if (!std::strcmp(row.name, name)) return &row;
    return nullptr;
}

// The kind of an existing element: engine classes by type, legacy plug-ins
// as "SkpqCust", the others by their library path. Null: not a kind.
// Call with the tree locked.
const kindRow *rowOfElement(entityBase *element) {
    // Types are tested first because these kinds are told by their class alone and may have no
    // library. Rows with type 0 are skipped, so they cannot match here.
    for (const kindRow &row : kindTable)
        if (row.elementType && element->type == row.elementType) return &row;
    if (!element->library) return nullptr;
    // This comes before the path search, so a legacy plug-in is "SkpqCust" whatever its file is
    // called.
    if (element->library->isLegacyPlugin()) return rowNamed("SkpqCust");
    // The first row whose text occurs anywhere in the path wins. A new row whose recognition text
    // contains another row's text must therefore stand before that row, or it is never reached.
    const wxString path = element->library->getPath();
    for (const kindRow &row : kindTable)
        if (row.recognition && path.Contains(row.recognition)) return &row;
    return nullptr;
}

// Kinds that can be created, beside those with a library.
bool createsWithoutLibrary(const char *name) {
    return !std::strcmp(name, "PriEmpty") || !std::strcmp(name, "SkpqCust") || !std::strcmp(name, "ScannerBitmap");
}

// The log entry is written every time, the message box appears only when an init record exists and
// has debugLog set.
void parentError(const wxString &text) {
    writeLog(5, "%s", static_cast<const char *>(text.utf8_str()));
    if (engineInitPtr && engineInitPtr->debugLog)
        ruvoMessageBox(nullptr, isMessageBoxEnabled(engineInitPtr), text, "Error", wxOK | wxICON_ERROR);
}

int kindNotBuilt(const char *name) {
    writeLog(3, "Element kind \"%s\": its keys are not available yet", name);
    return RUVO_ERROR_NOT_SUPPORTED;
}

// Reads the kind and the parent uid, in that order, and leaves the reader at the first key for the
// kind's parser. The kind is settled before any key is read, because only its parser knows what
// the later arguments are.
int createList(unsigned *uid, va_list list) {
    keyListReader keys(list);
    const char *kind = slotPointer<const char>(keys.next());
    const int parentUid = slotInt(keys.next());  // only the attached kinds use it
    // Cleared before any check, so a host that ignores the return code sees 0 and not an old uid
    // after a refusal.
    if (uid) *uid = 0;
    if (kind) {
        for (const kindRow &row : kindTable) {
            if (std::strcmp(row.name, kind) != 0) continue;
            // A known kind that cannot be created leaves the loop and is reported below like an
            // unknown tag.
            if (!row.library && !createsWithoutLibrary(row.name)) break;
            if (!row.parser) return kindNotBuilt(row.name);
            // 0 (and -1) name the project's root. Any other parent must
            // exist: an element the host meant for a parent that is gone must
            // not turn up somewhere else.
            if (parentUid != 0 && parentUid != -1) {
                // The lock covers the lookup only. It is released before the parser runs, since
                // the parser may pass a command on to the GUI thread.
                bool found;
                {
                    treeLock lock;
                    found = findElement(projectDataPtr, parentUid) != nullptr;
                }
                if (!found) {
                    parentError(wxString::Format("Could not find parent element with UID %d", parentUid));
                    return RUVO_ERROR_INVALID_INPUT;
                }
            }
            // On a create the parser's third argument is the parent's uid; on a modify the same
            // argument is the uid of the element itself.
            return row.parser(parseMode::create, uid, parentUid, keys);
        }
    }
    if (engineInitPtr && engineInitPtr->debugLog)
        ruvoMessageBox(nullptr, isMessageBoxEnabled(engineInitPtr),
                       wxString("Unknown element tag \"") + wxString::FromUTF8(kind ? kind : "") + "\" found!", "Error",
                       wxOK | wxICON_ERROR);
    return RUVO_ERROR_INVALID_INPUT;
}

// Finds the element's kind under the lock, runs its parser without the lock, then locks again to
// mark the element stale.
int modifyList(int uid, unsigned *count, va_list list) {
    if (count) *count = 0;
    const kindRow *match = nullptr;
    {
        treeLock lock;
        entityBase *element = findElement(projectDataPtr, uid);
        if (!element) return RUVO_ERROR_INVALID_INPUT;
        match = rowOfElement(element);
        // An element with a library but no matching row goes on: no key is read and the error is
        // returned, but it is still marked stale below.
        if (!match && !element->library) return RUVO_ERROR_INVALID_INPUT;
    }
    int rc = RUVO_ERROR_INVALID_INPUT;
    if (match) {
        keyListReader keys(list);
        rc = match->parser ? match->parser(parseMode::modify, count, uid, keys) : kindNotBuilt(match->name);
    }
    // Output, statistics and box are regenerated before their next use,
    // whatever the parser did.
    treeLock lock;
    // The element is looked up anew because the tree was unlocked while the parser ran, so the
    // earlier pointer may no longer be valid.
    if (entityBase *again = findElement(projectDataPtr, uid)) again->markStale();
    return rc;
}

// Chooses the row as modifyList does, then lets the getter write each value through the pointers
// in the host's list. Nothing is marked stale, as reading changes no element.
int getList(int uid, int *count, va_list list) {
    if (count) *count = 0;
    const kindRow *match = nullptr;
    {
        treeLock lock;
        entityBase *element = findElement(projectDataPtr, uid);
        if (!element) return RUVO_ERROR_INVALID_INPUT;
        match = rowOfElement(element);
    }
    if (!match) return RUVO_ERROR_INVALID_INPUT;
    if (match->getter) {
        keyListReader keys(list);
        return match->getter(uid, count, keys);
    }
    // The empty element has no keys.
    return RUVO_ERROR_INVALID_INPUT;
}

// A host changed the element tree: the views show it at once (their cached
// pictures are stale), and closing the window asks before it is lost.
void afterTreeChange() {
    // Clearing the flag marks the project as having unsaved changes. The view hook is optional and
    // is called only when one is set.
    projectSavedFlag = false;
    if (entityHost.refreshViews) entityHost.refreshViews(1, 0);
}

// GUI-thread side of the element commands.
int createPluginElement(commandRelay::command &cmd) {
    auto *request = static_cast<elementCommandRequest *>(cmd.request);
    if (!request) return RUVO_ERROR_INVALID_INPUT;
    if (request->uid) *request->uid = 0;
    projectData *project = projectDataPtr;
    if (!project || !project->rootGroup) return RUVO_ERROR_INVALID_INPUT;
    entityGroup *root = project->rootGroup;
    // The nothrow form returns null when memory runs out, so the host gets an error code instead
    // of an exception.
    entityPrimary *element = new (std::nothrow) entityPrimary(engineInitPtr, project, root);
    if (!element) return RUVO_ERROR_NO_MEMORY;
    const int rc = element->attachPlugin(root, request->library, static_cast<uint32_t>(request->size), request->data,
                                         true, false, false);
    if (rc != RUVO_OK) {
        // Until the plug-in is attached the element belongs to this function, so a failed attach
        // must delete it here. The host's uid is still 0 then.
        delete element;
        return rc;
    }
    // The order matters: the output is made first, then the root's box is updated with the new
    // element in the tree, and the uid is given out only once both are done.
    if (element->geometry) element->updateOutput(true, false, false);
    root->updateBoundingBox(nullptr);
    if (request->uid) *request->uid = element->uid;
    afterTreeChange();
    return RUVO_OK;
}

int setPluginData(commandRelay::command &cmd) {
    auto *request = static_cast<elementCommandRequest *>(cmd.request);
    if (!request || !request->element) return RUVO_ERROR_INVALID_INPUT;
    // The element was found in the caller's thread: it must still be in the
    // tree under its uid when the command runs.
    entityBase *element = findElement(projectDataPtr, request->parentUid);
    // In this command parentUid carries the element's own uid. The request's pointer is only
    // compared, not followed, until the lookup has returned the same address; a deleted element,
    // or another one under that uid, ends here.
    if (element != request->element) return RUVO_ERROR_INVALID_INPUT;
    drvxExternalIOLib *lib = element->library;
    if (!lib) return RUVO_ERROR_INVALID_INPUT;
    const uint32_t size = static_cast<uint32_t>(request->size);
    // A plug-in that offers setParameters gets the record through it, any other through
    // setLoadedData. The recalculation follows only when the data was accepted.
    int rc = lib->hasSetParameters() ? lib->setParameters(element, size, request->data, true)
                                     : lib->setLoadedData(element, size, request->data);
    if (rc == RUVO_OK && lib->hasRecalculate()) rc = lib->recalculate(element, 0);
    // From here on the steps run even when the plug-in returned an error, as it may have taken
    // part of the data. That error is still what the caller gets.
    element->markStale();
    // What hangs on a primary element is made again from its new outline;
    // a post-processing tool changes its parent's output.
    if (element->type == ENTITY_TYPE_PRIMARY) invalidateDependents(element->getSubElements(), element, false);
    if (element->type == ENTITY_TYPE_POSTPROC && element->parent) element->parent->markStale();
    if (element->geometry) element->updateOutput(true, false, false);
    // Only a group has a bounding box to update here; with a parent of another class the cast
    // gives null and the step is skipped.
    if (element->parent)
        if (entityGroup *group = dynamic_cast<entityGroup *>(element->parent)) group->updateBoundingBox(nullptr);
    afterTreeChange();
    return rc;
}

// Binds a new attached element to its plug-in; it joins its parent there.
// On failure it is taken off the parent again and deleted (uid 0).
int bindAttached(elementCommandRequest *request, entityBase *parent, entityBase *element, bool recalculate) {
    // The parent was already given to the element's constructor, so no group is passed. Additional
    // and input elements ask for a recalculation here, post-processing tools do not.
    const int rc = element->attachPlugin(nullptr, request->library, static_cast<uint32_t>(request->size), request->data,
                                         true, false, recalculate);
    if (rc != RUVO_OK) {
        if (entityPrimary *owner = dynamic_cast<entityPrimary *>(parent)) {
            // A failed attach may have come before or after the element joined, so its place is
            // checked first. The input pointer and the tree item must go before the delete, or
            // they would refer to freed memory.
            if (owner->inputElement == element) {
                owner->inputElement = nullptr;
                if (hasElementTree() && entityHost.removeElementItem) entityHost.removeElementItem(element);
            }
            if (entityGroup *sub = owner->subElements) sub->removeChild(element, false, false);
        }
        delete element;
        return rc;
    }
    if (element->geometry) element->updateOutput(true, false, false);
    if (request->uid) *request->uid = element->uid;
    afterTreeChange();
    return RUVO_OK;
}

// The parent a request names, or null after the message when it is missing
// or of a type the command does not attach to.
entityBase *requestParent(const elementCommandRequest &request, bool (*acceptable)(const entityBase &)) {
    // The lookup is repeated inside the command, because the parent may have been removed between
    // the host's call and this point.
    entityBase *parent = findElement(projectDataPtr, request.parentUid);
    if (!parent) {
        parentError(wxString::Format("Could not find parent element with UID %d", request.parentUid));
        return nullptr;
    }
    if (!acceptable(*parent)) {
        parentError("Parent element has illegal type!");
        return nullptr;
    }
    return parent;
}

// Command 2020: an additional element (kind 2) or a post-processing tool
// (any other kind) under a primary element, a slice or a group.
int createChildElement(commandRelay::command &cmd) {
    auto *request = static_cast<elementCommandRequest *>(cmd.request);
    if (!request) return RUVO_ERROR_INVALID_INPUT;
    if (request->uid) *request->uid = 0;
    entityBase *parent = requestParent(*request, [](const entityBase &p) {
        return p.type == ENTITY_TYPE_PRIMARY || p.type == ENTITY_TYPE_SLICE || p.isGroupKind();
    });
    if (!parent) return RUVO_ERROR_INVALID_INPUT;
    entityBase *element;
    // The kind decides the class and also whether bindAttached recalculates: 2 gives an additional
    // element with recalculation, any other number a post-processing tool without it.
    if (request->childKind == 2)
        element = new (std::nothrow) entityAdditional(engineInitPtr, projectDataPtr, parent);
    else
        element = new (std::nothrow) entityPostproc(engineInitPtr, projectDataPtr, parent);
    if (!element) return RUVO_ERROR_NO_MEMORY;
    const bool additional = request->childKind == 2;
    const int rc = bindAttached(request, parent, element, additional);
    // A post-processing tool alters what its parent puts out, so the parent is marked stale. An
    // additional element leaves the parent's own output as it was.
    if (rc == RUVO_OK && !additional) parent->markStale();
    return rc;
}

// Command 2022: the data-input element of a primary element that has none.
int createInputElement(commandRelay::command &cmd) {
    auto *request = static_cast<elementCommandRequest *>(cmd.request);
    if (!request) return RUVO_ERROR_INVALID_INPUT;
    if (request->uid) *request->uid = 0;
    entityBase *parent = requestParent(*request, [](const entityBase &p) { return p.type == ENTITY_TYPE_PRIMARY; });
    if (!parent) return RUVO_ERROR_INVALID_INPUT;
    // A primary element holds a single input, so a second one is refused before anything is
    // allocated.
    if (parent->getInputElement()) {
        parentError("Parent already has an input element!");
        return RUVO_ERROR_INVALID_INPUT;
    }
    entityInput *element = new (std::nothrow) entityInput(engineInitPtr, projectDataPtr, parent);
    if (!element) return RUVO_ERROR_NO_MEMORY;
    return bindAttached(request, parent, element, true);
}

}  // namespace

// Copies an element's saved data into the buffer and returns the element, or null when the uid is
// unknown. The lock ends with this function, so later users of the pointer must check it again, as
// setPluginData does.
entityBase *readElementData(projectData *project, int uid, uint8_t *buffer, uint32_t size, std::vector<double> *points,
                            int recordKind) {
    treeLock lock;
    entityBase *element = findElement(project, uid);
    if (!element) return nullptr;
    std::vector<uint8_t> saved;
    // A plug-in that saves nothing reads as an empty record.
    if (element->library && !element->library->getSaveData(element, &saved)) saved.clear();
    // The shorter of the two sizes is copied and the rest of the buffer is not cleared: with a
    // size of 100 and 60 saved bytes, the last 40 keep the caller's contents. With nothing to
    // copy, the buffer may be null.
    const uint32_t copied = static_cast<uint32_t>(std::min<size_t>(size, saved.size()));
    if (copied) std::memcpy(buffer, saved.data(), copied);
    // Points are read only on request and for record kinds 1 and 2. They follow the fixed part,
    // whose length is the size passed in, so that size must be exact for them to be found.
    if (points && (recordKind == 1 || recordKind == 2)) {
        const uint32_t countAt = recordKind == 2 ? 16 : 20;
        if (saved.size() >= size && saved.size() >= countAt + 4) {
            const int32_t stated = static_cast<int32_t>(ruvo_util_get_be32(&saved[countAt]));
            // Never more points than the record holds.
            const uint64_t held = (saved.size() - size) / 12;
            // A negative count gives no points. With a fixed part of 100 bytes and 148 saved, 48
            // bytes remain, which hold 4 points; a stated count of 10 is then reduced to 4.
            const uint64_t count = stated > 0 ? std::min<uint64_t>(uint64_t(stated), held) : 0;
            for (uint64_t i = 0; i < count; ++i) {
                const uint8_t *p = &saved[size + 12 * i];
                // Each point is three signed big-endian words, so it takes 12 bytes and adds three
                // doubles to the vector, which is appended to and not cleared.
                for (int c = 0; c < 3; ++c) points->push_back(static_cast<int32_t>(ruvo_util_get_be32(p + 4 * c)));
            }
        }
    }
    return element;
}

// Passes both the pointer and the uid, so that the handler can check that they still belong
// together when it runs.
int requestSetElementData(entityBase *element, const void *data, uint32_t size) {
    elementCommandRequest request;
    request.data = data;
    request.size = static_cast<int>(size);
    request.element = element;
    if (!element) return RUVO_ERROR_INVALID_INPUT;
    request.parentUid = static_cast<int>(element->uid);
    // The handlers are installed before each execute, so a request does not depend on an earlier
    // setup call.
    installElementDataCommands(canvasCommandRelay());
    return canvasCommandRelay().execute(TOOLBAR_CMD_SET_ELEMENT_DATA, static_cast<void *>(&request));
}

// The request lies on this stack and refers to the caller's data without copying it. The data and
// the uid variable must stay valid until execute returns.
int requestCreateElement(unsigned *uid, const void *data, uint32_t size, const wxString &library) {
    elementCommandRequest request;
    request.uid = uid;
    request.data = data;
    request.size = static_cast<int>(size);
    request.library = library;
    installElementDataCommands(canvasCommandRelay());
    return canvasCommandRelay().execute(TOOLBAR_CMD_CREATE_ELEMENT, static_cast<void *>(&request));
}

// Here parentUid really names the parent, unlike in requestSetElementData, and childKind selects
// the class that createChildElement builds.
int requestCreateChildElement(int parentUid, unsigned *uid, const void *data, uint32_t size, const wxString &library,
                              int childKind) {
    elementCommandRequest request;
    request.parentUid = parentUid;
    request.uid = uid;
    request.data = data;
    request.size = static_cast<int>(size);
    request.library = library;
    request.childKind = childKind;
    installElementDataCommands(canvasCommandRelay());
    return canvasCommandRelay().execute(TOOLBAR_CMD_CREATE_CHILD_ELEMENT, static_cast<void *>(&request));
}

int requestCreateInputElement(int parentUid, unsigned *uid, const void *data, const wxString &library) {
    elementCommandRequest request;
    request.parentUid = parentUid;
    request.uid = uid;
    request.data = data;
    // The size is fixed and not a parameter, so data must point to a record of 6564 bytes.
    request.size = 6564;
    request.library = library;
    installElementDataCommands(canvasCommandRelay());
    return canvasCommandRelay().execute(TOOLBAR_CMD_CREATE_INPUT_ELEMENT, static_cast<void *>(&request));
}

// Returns 1 when the key is the kind's own name, otherwise the invalid-input error. The messages
// depend on debugMessages, the returned code does not.
int checkElementTag(const char *kindName, const char *key) {
    if (key && kindName && !std::strcmp(key, kindName)) return 1;
    if (debugMessages()) {
        const wxString text = wxString("Unknown tag \"") + wxString::FromUTF8(key ? key : "") +
                              "\" found for element \"" + wxString::FromUTF8(kindName ? kindName : "") + "\"";
        writeLog(5, "%s", static_cast<const char *>(text.utf8_str()));
        commandRelay &relay = canvasCommandRelay();
        // The warning goes through the relay, and only when a handler is there; without one the
        // log entry is all that remains.
        if (relay.hasHandler(TOOLBAR_CMD_SHOW_WARNING)) relay.execute(TOOLBAR_CMD_SHOW_WARNING, text);
    }
    return RUVO_ERROR_INVALID_INPUT;
}

// Shared by textChoice, giveTextChoice and changeFlag. It only informs: the caller decides what
// the unknown value leads to. Null texts are shown as empty ones.
void warnUnknownValue(const char *key, const char *value) {
    if (!debugMessages()) return;
    const wxString text = wxString("Unknown value \"") + wxString::FromUTF8(value ? value : "") +
                          "\" found for tag \"" + wxString::FromUTF8(key ? key : "") + "\"";
    ruvoMessageBox(nullptr, isMessageBoxEnabled(engineInitPtr), text, "Warning", wxOK | wxICON_WARNING);
}

// Links each command number to its handler. A new element command needs an entry here, since the
// request functions rely on this call alone.
void installElementDataCommands(commandRelay &relay) {
    relay.setDefaultHandler(TOOLBAR_CMD_CREATE_ELEMENT, createPluginElement);
    relay.setDefaultHandler(TOOLBAR_CMD_SET_ELEMENT_DATA, setPluginData);
    relay.setDefaultHandler(TOOLBAR_CMD_CREATE_CHILD_ELEMENT, createChildElement);
    relay.setDefaultHandler(TOOLBAR_CMD_CREATE_INPUT_ELEMENT, createInputElement);
}

// The list form does the work and the variadic form wraps it, so a host or binding that already
// has a va_list can call it directly.
int skrv_create_element_list(unsigned *uid, va_list list) {
    return guardedCall([&]() -> int { return createList(uid, list); });
}

int skrv_create_element(unsigned *uid, ...) {
    va_list list;
    va_start(list, uid);
    // The reader works on a copy of the list, so this function ends exactly the list it started.
    const int rc = skrv_create_element_list(uid, list);
    va_end(list);
    return rc;
}

int skrv_modify_element_list(int uid, unsigned *count, va_list list) {
    return guardedCall([&]() -> int { return modifyList(uid, count, list); });
}

int skrv_modify_element(int uid, unsigned *count, ...) {
    va_list list;
    va_start(list, count);
    const int rc = skrv_modify_element_list(uid, count, list);
    va_end(list);
    return rc;
}

int skrv_get_element_value_list(int uid, int *count, va_list list) {
    return guardedCall([&]() -> int { return getList(uid, count, list); });
}

int skrv_get_element_value(int uid, int *count, ...) {
    va_list list;
    va_start(list, count);
    const int rc = skrv_get_element_value_list(uid, count, list);
    va_end(list);
    return rc;
}

namespace {

// The value every probed key receives: a text no kind takes ("\x01?"),
// inside a zeroed block large enough for any record or parameter block a
// key might read through its pointer.
const char *probeValue() {
    // The block is static and 65536 bytes long; everything after the short text is zero. A parser
    // that takes the pointer for a record reads zeros from it instead of running past a short
    // string.
    static char block[1 << 16] = "\x01?";
    return block;
}

// Runs a parser (create) or a getter on key, the probe value, then a key no
// kind has, which ends the call before anything is built or sent.
int probeParser(elementKeyParser parser, parseMode mode, int uid, ...) {
    va_list list;
    va_start(list, uid);
    keyListReader keys(list);
    unsigned target = 0;
    // A create is probed with parent 0, the root, and any uid it reports goes into a local that is
    // thrown away.
    const int rc = parser(mode, &target, mode == parseMode::create ? 0 : uid, keys);
    va_end(list);
    return rc;
}
int probeGetter(elementValueGetter getter, int uid, ...) {
    va_list list;
    va_start(list, uid);
    keyListReader keys(list);
    int count = 0;
    const int rc = getter(uid, &count, keys);
    va_end(list);
    return rc;
}

// The same conditions as in createList: a parser, and either a library or a name on the short
// list. Both places must agree, or the catalogue lists kinds a host cannot create.
bool creates(const kindRow &row) { return row.parser && (row.library || createsWithoutLibrary(row.name)); }
// The empty element has no plug-in to modify; laser inputs are only created.
bool modifies(const kindRow &row) {
    // The two kinds are excluded by name because their rows do have a parser, which alone would
    // make them look modifiable.
    return row.parser && std::strcmp(row.name, "PriEmpty") != 0 && std::strcmp(row.name, "PriLaserIn") != 0;
}

// Runs the kind's functions with a catalogue set and returns what they compared. Without a key
// this yields the key names; with one, that key's branch runs too and adds its choice words.
std::vector<std::string> probe(const kindRow &row, const char *key, int uid) {
    keyCatalogue catalogue;
    setKeyCatalogue(&catalogue);
    if (key) {
        // Getters are left out when a key is given: they write an answer through the value's
        // pointer, whereas choice words come from the parsers' comparisons.
        if (creates(row)) probeParser(row.parser, parseMode::create, 0, key, probeValue(), "\x01end", 0, NULL);
        if (uid && modifies(row)) probeParser(row.parser, parseMode::modify, uid, key, probeValue(), "\x01end", 0, NULL);
    } else {
        // The end key matches no name, so the chain of comparisons is followed to its end and the
        // names in it are noted.
        if (creates(row)) probeParser(row.parser, parseMode::create, 0, "\x01end", 0, NULL);
        if (uid && modifies(row)) probeParser(row.parser, parseMode::modify, uid, "\x01end", 0, NULL);
        if (uid && row.getter) probeGetter(row.getter, uid, "\x01end", 0, NULL);
    }
    // Taking stops before the local catalogue goes out of scope, since the thread's pointer would
    // otherwise outlive it.
    setKeyCatalogue(nullptr);
    std::vector<std::string> names;
    // Create, modify and get compare many of the same names, so repeats are dropped and the first
    // position is kept: a, b, a becomes a, b.
    for (const std::string &name : catalogue.names)
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    return names;
}

}  // namespace

// The flags come from the same tests that probe uses, so a kind shown as creatable is also probed
// for its create keys.
std::vector<elementKindInfo> elementKinds() {
    std::vector<elementKindInfo> kinds;
    for (const kindRow &row : kindTable)
        kinds.push_back({row.name, creates(row), modifies(row), row.getter != nullptr});
    return kinds;
}

// An unknown kind gives an empty list. With uid 0 only the create parser is probed, so a kind
// without a create gives an empty list as well.
std::vector<std::string> kindKeys(const char *kind, int uid) {
    const kindRow *row = rowNamed(kind);
    return row ? probe(*row, nullptr, uid) : std::vector<std::string>();
}

// Probes twice and keeps the difference: names seen without the key are key names, and what
// appears only with it are its words. If the runs note a, b and then a, x, y, b, the result is x,
// y.
std::vector<std::string> kindKeyWords(const char *kind, const char *key, int uid) {
    const kindRow *row = rowNamed(kind);
    if (!row) return {};
    const std::vector<std::string> keys = probe(*row, nullptr, uid);
    std::vector<std::string> words;
    for (const std::string &name : probe(*row, key, uid))
        if (std::find(keys.begin(), keys.end(), name) == keys.end()) words.push_back(name);
    return words;
}
