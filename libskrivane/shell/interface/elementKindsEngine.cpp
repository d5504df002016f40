// The engine-class element kinds. They change element members in the
// calling thread under the project's element mutex; what touches the
// element tree's window (adding an element, its tree icon) runs in the GUI
// thread through the canvas command relay. The mutex is never held while
// waiting for the relay.
#include "shell/interface/elementKindsEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <new>

#include "drvx/drvx_matrix.h"
#include "elements/entityScannerBitmap.h"
#include "elements/entitySliceGroup.h"
#include "elements/entitySplitGroup.h"
#include "elements/imageFile.h"
#include "model/elements/entityGroup.h"
#include "model/projectData.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_error.h"
#include "ruvo_util.h"
#include "model/engine_init_data.h"
#include "model/commandRelay.h"

namespace {

// Through keyIs, so that the host reference's key catalogue sees these keys too.
const auto is = keyIs;

// Holds the project's element mutex for the lifetime of the object. Without a project the base
// gets a null mutex, so holding this lock doesn't prove that a tree exists; code under it still
// has to check rootGroup() or the result of findKind().
class treeLock : public ruvoMutexLocker {
  public:
    treeLock() : ruvoMutexLocker(projectDataPtr ? projectDataPtr->entityMutex : nullptr) {}
};

entityGroup *rootGroup() { return projectDataPtr ? projectDataPtr->rootGroup : nullptr; }

// The element of that type and class with the uid; call with the tree locked.
template <typename T>
T *findKind(int uid, int type) {
    // Both tests must pass: the type number and then the dynamic_cast to the class. The pointer is
    // good only while the lock is held, so callers look the uid up again in each locked section
    // instead of keeping it.
    entityGroup *root = rootGroup();
    entityBase *element = root ? root->findByUid(static_cast<uint32_t>(uid), false) : nullptr;
    if (!element || element->type != type) return nullptr;
    return dynamic_cast<T *>(element);
}

// ---- Scanner bitmap ----

constexpr uint32_t SCANNER_BITMAP_BLOCK_SIZE = 32;
// A host reads a scanner bitmap's picture path into a buffer this long.
constexpr size_t BITMAP_PATH_BUFFER = 4096;

// Pairs a flag name as a host writes it with its bits in the image flag word.
struct flagText {
    const char *text;
    uint32_t bit;
};
// The modes share one field of the flag word, so choosing one replaces the one before.
const flagText imageModes[] = {{"ditherFS", ENTITY_IMAGE_MODE_FLOYD_STEINBERG},
                               {"bw", ENTITY_IMAGE_MODE_BLACK_WHITE},
                               {"greyscale", ENTITY_IMAGE_MODE_GREYSCALE}};
// These bits are independent of each other; each can be set and reset on its own.
const flagText imageBits[] = {
    {"mark_bidir", ENTITY_IMAGE_FLAG_BIDIRECTIONAL},           {"mark_fromlastline", ENTITY_IMAGE_FLAG_BOTTOM_TO_TOP},
    {"mark_wo_lineincr", ENTITY_IMAGE_FLAG_NO_LINE_INCREMENT}, {"mark_inverted", ENTITY_IMAGE_FLAG_INVERT},
    {"aspect_fixed_x", ENTITY_IMAGE_FLAG_KEEP_WIDTH},          {"aspect_fixed_y", ENTITY_IMAGE_FLAG_KEEP_HEIGHT}};

// What the keys set, before it goes into the element.
struct bitmapValues {
    // A create without a mode key starts as greyscale. A modify overwrites all these defaults
    // through takeFrom().
    uint32_t flags = ENTITY_IMAGE_MODE_GREYSCALE;
    int8_t brightness = 0, contrast = 0, gamma = 0;
    uint8_t red = 0, green = 0, blue = 0;
    double x = 0.0, y = 0.0, z = 0.0;
    bool positionGiven = false;
    bool hasPath = false;
    wxString path;

