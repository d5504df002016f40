// Sliced 3-D meshes: a slice group holds meshes and an optional slice
// cleaner among its sub-elements and the layers (slices, each usually
// followed by a process step) as its children.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <set>

#include "elements/sliceGroupParams.h"
#include "model/elements/entityGroup.h"

struct drvx_clip;
struct ruvoMutex;
struct ruvoSignal;
class entitySlice;
class entitySliceGroup;
class entitySliceCleaner;
class customNotebookPage;
class sliceProgress;

// Makes one new element for a slice group (see addNewElementToSlices).
typedef std::function<entityBase *(entitySliceGroup *group)> sliceElementMaker;

// The work record of one layer (see startLayerSlice).
struct sliceThreadData;
struct layerCuts;
typedef std::map<uint32_t, sliceThreadData *> finishedLayers;
typedef std::set<uint32_t> runningLayers;

// Chunk "EDAT": 8-byte header, 16-byte sub-header, eight words.
constexpr uint32_t SLICE_DATA_WORDS = 8;

class entitySliceGroup : public entityGroup {
  public:
    entitySliceGroup(engineInitData *engine, projectData *project, entityBase *parent);
    ~entitySliceGroup() override;

    int writeChunk(chunkWriter &out, const char *tag) override;
    void writeSubElements(chunkWriter &out) override;
    void addChild(entityBase *element, const pluginUiParameters *ui, bool addToTree, bool select) override;
    // Move, scale, slant and turn the layers and the meshes they are cut
    // from alike.
    void translate(double dx, double dy, double dz, bool viaMatrix, bool keepCentre) override;
    bool scale(double sx, double sy, double sz, bool viaMatrix) override;
    void slant(double yByX, double zByX, double xByY, double zByY, double xByZ, double yByZ) override;
    void rotate(const drvx_point *centre, double ax, double ay, double az) override;
    void rebuild(int full, int force) override;
    bool isRebuildPending() override { return reslicePending; }
    int rebuildIfPending() override;
    void recalculateChildren(wxProgressDialog *progress) override;

    // Chunk "SLIC": 1, or 20 when it could not be written whole.
    int writeSliceParams(chunkWriter &out);
    // Reads a "SLIC" body behind its length field; bytes consumed, *ok set
    // when the sub-header was there.
    uint32_t readSliceParams(chunkCursor &in, int *ok);
    // The defaults file ".skrvuiSLIC" in the user configuration folder. A
    // missing or foreign file is ignored; saving shows 18 or 20 with the path.
    void loadDefaultParams();
    int saveDefaultParams();

    // Makes slice number index + 1 current (pens, visibility, page, views).
    void setCurrentSlice(int index, bool force);
    // Pens, visibility and postprocessing of all slices.
    void assignSlicePens(bool force);
    // Generates the missing additional geometry of a slice's sub-elements.
    void postprocessSlice(entityBase *element, bool force, bool recurse);
    // Shows the needs-slicing icon when the group has no children.
    void markInvalidIfEmpty();
    bool needsReslice() const { return reslicePending; }

    // Slicing (see sliceMesh.cpp): 1, 5 without meshes, 27 when the slice
    // distance would give more than maxLayers layers, 11, or the code of
    // startLayerSlice.
    static constexpr uint32_t maxLayers = 1000000;
    int sliceMesh();
    int createEmptySlices(double startZ, double endZ, double step, sliceProgress *progress = nullptr);
    int startLayerSlice(bool threaded, double *z, double step, uint32_t *layerIndex, finishedLayers *finished,
                        runningLayers *running, ruvoMutex *mapMutex, ruvoSignal *signal, entitySlice *existing,
                        bool updateOutput, ruvoMutex *unionMutex);

    // The mesh list (the sub-elements) and its first mesh.
    entityGroup *meshList() const { return getSubElements(); }
    bool hasMeshes() const;
    entitySliceCleaner *findCleaner() const;
    // Adds a slice cleaner unless the group has one; the cleaner or null.
    entitySliceCleaner *addSliceCleaner();

