// Groups hold other elements in order: the project's top-level elements, the
// selection, and every primary element's sub-elements live in groups.
#pragma once

#include <cstdint>
#include <deque>

#include "model/elements/childIterator.h"
#include "model/elements/entityPrimary.h"

class wxProgressDialog;

// Auto-arranging parameters (flags AUTO_ARRANGE_*), distances in mm.
enum : uint32_t {
    AUTO_ARRANGE_XY = 1,
    AUTO_ARRANGE_Z = 2,
    AUTO_ARRANGE_Z_POSITION = 4,
    AUTO_ARRANGE_ALIGN_TOP = 8,
    AUTO_ARRANGE_ALIGN_BOTTOM = 16,
};
struct autoArrangeParams {
    uint32_t flags = AUTO_ARRANGE_XY | AUTO_ARRANGE_Z | AUTO_ARRANGE_ALIGN_BOTTOM;
    double zValue = 0.0;
    double borderDistance = 5.0;
    double elementDistance = 3.0;
};

class entityGroup : public entityPrimary {
  public:
    // Without parent the group gets neither UI parameters nor a panel.
    entityGroup(engineInitData *engine, projectData *project, entityBase *parent, bool withName);
    // Removes and deletes every child.
    ~entityGroup() override;

    int writeChunk(chunkWriter &out, const char *tag) override;
    bool scale(double sx, double sy, double sz, bool viaMatrix) override;
    void slant(double yByX, double zByX, double xByY, double zByY, double xByZ, double yByZ) override;
    void rotate(const drvx_point *centre, double ax, double ay, double az) override;
    void translate(double dx, double dy, double dz, bool viaMatrix, bool keepCentre) override;

    // Slots 16 to 25.
    virtual void removeChild(entityBase *element, bool deleteIt, bool updateBox);
    virtual void insertChild(int index, entityBase *element, const pluginUiParameters *ui, bool addToTree, bool select);
    virtual void addChild(entityBase *element, const pluginUiParameters *ui, bool addToTree, bool select);
    virtual void rebuild(int full, int force);
    virtual bool isRebuildPending();
    virtual int rebuildIfPending();
    virtual void removeAllChildren(bool deleteThem);
    virtual void recalculateChildren(wxProgressDialog *progress);
    virtual void updateBoundingBox(entityBase *child);
    virtual void detachChild(entityBase *element, bool removeFromTree);

    // Walking the children.
    entityBase *getChild(bool first, childIterator *it) const;
    entityBase *getChildIndexed(bool first, int *index) const;
    entityBase *getChildReverse(bool first, childIterator *it) const;
    int getChildCount() const { return static_cast<int>(children.size()); }

    void insertChildBefore(entityBase *existing, entityBase *element);
    // Empties the list without deleting the children.
    void forgetChildren();
    // Counts the child-name counter up; the number the next unnamed child shows.
    int takeChildNumber();
    void resetBoundingBox();

    // Moving an element inside its own group, found by uid or tree item
    // anywhere below this group; false when it is not found or cannot move.
    bool moveUpByUid(uint32_t uid);
    bool moveUpByTreeItem(const wxTreeItemId &item);
    bool moveDownByUid(uint32_t uid);
    bool moveDownByTreeItem(const wxTreeItemId &item);
    bool moveToEndByUid(uint32_t uid, bool toFront);
    bool moveToEndByTreeItem(const wxTreeItemId &item, bool toFront);

    // Lookups, depth first in child order.
    entityBase *findByUid(uint32_t uid, bool topLevelOnly) const;
    entityBase *findByName(const wxString &name) const;
    entityBase *findByTreeItem(const wxTreeItemId &item) const;
    entityBase *findFirstSlice() const;
    entityBase *getByFlatIndex(int *index) const;
    void countFlat(int *count) const;
    bool containsRecursive(const entityBase *element) const;
    // 1 first of its group, 2 last, 3 both or an input element, 0 between, 4 not found.
    int getPositionFlags(const wxTreeItemId &item) const;

    // Asks for the parameters and arranges the children in the working area;
    // a cancelled dialog arranges nothing.
    void autoArrange();
    // The parameter dialog of autoArrange; false when it was cancelled (the
    // stored parameters then stay as they were).
    bool askAutoArrangeParams();
    // Arranges the children with the given parameters (no dialog).
    void autoArrange(const autoArrangeParams &params);
    // The widest child not yet placed whose width is positive and at most limit.
    entityBase *findWidestUnplaced(double limit) const;

    // The refresh cascade through this group (normally the root group).
    // Refreshes element alone; nothing while updates are suspended.
    int updateElement(projectData *project, entityBase *element, bool noRedraw, wxProgressDialog *progress);
    // Regenerates element (its top-level ancestor unless elementOnly) and
    // what hangs on it; the result of regenerating the outputs.
    int refreshElement(projectData *project, entityBase *element, bool noRedraw, wxProgressDialog *progress,
                       bool elementOnly);
    // Lets the plug-ins recalculate element and its sub-elements (flags RECALC_*).
    int recalculateElement(entityBase *element, wxProgressDialog *progress, int flags);
    // Regenerates an additional element from its parent's outline when it is
    // stale (or always with RECALC_ADDITIONAL).
    int recalculateAdditional(entityBase *element, int flags);
    void suspendUpdates() { updatesSuspended = 1; }
    void resumeUpdates() { updatesSuspended = 0; }

    double largestSpotSize;
    std::deque<entityBase *> children;
    int32_t childNameCounter;
    int64_t lastProgressPulse;
    uint8_t updatesSuspended;

  protected:
    // The group matrix follows its children: identity without any; on an
    // insertion the child's matrix when it is the only one, else identity;
    // a removal that leaves children keeps it.
    void followChildMatrix(bool inserted);
};

// The element as a group when it is of a group kind, else null.
entityGroup *asGroup(entityBase *element);
const entityGroup *asGroup(const entityBase *element);
// Clones every child of source, in order, into target; the first failed clone ends the walk.
void cloneChildrenInto(entityGroup *target, entityGroup *source, entityBase *newParent);
// Parameters the auto-arrange dialog keeps between calls.
autoArrangeParams &autoArrangeSettings();