    // Seeds the values of a modify, so that keys missing from the list keep what the element has.
    // The position is the first output point, which is why the caller refreshes stale output
    // first; without output points it stays at 0, 0, 0.
    void takeFrom(const entityScannerBitmap &e) {
        flags = e.imageFlags;
        brightness = static_cast<int8_t>(e.brightness);
        contrast = static_cast<int8_t>(e.contrast);
        gamma = static_cast<int8_t>(e.gamma);
        red = e.redFactor;
        green = e.greenFactor;
        blue = e.blueFactor;
        if (e.output && e.pointCount > 0) {
            x = e.output[0].x;
            y = e.output[0].y;
            z = e.output[0].z;
        }
    }
    // Writes everything except position and path. The position becomes a translation of the matrix
    // and the path the element's UI name, both in parseScannerBitmapKeys.
    void putInto(entityScannerBitmap &e) const {
        e.brightness = brightness;
        e.contrast = contrast;
        e.gamma = gamma;
        e.redFactor = red;
        e.greenFactor = green;
        e.blueFactor = blue;
        e.imageFlags = flags;
    }
};

// Applies one flag name to the word. Successive keys add up, and of several modes the last one
// given stays.
void changeImageFlags(uint32_t &flags, const char *text, bool set) {
    if (!text) return;
    // Modes can only be set. Resetting "bw" finds no entry in imageBits either, so the current
    // mode stays, because the field has to hold some mode.
    if (set) {
        for (const flagText &mode : imageModes)
            if (is(text, mode.text)) {
                // The old mode is masked out first; or-ing the new one in alone would mix the bits
                // of two modes.
                flags = (flags & ~ENTITY_IMAGE_MODE_MASK) | mode.bit;
                return;
            }
    }
    for (const flagText &bit : imageBits)
        if (is(text, bit.text)) {
            flags = set ? (flags | bit.bit) : (flags & ~bit.bit);
            return;
        }
    // Any other text changes nothing, without a warning.
}

// Writes the 32-byte block that the "RawStruct" key of parseScannerBitmapKeys reads, so the two
// offset lists must change together. The flag word sits at 12 in the machine's own byte order, the
// single bytes at 16 to 21; bytes 0 to 11 and 22 to 31 are given out as zero.
void fillBitmapBlock(uint8_t *block, const entityScannerBitmap &e) {
    std::memset(block, 0, SCANNER_BITMAP_BLOCK_SIZE);
    std::memcpy(block + 12, &e.imageFlags, 4);
    block[16] = static_cast<uint8_t>(e.brightness);
    block[17] = static_cast<uint8_t>(e.contrast);
    block[18] = e.redFactor;
    block[19] = e.greenFactor;
    block[20] = e.blueFactor;
    block[21] = static_cast<uint8_t>(e.gamma);
}

// The tree icon and, for a new element, its place in the root group: in
// the GUI thread, under the tree's mutex.
int showInTree(entityScannerBitmap *fresh, int uid, bool newPicture) {
    // A modify that loads no picture alters neither the tree nor the icon, so it skips the trip to
    // the GUI thread.
    if (!fresh && !newPicture) return RUVO_OK;
    // The caller must not hold a treeLock here: the command takes the same mutex in the GUI
    // thread, and both threads would wait for each other.
    return canvasCommandRelay().run([fresh, uid]() -> int {
        treeLock lock;
        entityGroup *root = rootGroup();
        if (!root) return RUVO_ERROR_INVALID_INPUT;
        // A fresh element is not in the tree yet, so a search by uid would miss it and its pointer
        // is used. An existing one is looked up again, since it may have been removed before the
        // command ran.
        entityScannerBitmap *e = fresh ? fresh : findKind<entityScannerBitmap>(uid, ENTITY_TYPE_SCANNER_BITMAP);
        if (!e) return RUVO_ERROR_INVALID_INPUT;
        if (e->hasPicture()) e->createTreeIcon();
        if (fresh) root->addChild(fresh, fresh->getUiParameters(), true, false);
        return RUVO_OK;
    });
}

}  // namespace