    // Editing across slices (copies of one element share a copy-set id).
    // The next copy-set id not in use in the group (27 when none is free).
    uint8_t nextCopySetId();
    // Inserts element in front of slice number n + 1, or at the end.
    void insertAfterSlice(int n, entityBase *element, bool select);
    // Copies element, attached to target, into the slices of the range the
    // range question confirms; false after the per-mesh error message.
    bool addElementToSlices(entityBase *element, const pluginUiParameters *ui, entityBase *target, bool toSupport);
    // Hangs element on the slice of layer index (its support element with
    // toSupport); false when there is no such slice (element untouched).
    bool addToSlice(int index, entityBase *element, bool toSupport, entityBase *target);
    void addToSliceElements(entityBase *slice, entityBase *element, int index);
    // A new element of the plug-in being created, made by make (parent this
    // group, not yet inserted; null when it could not be made), into every
    // slice of the range the range question confirms; false when it was not
    // confirmed. Copies share a copy-set id; making stops at the first failure.
    bool addNewElementToSlices(const sliceElementMaker &make);
    // Removes element and every copy of it, in one pass.
    void removeElementFromSlices(entityBase *element, bool inPrimaries);
    // Hands element's plug-in data to its copies (same plug-in, same set).
    void applyParamsToCopies(entityBase *element, bool inPrimaries);
    // Hands element's plug-in data to the elements of its plug-in in the
    // sub-slices of the same mesh (per-mesh pens only).
    void applyParamsToMeshSlices(entityBase *element);
    void applyMeshPenToSlices(entityBase *mesh);
    // Appends the first mesh of other (with its normals) to this group's first mesh.
    void mergeMeshFrom(entitySliceGroup *other);
    // Asks for the arranging options (they stay in autoArrangeSettings()),
    // places the meshes in the working area and reslices.
    void autoArrangeMeshes();
    // The widest mesh not yet placed whose width is at most limit, or null.
    entityBase *findWidestUnplacedMesh(double limit) const;

    void setPage(customNotebookPage *p) { page = p; }
    customNotebookPage *getPage() const { return page; }

    // Kept for the readers of whole fields.
    uint32_t sliceCount() const { return params.sliceCount; }
    void setSliceCount(uint32_t n) { params.sliceCount = n; }
    uint32_t viewFlags() const { return params.viewFlags; }
    void setViewFlags(uint32_t flags) { params.viewFlags = flags; }
    uint32_t reduction() const { return params.reduction; }
    void setReduction(uint32_t v) { params.reduction = v; }

    sliceGroupParams params;
    entitySlice *currentSlice = nullptr;
    std::atomic<bool> hasSupportModel{false};
    int currentSliceNumber = 1;
    drvx_clip *supportUnion = nullptr;
    bool reslicePending = false;
    // Set by an import on the group it made: its first rebuild slices,
    // whatever the auto-slice option says. That option holds back the
    // reslicing of layers the user already has after a change; a new group
    // has none, and left unsliced it would show and mark nothing.
    bool sliceOnFirstRebuild = false;
    // With it, for a silent import: that first slicing shows no box (a
    // failure stays in the log and in lastSliceResult).
    bool sliceQuietly = false;
    bool treeNeedsRebuild = true;
    double postprocessMean = 10.0;
    int lastSliceResult = 1;  // of the last slicing run
    // The progress of the slicing run under way (null outside one).
    sliceProgress *activeProgress = nullptr;
    // Who follows the slicing of a mesh import the user can still stop:
    // told the layers made of the layers to make after each layer; false
    // ends the slicing with 26 (no error box). The importer's window shows
    // the progress meanwhile, the group none of its own. Empty otherwise.
    std::function<bool(uint64_t done, uint64_t total)> sliceWatch;

  private:
    // Applies a change of place or shape to every mesh and marks their
    // triangles for recomputing.
    void transformMeshes(const std::function<void(entityBase *mesh)> &change);

    void applySlicePens(entityBase *slice, uint32_t hiddenBit, uint16_t hatchPen, int *supportCursor);
    void applyVisibilityAndPen(entityBase *element, uint32_t hiddenBit, uint16_t hatchPen);
    void buildSupports(double endZ, double step);
    // Cuts every mesh at every layer height of a run; false when memory ran out.
    bool cutAllLayers(double start, double end, double step, layerCuts *cuts);
    layerCuts *precut = nullptr;  // the cuts of the slicing run under way
    void rebuildElementTree();
    customNotebookPage *page = nullptr;
};

