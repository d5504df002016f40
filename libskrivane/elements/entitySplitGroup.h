// Split groups: content larger than the marking field is cut into parts,
// each marked at the centre of the working area, with axis movements of the
// workpiece between them. The user's content stays untouched among the
// children; the parts and movements are generated children that carry the
// group's uid and are never saved.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "elements/splitGroupParams.h"
#include "elements/splitMovements.h"
#include "model/elements/entityGroup.h"

class chunkCursor;
class chunkWriter;

// Element flags the split and move groups use.
enum : uint32_t {
    SPLIT_FLAG_REPLACED = 0x2,   // content that parts replace in the marking run
    SPLIT_FLAG_GENERATED = 0x8,  // part groups and movements: never listed in the tree
};

// The most parts a layout makes; content that would need more for its
// split distance is refused with 27 (no part could be marked usefully at
// such a pitch, and making them would take hours).
constexpr size_t SPLIT_MAX_PARTS = 10000;
// The most array copies per axis the measuring and cutting walk.
constexpr int SPLIT_MAX_COPIES = 100;

// Bytes of the sub-header in front of a "SPLT" or "MOVE" payload.
constexpr uint32_t SPLIT_SUBHEADER_SIZE = 16;

// The list kinds of split positions.
enum : int {
    SPLIT_LIST_NONE = 0,
    SPLIT_LIST_X = 1,
    SPLIT_LIST_Y = 2,
    SPLIT_LIST_GRID_COLUMN = 3,
    SPLIT_LIST_GRID_ROW = 4,
    SPLIT_LIST_GRID = 5,
};

class entitySplitGroup : public entityGroup {
  public:
    entitySplitGroup(engineInitData *engine, projectData *project, entityBase *parent, bool rotary);
    ~entitySplitGroup() override;

    // "ENSG": own chunk, "SPLT", the user's children, sub-elements and,
    // with fixed positions, "SPDS". An empty group writes nothing.
    int writeChunk(chunkWriter &out, const char *tag) override;
    // The user released split line index on the canvas.
    void adjustSplitPosition(int index) override;
    // Regenerates parts and movements unless they are current (the output-
    // valid flag), or, without full, the positions are fixed.
    void rebuild(int full, int force) override;
    void detachChild(entityBase *element, bool removeFromTree) override;

    // "SPLT" body behind its length field: bytes consumed, *ok 1 when the
    // sub-header and payload were there.
    uint32_t readSplitParams(chunkCursor &in, int *ok);
    // 1, or 20 when it was not written whole.
    int writeSplitParams(chunkWriter &out);
    // "SPDS" body: bytes consumed; *ok 0 only when a list cannot be made.
    // Call after "SPLT": the mode decides the lists.
    uint32_t readSplitPositions(chunkCursor &in, int *ok);
    // 1, 9 when the mode has no list kind, 20 when not written whole.
    int writeSplitPositions(chunkWriter &out);
    // The defaults file; a missing or foreign file is ignored, a failed save
    // shows 18 or 20 with the path and returns it.
    void loadDefaultParams();
    int saveDefaultParams();

    // Deletes every generated child; the content loses its replaced flag.
    void removeGeneratedChildren();

    // The list kind for split line index (-1: the whole layout).
    int positionListKind(int index) const;
    // Moves split line index to position (mm, along the line's direction)
    // under the dragging rules and rebuilds; false when the line is fixed.
    bool moveSplitLine(int index, double position);

    // Parts of the layout (1 or 11) and their pieces.
    int layoutPlanarParts(bool alongX, double distance, const std::vector<double> *listX,
                          const std::vector<double> *listY);
    int layoutGridParts(const std::vector<double> *listX, const std::vector<double> *listY);
    void computeAutoPositions(double distanceX, double distanceY, bool force);
    void applyOverlap();
    void applyKeystone(entityBase *element);
    int buildSplitParts(bool full);
    void freePositionLists();
    // 1 or 11.
    int positionsFromHandleLines(int kind);
    void measureContent(entityBase *element, drvx_rect *box, double dx, double dy) const;

    // The record, typed; the key interface reads and writes it big-endian.
    splitGroupParams params;
    bool rotary;
    bool positionsFixed = false;
    std::vector<drvx_point_pair> parts;
    uint32_t firstListCount = 0;
    std::vector<double> positionsX;  // signed widths, process order
    std::vector<double> positionsY;
    bool listsPresent = false;
    drvx_rect contentBox{};
    uint32_t gridRowLineStart = 0;  // first row line in the handle lines of a grid
    contentStamp builtFor;          // the content the parts were made from
    std::vector<elementHandle> lineHandles;  // what handles points at

  private:
    // Also offers the lines to the canvas as handles, one per line and in
    // the same order, so that a handle index is a line index.
    void setHandleLines(const std::vector<drvx_point_pair> &lines);
    void lineToHandle(uint32_t index);
    void clearParts();
    // The rectangle of one part cut into a part group (null: nothing fell in).
    entityGroup *cutPartContent(entityGroup *partGroup, entityBase *source, const drvx_rect &rect, double dx, double dy,
                                double dz);
    entityBase *newMovement(int index, bool horizontal);
    double ringCircumference() const;
    bool ringFits();
};

// Deletes the generated children of a split or move group; content gets
// every other child.
void removeGeneratedOf(entityGroup *group, const std::function<void(entityBase *)> &content);
// True for generated children of a split or move group.
bool isGeneratedBy(const entityBase *element, const entityBase *group);

// A part rectangle (kind 2) and a split line (kind 1; flag 1 dragged along
// X, 2 along Y, 0 fixed).
drvx_point_pair splitPartRect(double left, double top, double right, double bottom);
drvx_point_pair splitLine(double ax, double ay, double bx, double by, uint8_t flag);
// Grows box by the output boxes of element and what it holds, once per
// array copy, leaving out elements that carry uid (generated ones).
void measureGroupContent(const entityBase *element, uint32_t uid, drvx_rect *box, double dx, double dy);