// Works in stages: the keys are gathered in v, the picture is read from disk, then the values go
// into the element under the lock, and last the GUI thread adds it to the tree or renews its icon.
// No lock is held across the stages, so a modify finds its element again in each one. A new
// element is built only after the key list and picture were accepted, and every failure after that
// has to dispose of it.
int parseScannerBitmapKeys(parseMode mode, unsigned *target, int uid, keyListReader &keys) {
    const bool modify = mode == parseMode::modify;
    bitmapValues v;
    if (modify) {
        treeLock lock;
        entityScannerBitmap *e = findKind<entityScannerBitmap>(uid, ENTITY_TYPE_SCANNER_BITMAP);
        if (!e) return RUVO_ERROR_INVALID_INPUT;
        // takeFrom() reads the first output point, so outdated output is recomputed before;
        // otherwise the start position would be the one from before the last change.
        if (!e->outputValid && e->geometry) e->updateOutput(true, false, false);
        v.takeFrom(*e);
    }
    // Where the element was before any key; a modify later moves it by the difference to this
    // point.
    const double startX = v.x, startY = v.y, startZ = v.z;
    bool lengthGiven = false;
    int rc = walkKeys("ScannerBitmap", keys, true, nullptr, [&](const char *key) -> int {
        if (is(key, "ImgPath")) {
            // The file is not read here but once the whole list was accepted, so of several paths
            // only the last is loaded.
            v.path = slotAscii(keys.next());
            v.hasPath = true;
            if (modify) {
                treeLock lock;
                // An element that has vanished is passed over here; the lookup before the values
                // are written reports it.
                if (auto *e = findKind<entityScannerBitmap>(uid, ENTITY_TYPE_SCANNER_BITMAP)) e->clearRendering();
            }
        } else if (is(key, "Flags") || is(key, "ResetFlags")) {
            changeImageFlags(v.flags, slotPointer<const char>(keys.next()), is(key, "Flags"));
        } else if (is(key, "Brightness")) {
            // The byte is taken as signed: 246 becomes -10. Contrast and gamma work the same way.
            v.brightness = static_cast<int8_t>(slotByte(keys.next()));
        } else if (is(key, "Contrast")) {
            v.contrast = static_cast<int8_t>(slotByte(keys.next()));
        } else if (is(key, "Gamma")) {
            v.gamma = static_cast<int8_t>(slotByte(keys.next()));
        } else if (is(key, "R")) {
            v.red = slotByte(keys.next());
        } else if (is(key, "G")) {
            v.green = slotByte(keys.next());
        } else if (is(key, "B")) {
            v.blue = slotByte(keys.next());
        } else if (is(key, "X") || is(key, "Y") || is(key, "Z")) {
            // Hosts give micrometres and the element works in millimetres: 1500 becomes 1.5.
            const double mm = slotInt(keys.next()) / 1000.0;
            (is(key, "X") ? v.x : is(key, "Y") ? v.y : v.z) = mm;
            v.positionGiven = true;
        } else if (is(key, "RawStructLen")) {
            // "RawStructLen" has to come before "RawStruct" and match the block size exactly,
            // because the block arrives as a bare pointer with no size of its own.
            if (slotInt(keys.next()) != int32_t(SCANNER_BITMAP_BLOCK_SIZE)) return RUVO_ERROR_INVALID_INPUT;
            lengthGiven = true;
        } else if (is(key, "RawStruct")) {
            const uint8_t *block = slotPointer<const uint8_t>(keys.next());
            if (!lengthGiven || !block) return RUVO_ERROR_INVALID_INPUT;
            // The block replaces flags, colours and tone values from earlier keys, while keys
            // after it change single values again. It carries no position, so x, y and z are
            // untouched.
            std::memcpy(&v.flags, block + 12, 4);
            v.brightness = static_cast<int8_t>(block[16]);
            v.contrast = static_cast<int8_t>(block[17]);
            v.red = block[18];
            v.green = block[19];
            v.blue = block[20];
            v.gamma = static_cast<int8_t>(block[21]);
        } else {
            return KEY_UNKNOWN;
        }
        return KEY_HANDLED;
    });
    // No new element and no picture exist yet, so there is nothing to free.
    if (rc != RUVO_OK) return rc;

    // A picture that cannot be read changes nothing more.
    wxImage *picture = nullptr;
    if (v.hasPath) {
        wxImage loaded;
        rc = loadImageFile(v.path, loaded);
        if (rc != RUVO_OK) return rc;
        // The element is handed a heap image. Until setImage() is called every early return must
        // delete it; from that call on this function no longer touches the pointer.
        picture = new (std::nothrow) wxImage(loaded);
        if (!picture) return RUVO_ERROR_NO_MEMORY;
    }

    projectData *project = projectDataPtr;
    if (!project || !project->rootGroup) {
        delete picture;
        return RUVO_ERROR_INVALID_INPUT;
    }
    entityScannerBitmap *fresh = nullptr;
    if (!modify) {
        // The root group is given as parent, but the element isn't among its children until
        // showInTree() adds it.
        fresh = new (std::nothrow) entityScannerBitmap(engineInitPtr, project, project->rootGroup);
        if (!fresh) {
            delete picture;
            return RUVO_ERROR_NO_MEMORY;
        }
    }
    {
        // A new element is nobody else's yet; an existing one is changed
        // under the tree's mutex.
        treeLock lock;
        entityScannerBitmap *e = fresh ? fresh : findKind<entityScannerBitmap>(uid, ENTITY_TYPE_SCANNER_BITMAP);
        // Reached only by a modify whose element went away while the keys were walked or the file
        // was read; fresh is null then, and only the picture is left to free.
        if (!e) {
            delete picture;
            return RUVO_ERROR_INVALID_INPUT;
        }
        v.putInto(*e);
        // Remembered before the picture is handed over, because the position below depends on it.
        const bool reloaded = picture != nullptr;
        if (picture) {
            rc = e->setImage(picture, false);
            if (rc != RUVO_OK) {
                // For a modify fresh is null and the delete does nothing; the existing element
                // stays in the tree.
                delete fresh;
                return rc;
            }
            // The UI name stores the picture's path, and getScannerBitmapValues reads "ImgPath"
            // back from there.
            if (pluginUiParameters *ui = e->getUiParameters() ? e->getUiParameters() : e->newUiParameters())
                ui->name = v.path;
        }
        // The first output point goes to the position: from the origin after
        // a (re)load, else from where the element is now, so that a modify
        // without position keys leaves it in place.
        const double dx = reloaded || !modify ? v.x : v.x - startX;
        const double dy = reloaded || !modify ? v.y : v.y - startY;
        const double dz = reloaded || !modify ? v.z : v.z - startZ;
        if (e->matrix && (dx != 0.0 || dy != 0.0 || dz != 0.0)) drvx_matrix_translate(e->matrix, dx, dy, dz);
        e->markStale();
        rc = e->updateRendering(true, true);
        // An element without picture has nothing to render or output yet.
        if (rc == RUVO_ERROR_UNDEFINED && !e->geometry) rc = RUVO_OK;
    }
    if (rc != RUVO_OK) {
        delete fresh;
        return rc;
    }
    // Read before the element joins the tree, where it is no longer ours alone.
    const unsigned resultUid = fresh ? fresh->uid : static_cast<unsigned>(uid);
    // Called after the locked block has ended, as showInTree() requires.
    const int shown = showInTree(fresh, uid, v.hasPath);
    if (shown != RUVO_OK) {
        // The element never joined the tree.
        if (fresh) {
            treeLock lock;
            // A failed call alone doesn't tell whether the element was added, so the tree is
            // asked. Deleting an element that is a child would leave the group with a dangling
            // pointer.
            if (!rootGroup() || !rootGroup()->containsRecursive(fresh)) delete fresh;
        }
        return shown;
    }
    // Written on success only; a caller that doesn't need the uid may pass null.
    if (target) *target = resultUid;
    return RUVO_OK;
}

