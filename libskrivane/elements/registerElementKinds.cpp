// Registers the element kinds of this folder with the model, which copies,
// reads and renders them without naming their classes.
#include <cstring>

#include "elements/entityImage.h"
#include "elements/entityMoveGroup.h"
#include "elements/entityScannerBitmap.h"
#include "elements/entitySliceGroup.h"
#include "elements/entitySplitGroup.h"
#include "model/elements/entityKinds.h"
#include "model/files/projectChunkIO.h"
#include "ruvo_util.h"

namespace {

// Compares exactly four bytes, so the tag needs no terminating zero, while name must have at least
// four characters.
bool isTag(const uint8_t *tag, const char *name) { return std::memcmp(tag, name, 4) == 0; }

// Wraps a constructor in a plain function, because C++ gives no address for a constructor and
// entityKind::make needs something to point to.
template <class T>
entityBase *make(engineInitData *engine, projectData *project, entityBase *parent) {
    return new T(engine, project, parent);
}

// Pictures: the pixels are copied with the element, rendered into its
// geometry on demand, and a loaded one gets its tree icon.
bool copyPicture(entityBase *copy, const entityBase *source) {
    // The cast result is tested first, so a copy that is no entityImage gives false before the
    // source is looked at.
    entityImage *image = dynamic_cast<entityImage *>(copy);
    return image && image->copyImageFrom(dynamic_cast<const entityImage *>(source));
}
bool renderPicture(entityBase *element, int *result) {
    entityImage *image = dynamic_cast<entityImage *>(element);
    // False means the element is no picture and leaves result untouched. True just says that
    // render ran; whether it succeeded is in result.
    if (!image) return false;
    *result = image->render(true);
    return true;
}
void finishPicture(entityBase *element) {
    if (entityImage *image = dynamic_cast<entityImage *>(element)) image->createTreeIcon();
}

// The hooks reach the element through a dynamic_cast to entityImage, so makeOne has to create that
// class or one derived from it. For another class, copying and rendering would return false and no
// tree icon would be made.
entityKind pictureKind(entityBase *(*makeOne)(engineInitData *, projectData *, entityBase *)) {
    entityKind kind{};
    kind.make = makeOne;
    kind.copyContent = copyPicture;
    kind.render = renderPicture;
    kind.finishRead = finishPicture;
    return kind;
}

// Split groups: their layout parameters and positions.
int readSplitChunk(entityBase *element, const uint8_t *tag, chunkCursor &body) {
    entitySplitGroup *group = dynamic_cast<entitySplitGroup *>(element);
    // The return value has three states: -1 when the element's class or the tag does not belong
    // here, 0 when the reader left its flag at zero, 1 when it set the flag.
    if (!group) return -1;
    int read = 0;
    if (isTag(tag, "SPLT"))
        group->readSplitParams(body, &read);
    else if (isTag(tag, "SPDS"))
        group->readSplitPositions(body, &read);
    else
        return -1;
    return read != 0 ? 1 : 0;
}

// Move groups: their movement parameters.
int readMoveChunk(entityBase *element, const uint8_t *tag, chunkCursor &body) {
    entityMoveGroup *group = dynamic_cast<entityMoveGroup *>(element);
    if (!group || !isTag(tag, "MOVE")) return -1;
    // Starts at 0 so that a reader which returns early without setting it counts as not having
    // read the chunk.
    int read = 0;
    group->readMoveParams(body, &read);
    return read != 0 ? 1 : 0;
}

// The step counts of a move chunk beyond what any layout takes.
bool moveChunkInRange(const uint8_t *tag, chunkCursor &body) {
    if (!isTag(tag, "MOVE")) return true;
    const uint8_t *all = body.take(SPLIT_SUBHEADER_SIZE + MOVE_GROUP_PARAMS_SIZE);
    // A body too short for the sub-header and the whole record cannot be judged here and passes.
    if (!all) return true;
    // Checks three big-endian counts, at 56, 60 and 64 past the sub-header. The cast turns
    // 0xFFFFFFFF into -1, which is why the test for values below zero is needed: -1 would slip
    // under MOVE_MAX_STEPS.
    for (uint32_t at = SPLIT_SUBHEADER_SIZE + 56; at < SPLIT_SUBHEADER_SIZE + 68; at += 4) {
        const int32_t steps = static_cast<int32_t>(ruvo_util_get_be32(all + at));
        if (steps < 0 || steps > MOVE_MAX_STEPS) return false;
    }
    return true;
}

// Slice groups, slices and cleaners: what cannot be read is left at its
// defaults, so the chunk never fails the load.
int readSliceGroupChunk(entityBase *element, const uint8_t *tag, chunkCursor &body) {
    entitySliceGroup *group = dynamic_cast<entitySliceGroup *>(element);
    if (!group || !isTag(tag, "SLIC")) return -1;
    // No read flag is asked for, since the answer is 1 either way.
    group->readSliceParams(body, nullptr);
    return 1;
}
int readSliceChunk(entityBase *element, const uint8_t *tag, chunkCursor &body) {
    entitySlice *slice = dynamic_cast<entitySlice *>(element);
    if (!slice || !isTag(tag, "EDAT")) return -1;
    slice->readSliceData(body);
    return 1;
}
int readCleanerChunk(entityBase *element, const uint8_t *tag, chunkCursor &body) {
    entitySliceCleaner *cleaner = dynamic_cast<entitySliceCleaner *>(element);
    if (!cleaner || !isTag(tag, "CLEA")) return -1;
    cleaner->readCleanerParams(body, nullptr);
    return 1;
}

// The registration is a side effect of initialising this constant, which happens while the program
// or library is being loaded. C++ fixes no initialisation order between source files, so
// registerEntityKind must not count on a global of another file having been constructed already.
const bool kindsRegistered = [] {
    registerEntityKind(ENTITY_TYPE_IMAGE, pictureKind(make<entityImage>));
    registerEntityKind(ENTITY_TYPE_LIVE_IMAGE, pictureKind(make<entityImage>));
    registerEntityKind(ENTITY_TYPE_SCANNER_BITMAP, pictureKind(make<entityScannerBitmap>));
    registerEntityKind(ENTITY_TYPE_COLOUR_SCANNER_BITMAP, pictureKind(make<entityColourScannerBitmap>));

    // The empty braces give each hook its default value, so a hook that is not assigned below does
    // not hold a random pointer.
    entityKind split{};
    split.make = [](engineInitData *engine, projectData *project, entityBase *parent) -> entityBase * {
        return new entitySplitGroup(engine, project, parent, false);
    };
    split.copyParameters = [](entityBase *copy, const entityBase *source) {
        // The static_cast checks nothing: both elements must really be split groups, which holds
        // as long as the hook is called for elements of the type it is registered under.
        static_cast<entitySplitGroup *>(copy)->params = static_cast<const entitySplitGroup *>(source)->params;
    };
    split.readChunk = readSplitChunk;
    registerEntityKind(ENTITY_TYPE_SPLIT_GROUP, split);

    entityKind move{};
    move.make = make<entityMoveGroup>;
    move.copyParameters = [](entityBase *copy, const entityBase *source) {
        static_cast<entityMoveGroup *>(copy)->params = static_cast<const entityMoveGroup *>(source)->params;
    };
    move.readChunk = readMoveChunk;
    move.chunkInRange = moveChunkInRange;
    registerEntityKind(ENTITY_TYPE_MOVE_GROUP, move);

    entityKind sliceGroup{};
    sliceGroup.make = make<entitySliceGroup>;
    sliceGroup.readChunk = readSliceGroupChunk;
    registerEntityKind(ENTITY_TYPE_SLICE_GROUP, sliceGroup);

    entityKind slice{};
    slice.make = make<entitySlice>;
    slice.readChunk = readSliceChunk;
    registerEntityKind(ENTITY_TYPE_SLICE, slice);

    entityKind cleaner{};
    cleaner.make = make<entitySliceCleaner>;
    cleaner.readChunk = readCleanerChunk;
    registerEntityKind(ENTITY_TYPE_SLICE_CLEANER, cleaner);

    // This kind has a maker alone; its hooks for chunks, copying and rendering keep their
    // defaults.
    entityKind process{};
    process.make = make<entitySliceProcess>;
    registerEntityKind(ENTITY_TYPE_SLICE_PROCESS, process);
    return true;
}();

}  // namespace
