// Primary elements carry geometry of their own (from a plug-in or an import);
// additional and post-processing elements hang in their sub-element group,
// an input element feeds them text.
#pragma once

#include <cstdint>

#include "model/elements/entityBase.h"

// Where a primary element was imported from, as saved (big-endian in files).
struct importSourceBlock {
    uint8_t path[1000];  // UTF-16BE, 500 characters
    int32_t kind;        // the importer's own number
    uint32_t flags;      // IMPORT_SOURCE_WATCH
    uint8_t reserved[12];
};
static_assert(sizeof(importSourceBlock) == 1020, "import source block is 1020 bytes");

// Watch the file and re-import the element when it changes.
constexpr uint32_t IMPORT_SOURCE_WATCH = 0x1;
constexpr int IMPORT_SOURCE_PATH_CHARS = 500;

class entityPrimary : public entityBase {
  public:
    entityPrimary(engineInitData *engine, projectData *project, entityBase *parent);
    // Deselects the plug-in, frees the importer parameters, deletes the
    // sub-element group with its elements, the input and the linked element.
    ~entityPrimary() override;

    // Slot 3: the "ENTY" container (own chunk, sub-elements, input, import source).
    int writeChunk(chunkWriter &out, const char *tag) override;
    void rotate(const drvx_point *centre, double ax, double ay, double az) override;
    void translate(double dx, double dy, double dz, bool viaMatrix, bool keepCentre) override;
    void sendTraceData(const wxString &text) override;
    // Slot 15: "ENTA" and "ENTO" chunks of the sub-element group.
    virtual void writeSubElements(chunkWriter &out);

    // Attaches the input element (kind 1 only).
    void setInputElement(entityBase *input, const pluginUiParameters *ui, bool addToTree, bool select);
    // The first sub-element of that type, or null.
    entityBase *findSubElement(int subType) const;
    // The sub-element group, created (with name) when missing; null when out of memory.
    entityGroup *ensureSubElements();

    // Records the import source; 11 when the parameter copy fails (the
    // element then has no parameters and keeps its old path and kind).
    int setImportSource(int32_t kind, const wxString &path, const void *parameters, uint32_t size);
    // 16 buffer too small, 5 no importer parameters, else 1.
    int getImportSource(int32_t *kind, wxString *path, void *buffer, uint32_t capacity) const;
    // The "ENIM" chunk: 1; its body read back: bytes consumed, ok 1 when
    // complete (the element changes only then).
    int writeImportSource(chunkWriter &out);
    uint32_t readImportSource(chunkCursor &in, int *ok);

    entityGroup *subElements;
    importSourceBlock importSource;
    entityBase *inputElement;
    uint8_t hasImportSource;
    uint8_t *importerParameters;  // malloc'ed
    uint32_t importerParameterSize;
};