// Answers each key straight from the element. Every key takes the lock and looks the uid up anew,
// so an element removed halfway through the list ends the walk with an error instead of a stale
// pointer.
int getScannerBitmapValues(int uid, int *count, keyListReader &keys) {
    (void)count;
    {
        // Checked up front, so that an unknown uid fails even when the key list asks for nothing.
        treeLock lock;
        if (!findKind<entityScannerBitmap>(uid, ENTITY_TYPE_SCANNER_BITMAP)) return RUVO_ERROR_INVALID_INPUT;
    }
    return walkKeys("ScannerBitmap", keys, true, nullptr, [&](const char *key) -> int {
        if (is(key, "RawStructLen")) {
            // A null pointer still uses up its slot and counts as handled, which keeps the
            // following keys in step.
            if (int *out = slotPointer<int>(keys.next())) *out = int(SCANNER_BITMAP_BLOCK_SIZE);
        } else if (is(key, "RawStruct")) {
            uint8_t *out = slotPointer<uint8_t>(keys.next());
            treeLock lock;
            entityScannerBitmap *e = findKind<entityScannerBitmap>(uid, ENTITY_TYPE_SCANNER_BITMAP);
            if (!e) return RUVO_ERROR_INVALID_INPUT;
            if (out) fillBitmapBlock(out, *e);
        } else if (is(key, "X") || is(key, "Y") || is(key, "Z")) {
            // The position a create or modify takes: the first output point
            // (where a modify starts from), else where the matrix puts the
            // element's origin; in micrometres, as given.
            double at[3] = {0.0, 0.0, 0.0};
            {
                treeLock lock;
                entityScannerBitmap *e = findKind<entityScannerBitmap>(uid, ENTITY_TYPE_SCANNER_BITMAP);
                if (!e) return RUVO_ERROR_INVALID_INPUT;
                // Brought up to date for the same reason as at the start of a modify; both have to
                // see the same first point, or writing back a position just read would shift the
                // element.
                if (!e->outputValid && e->geometry) e->updateOutput(true, false, false);
                if (e->output && e->pointCount > 0) {
                    at[0] = e->output[0].x;
                    at[1] = e->output[0].y;
                    at[2] = e->output[0].z;
                } else if (e->matrix) {
                    drvx_matrix_get_translation(e->matrix, &at[0], &at[1], &at[2]);
                }
            }
            const double mm = at[is(key, "X") ? 0 : is(key, "Y") ? 1 : 2];
            // Rounded rather than cut: a product that lands a hair below 1500 would otherwise come
            // back as 1499, and repeated reading and writing would creep.
            return giveInt(keys, static_cast<int32_t>(std::llround(mm * 1000.0)));
        } else if (is(key, "ImgPath")) {
            // The path of the picture last loaded, into a char buffer of
            // BITMAP_PATH_BUFFER bytes (cut there, always terminated); empty
            // for an element that never loaded one.
            char *out = slotPointer<char>(keys.next());
            // Unlike the number and block keys, this one refuses a null buffer.
            if (!out) return RUVO_ERROR_INVALID_INPUT;
            std::string path;
            {
                // Only the copy into the local string needs the lock; the host's buffer is filled
                // after its release.
                treeLock lock;
                entityScannerBitmap *e = findKind<entityScannerBitmap>(uid, ENTITY_TYPE_SCANNER_BITMAP);
                if (!e) return RUVO_ERROR_INVALID_INPUT;
                if (e->hasPicture() && e->getUiParameters()) path = std::string(e->getUiParameters()->name.utf8_str());
            }
            // The limit counts UTF-8 bytes: of a path with 5000 bytes, 4095 are copied and the
            // zero goes to out[4095].
            const size_t n = std::min(path.size(), BITMAP_PATH_BUFFER - 1);
            std::memcpy(out, path.data(), n);
            out[n] = 0;
        } else if (is(key, "Brightness") || is(key, "Contrast") || is(key, "R") || is(key, "G") || is(key, "B") ||
                   is(key, "Gamma") || is(key, "Flags")) {
            // What the keys set reads back as they were given (the signed
            // values signed, the flags as the whole word).
            int value = 0;
            {
                treeLock lock;
                entityScannerBitmap *e = findKind<entityScannerBitmap>(uid, ENTITY_TYPE_SCANNER_BITMAP);
                if (!e) return RUVO_ERROR_INVALID_INPUT;
                // The casts give brightness, contrast and gamma their sign back, so a stored byte
                // of 246 reads as -10; the colour factors stay 0 to 255.
                value = is(key, "Brightness") ? int(static_cast<int8_t>(e->brightness))
                        : is(key, "Contrast") ? int(static_cast<int8_t>(e->contrast))
                        : is(key, "Gamma")    ? int(static_cast<int8_t>(e->gamma))
                        : is(key, "R")        ? int(e->redFactor)
                        : is(key, "G")        ? int(e->greenFactor)
                        : is(key, "B")        ? int(e->blueFactor)
                                              : int(e->imageFlags);
            }
            return giveInt(keys, value);
        } else {
            return KEY_UNKNOWN;
        }
        return KEY_HANDLED;
    });
}