// Asks for a range of slice numbers (title, start and end in and out,
// largest number); true when confirmed. Empty: never confirmed.
typedef std::function<bool(const wxString &title, int *start, int *end, int max)> sliceRangeQuestion;
sliceRangeQuestion &sliceRangeDialog();
// Asks for the arranging options, which it keeps in autoArrangeSettings().
// Empty: the options kept are used as they are.
typedef std::function<void(const wxString &title)> sliceArrangeQuestion;
sliceArrangeQuestion &sliceArrangeDialog();
// The first sub-element of element with copy-set id goes.
void removeCopyFromSubElements(entityBase *element, uint8_t id);
// A plug-in changed element: its copies in the slices of the group it sits
// in take its parameters (the element plug-ins' refresh passes here first).
void applyParamsToSlices(entityBase *element);
// Additional elements of reference's copy set below root take its pen.
void propagatePenToCopies(entityBase *root, const entityBase *reference, bool inPrimaries);

// The most recently constructed slice group; null once any group is gone.
extern entitySliceGroup *currentSliceGroup;

// For the named commands. Makes slice number (1-based) of the group current:
// 1, or 16 when the group has no such slice.
int showSlice(entitySliceGroup *group, int number);
// Slices the group anew from its meshes whatever the auto-slice option:
// the result of the slicing (1, 5 without meshes, 11, 16 without a step).
int resliceGroup(entitySliceGroup *group);

class entitySlice : public entityGroup {
  public:
    entitySlice(engineInitData *engine, projectData *project, entityBase *parent);
    ~entitySlice() override = default;

    int writeChunk(chunkWriter &out, const char *tag) override;
    // Chunk "EDAT": 1 or 20.
    int writeSliceData(chunkWriter &out);
    // Reads an "EDAT" body behind its length field; bytes consumed.
    uint32_t readSliceData(chunkCursor &in);

    // The slice's 0-based layer number, kept in the record's slice field.
    int32_t sliceIndex() const { return record.sliceNumber; }
    void setSliceIndex(int32_t index) { record.sliceNumber = index; }

    // Word 0: uid of the mesh a sub-slice was cut from.
    int32_t sliceData[SLICE_DATA_WORDS] = {};
    double z = 0.0;
    std::atomic<uint8_t> busy{0};
};

// Cleaner modes (low 3 bits of the mode byte).
enum : uint8_t {
    ENTITY_SLICE_CLEANER_MODE_CONCAT = 1,
    ENTITY_SLICE_CLEANER_MODE_FIRST = 2,
    ENTITY_SLICE_CLEANER_MODE_RECT = 3,
    ENTITY_SLICE_CLEANER_MODE_CIRCLE = 4,
};

class entitySliceCleaner : public entityGroup {
  public:
    entitySliceCleaner(engineInitData *engine, projectData *project, entityBase *parent);
    ~entitySliceCleaner() override;

    int writeChunk(chunkWriter &out, const char *tag) override;
    // Chunk "CLEA": 1 or 20.
    int writeCleanerParams(chunkWriter &out);
    // Reads a "CLEA" body behind its length field; bytes consumed.
    uint32_t readCleanerParams(chunkCursor &in, int *ok);

    // Adds a slice's outline to the shape (by mode); nothing for an empty slice.
    void startCleanLoop(entityBase *slice);
    // Returns when no shape building is in progress.
    void waitForCleanLoop();
    // Counts one slice; true when a cleaning is due (the shape then made ready).
    bool performCleanCycle();
    void reset();
    void clearConcatShape();
    void createGenericShape();

    uint8_t modeOf() const { return mode & 0x7; }

    uint32_t interval = 5;
    uint8_t mode = ENTITY_SLICE_CLEANER_MODE_CONCAT;
    uint8_t closing = 0;
    double enlarge = 0.0;  // mm
    uint32_t sliceCounter = 5;
    uint8_t enlarged = 0;

  private:
    void cleanLoop(entityBase *slice);
    void releaseShape();
    ruvoMutex *mutex = nullptr;
    drvx_clip *clip = nullptr;
};

class entitySliceProcess : public entityBase {
  public:
    entitySliceProcess(engineInitData *engine, projectData *project, entityBase *parent);
    ~entitySliceProcess() override = default;

    // "SLPR" with an empty body.
    int writeChunk(chunkWriter &out, const char *tag) override;
    uint32_t readChunk(chunkCursor &in, int *ok, projectData *project, entityGroup *group) override;
};
