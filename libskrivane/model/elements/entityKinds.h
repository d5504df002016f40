// The element kinds built on the model (pictures and scanner bitmaps, split,
// move and slice groups with their slices, cleaners and process steps): each
// registers what the model does with an element of its kind without naming
// its class, so that copying, reading a project and rendering reach them.
// The kinds register when the library loads; a kind that is not registered
// cannot be copied or read (its chunks are passed over).
#pragma once

#include <cstdint>

class chunkCursor;
class entityBase;
struct engineInitData;
struct projectData;

struct entityKind {
    // An empty element of the kind, in parent.
    entityBase *(*make)(engineInitData *engine, projectData *project, entityBase *parent);
    // Copies what the record copy of entityBase::clone leaves out, before
    // that copy (the picture); false when memory runs out. May be null.
    bool (*copyContent)(entityBase *copy, const entityBase *source);
    // Copies the kind's parameters once the copy's children are there. May be null.
    void (*copyParameters)(entityBase *copy, const entityBase *source);
    // Reads one of the kind's own chunks of a project file (tag, body):
    // -1 when the tag is not the kind's (it is passed over), 0 when the
    // chunk could not be read, 1 when it was. May be null.
    int (*readChunk)(entityBase *element, const uint8_t *tag, chunkCursor &body);
    // False when a count in one of the kind's chunks is one no layout can
    // take (the file is then refused before anything is read). May be null.
    bool (*chunkInRange)(const uint8_t *tag, chunkCursor &body);
    // Finishes an element read from a project file (a picture's tree icon).
    // May be null.
    void (*finishRead)(entityBase *element);
    // Renders the element's picture anew into its geometry; false when the
    // element has none to render (result is then untouched). May be null.
    bool (*render)(entityBase *element, int *result);
};

// Registers kind for the element type (ENTITY_TYPE_*), replacing one there was.
void registerEntityKind(int type, const entityKind &kind);
// The registered kind of type; null when there is none.
const entityKind *findEntityKind(int type);
// A new empty element of type through its registered kind; null when none is
// registered.
entityBase *makeEntityOfKind(int type, engineInitData *engine, projectData *project, entityBase *parent);