// ---- Slice group ----

int parseSliceGroupKeys(parseMode mode, unsigned *target, int uid, keyListReader &keys) {
    // Slice groups can't be created through keys.
    if (mode != parseMode::modify) return RUVO_ERROR_INVALID_INPUT;
    {
        // Tells an unknown uid apart before any key is read, also for an empty list.
        treeLock lock;
        if (!findKind<entitySliceGroup>(uid, ENTITY_TYPE_SLICE_GROUP)) return RUVO_ERROR_INVALID_INPUT;
    }
    bool lengthGiven = false;
    const int rc = walkKeys("SliceGroup", keys, false, nullptr, [&](const char *key) -> int {
        if (is(key, "RawStructLen")) {
            // The block is copied without a size of its own, so the host has to state the exact
            // length first.
            if (slotInt(keys.next()) != int32_t(SLICE_GROUP_PARAMS_SIZE)) return RUVO_ERROR_INVALID_INPUT;
            lengthGiven = true;
            return KEY_HANDLED;
        }
        if (is(key, "RawStruct")) {
            const uint8_t *block = slotPointer<const uint8_t>(keys.next());
            if (!lengthGiven || !block) return RUVO_ERROR_INVALID_INPUT;
            // Taken when the group is next rebuilt: no reslicing now.
            treeLock lock;
            entitySliceGroup *group = findKind<entitySliceGroup>(uid, ENTITY_TYPE_SLICE_GROUP);
            if (!group) return RUVO_ERROR_INVALID_INPUT;
            // Copied byte for byte, with no conversion of byte order, so the host's block must
            // have exactly the layout of params. getSliceGroupValues gives it out the same way.
            std::memcpy(&group->params, block, SLICE_GROUP_PARAMS_SIZE);
            return KEY_HANDLED;
        }
        return KEY_UNKNOWN;
    });
    if (rc != RUVO_OK) return rc;
    if (target) *target = static_cast<unsigned>(uid);
    return RUVO_OK;
}

// The counterpart of parseSliceGroupKeys; a block read here can be passed back to it unchanged.
int getSliceGroupValues(int uid, int *count, keyListReader &keys) {
    (void)count;
    {
        treeLock lock;
        if (!findKind<entitySliceGroup>(uid, ENTITY_TYPE_SLICE_GROUP)) return RUVO_ERROR_INVALID_INPUT;
    }
    return walkKeys("SliceGroup", keys, false, nullptr, [&](const char *key) -> int {
        if (is(key, "RawStructLen")) {
            if (int *out = slotPointer<int>(keys.next())) *out = int(SLICE_GROUP_PARAMS_SIZE);
            return KEY_HANDLED;
        }
        if (is(key, "RawStruct")) {
            uint8_t *out = slotPointer<uint8_t>(keys.next());
            treeLock lock;
            entitySliceGroup *group = findKind<entitySliceGroup>(uid, ENTITY_TYPE_SLICE_GROUP);
            if (!group) return RUVO_ERROR_INVALID_INPUT;
            // With a null pointer nothing is copied, but the slot has been used and the key counts
            // as handled.
            if (out) std::memcpy(out, &group->params, SLICE_GROUP_PARAMS_SIZE);
            return KEY_HANDLED;
        }
        return KEY_UNKNOWN;
    });
}

// ---- Split group ----

namespace {

// Ties a key to the offset of its 32-bit word in the split parameters. Parser and getter share the
// table, so a field added here can be both written and read.
struct splitField {
    const char *key;
    uint32_t offset;
};
const splitField splitFields[] = {{"SplitMode", SPLIT_PARAM_MODE},
                                  {"Diameter", SPLIT_PARAM_DIAMETER},
                                  {"Angle", SPLIT_PARAM_ANGLE},
                                  {"MotionSpd", SPLIT_PARAM_MOTION_SPEED},
                                  {"Overlap", SPLIT_PARAM_OVERLAP}};

// Null means that the key isn't a single field; the callers then try the raw record keys.
const splitField *splitFieldNamed(const char *key) {
    for (const splitField &f : splitFields)
        if (is(key, f.key)) return &f;
    return nullptr;
}

}  // namespace

// Handles two kinds of keys differently. A single field goes into the group at once and stays
// there even if a later key fails. A raw record is only kept aside and replaces all parameters
// after the list was accepted, thus also those set by field keys after it.
int parseSplitGroupKeys(parseMode mode, unsigned *target, int uid, keyListReader &keys) {
    if (mode != parseMode::modify) return RUVO_ERROR_INVALID_INPUT;
    {
        treeLock lock;
        if (!findKind<entitySplitGroup>(uid, ENTITY_TYPE_SPLIT_GROUP)) return RUVO_ERROR_INVALID_INPUT;
    }
    bool lengthGiven = false;
    bool replace = false;
    splitGroupParams record{};
    int rc = walkKeys("SplitGroup", keys, false, nullptr, [&](const char *key) -> int {
        if (const splitField *f = splitFieldNamed(key)) {
            // The value is taken before the lock, which then covers only the lookup and the
            // change.
            const int32_t value = slotInt(keys.next());
            treeLock lock;
            entitySplitGroup *group = findKind<entitySplitGroup>(uid, ENTITY_TYPE_SPLIT_GROUP);
            if (!group) return RUVO_ERROR_INVALID_INPUT;
            // Lengths and angles the layout divides by stay positive.
            splitGroupParams changed = group->params;
            // The change is made on a copy and stored only if the whole set passes the check, so a
            // refused value leaves the group as it was.
            setSplitParamWord(&changed, f->offset, value);
            if (checkSplitGroupParams(changed) != RUVO_OK) return RUVO_ERROR_INVALID_INPUT;
            group->params = changed;
            return KEY_HANDLED;
        }
        if (is(key, "RawStructLen")) {
            if (slotInt(keys.next()) != int32_t(SPLIT_GROUP_PARAMS_SIZE)) return RUVO_ERROR_INVALID_INPUT;
            lengthGiven = true;
            return KEY_HANDLED;
        }
        if (is(key, "RawStruct")) {
            const uint8_t *block = slotPointer<const uint8_t>(keys.next());
            if (!lengthGiven || !block) return RUVO_ERROR_INVALID_INPUT;
            // Hosts hand the record over big-endian.
            decodeSplitRaw(block, &record);
            // Checked while the list is walked, so a bad record stops it before the group is
            // touched.
            if (checkSplitGroupParams(record) != RUVO_OK) return RUVO_ERROR_INVALID_INPUT;
            replace = true;
            return KEY_HANDLED;
        }
        return KEY_UNKNOWN;
    });
    if (rc != RUVO_OK) return rc;
    if (replace) {
        // The whole record only once the list was accepted; then the parts follow it.
        treeLock lock;
        // Looked up again, since the lock was free between the walk and this point.
        entitySplitGroup *group = findKind<entitySplitGroup>(uid, ENTITY_TYPE_SPLIT_GROUP);
        if (!group) return RUVO_ERROR_INVALID_INPUT;
        group->params = record;
        // The parts were laid out with the old parameters, so the group is marked stale before it
        // is rebuilt.
        group->markStale();
        group->rebuild(1, 1);
        // A group at the top of the tree belongs to the root; a nested one
        // keeps the group it lives in.
        entityGroup *root = rootGroup();
        // Searches only the direct children of the root; a group nested deeper isn't found and its
        // parent stays.
        if (root && std::find(root->children.begin(), root->children.end(), group) != root->children.end())
            group->parent = root;
    }
    if (target) *target = static_cast<unsigned>(uid);
    return RUVO_OK;
}

int getSplitGroupValues(int uid, int *count, keyListReader &keys) {
    (void)count;
    {
        treeLock lock;
        if (!findKind<entitySplitGroup>(uid, ENTITY_TYPE_SPLIT_GROUP)) return RUVO_ERROR_INVALID_INPUT;
    }
    return walkKeys("SplitGroup", keys, false, nullptr, [&](const char *key) -> int {
        const splitField *f = splitFieldNamed(key);
        const bool whole = is(key, "RawStruct");
        // Unknown keys are turned away before keys.next(), so their value slot is not used up.
        if (!f && !whole && !is(key, "RawStructLen")) return KEY_UNKNOWN;
        void *out = slotPointer<void>(keys.next());
        treeLock lock;
        entitySplitGroup *group = findKind<entitySplitGroup>(uid, ENTITY_TYPE_SPLIT_GROUP);
        if (!group) return RUVO_ERROR_INVALID_INPUT;
        // The lookup comes before this test, so a vanished group is an error even when the caller
        // passes no buffer.
        if (!out) return KEY_HANDLED;
        if (f) {
            int32_t value = 0;
            splitParamWord(group->params, f->offset, &value);
            *static_cast<int *>(out) = value;
        } else if (whole) {
            // Gives the record in the form that the parser's "RawStruct" key decodes, not as it
            // lies in memory.
            encodeSplitRaw(group->params, static_cast<uint8_t *>(out));
        }
        else
            *static_cast<int *>(out) = int(SPLIT_GROUP_PARAMS_SIZE);
        return KEY_HANDLED;
    });
}

// ---- Empty primary element ----

int createEmptyPrimaryElement(unsigned *uid) {
    // Cleared first, so that the caller reads 0 after any failure.
    if (uid) *uid = 0;
    projectData *project = projectDataPtr;
    if (!project || !project->rootGroup) return RUVO_ERROR_INVALID_INPUT;
    entityPrimary *element = new (std::nothrow) entityPrimary(engineInitPtr, project, project->rootGroup);
    if (!element) return RUVO_ERROR_NO_MEMORY;
    pluginUiParameters *ui = element->newUiParameters();
    // Read before the element joins the tree; after that another thread could remove it.
    const unsigned newUid = element->uid;
    // Only the adding runs in the GUI thread. The command takes the lock itself, so none is held
    // here.
    const int rc = canvasCommandRelay().run([element, ui]() -> int {
        treeLock lock;
        entityGroup *root = rootGroup();
        if (!root) return RUVO_ERROR_INVALID_INPUT;
        root->addChild(element, ui, true, false);
        return RUVO_OK;
    });
    if (rc != RUVO_OK) {
        treeLock lock;
        // Deleted only if it isn't in the tree, since the tree would otherwise keep a pointer to
        // freed memory.
        if (!rootGroup() || !rootGroup()->containsRecursive(element)) delete element;
        return rc;
    }
    if (uid) *uid = newUid;
    return RUVO_OK;
}
