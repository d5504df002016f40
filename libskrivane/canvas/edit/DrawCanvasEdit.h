// The edit commands on the project's element tree: structural (delete,
// duplicate, merge, group, ungroup, split), geometric (optimise, reduce,
// extrude, boolean operations, ground projection, reversal) and placement
// (resort, centre, mirror). Every selection-level command tests its
// precondition first and records nothing when it fails; otherwise it
// records one undo step before it changes anything, then changes the tree,
// selects the result and refreshes the views. GUI thread only.
#pragma once

#include <wx/string.h>

#include <cstdint>

#include "drvx/drvx_types.h"

class DrawCanvasSwitcher;
class entityBase;
class entityGroup;
class entityPrimary;
class wxProgressDialog;
class wxWindow;
struct engineInitData;
struct projectData;

class DrawCanvasEdit {
  public:
    DrawCanvasEdit(projectData *project, engineInitData *engineData, DrawCanvasSwitcher *switcher);
    virtual ~DrawCanvasEdit() {}

    // Structure.
    // 1; 24 for an additional or post-processing element without parent;
    // 4 for an element inside a slice while slices cannot remove it.
    int deleteElement(entityBase *element);
    // Deletes every element of group (the selection empties with them); 1.
    int deleteElements(entityGroup *group);
    // 16 when nothing is selected, else 1.
    int deleteSelected();
    // Copies element into parent (*copy null for kinds that are not copied); 1, or 11.
    int duplicateElement(entityBase *element, entityGroup *parent, entityBase **copy);
    // 9 without element, else as duplicateElement; result event 15 with the copy's uid.
    int duplicate(entityBase *element);
    // 1; 9 when nothing is selected or nothing could be copied.
    int duplicateSelected();
    // One plain primary element in parent from source's output geometry; it
    // replaces the whole selection. Null when it could not be made (shown).
    entityPrimary *createMergedElement(entityGroup *parent, entityBase *source, const wxString &name,
                                       bool keepGroupEnds);
    // 24 when nothing is selected, else 1.
    int merge();
    // 24 without selection group; 16 when the selection is empty or a nested
    // element was refused; 1. A group that received nothing is not inserted.
    int groupSelectionInto(entityGroup *parent, entityGroup *group);
    int groupElements();
    int groupToActiveSplit(bool rotary);
    int groupToActiveMove();
    // 24 without selection group; 16 unless exactly one group is selected; 1.
    int ungroup(entityGroup *target);
    int ungroupSelected();
    // 1; 5 nothing to split; 11 out of memory.
    int splitElement(entityBase *element, const wxString &name, wxProgressDialog *progress);
    // 24 when nothing is selected or the merge failed, else as splitElement.
    int split();

    // Geometry.
    // 24 when the first selected element is missing or a group, else 1.
    int optimise();
    void optimiseElement(entityBase *element, wxProgressDialog *progress, bool use3D);
    int reduceGeometry();
    void reduceElement(entityBase *element, double smoothLength, double removeLength, double angle,
                       double closeDistance, int flags);
    // 24 (nothing to extrude or the merge failed), 9 (dialog not confirmed,
    // or an axis other than 1 to 3), 11, else 1.
    int extrude();
    int extrudeElement(entityBase *element);
    // operation 1 add, 2 subtract, 3 intersection: 24 for another operation
    // or fewer than two selected elements, else 1.
    int booleanOperation(int operation);
    entityPrimary *booleanCombine(int operation, entityGroup *parent, const wxString &name);
    // 9 when the dialog was not confirmed, else 1.
    int projectOntoGround();
    // 24 when nothing is selected, else 1.
    int reverseDirection();
    // False when the new array cannot be made (the element keeps its points).
    bool reversePolylineDirection(entityBase *element);

    // Placement.
    // 24 when the first selected element is missing or not a group, else 1.
    int resort();
    void rearrangeElements(entityGroup *group);
    void centreX(entityBase *element);
    void centreY(entityBase *element);
    void centreZ(entityBase *element);
    int mirrorSelectedX();
    int mirrorSelectedY();
    void mirrorX(entityBase *element);
    void mirrorY(entityBase *element);
    void mirrorZ(entityBase *element);

  private:
    void recordStep(const char *name);
    void centreOn(entityBase *element, int axis);
    void mirrorOn(entityBase *element, int axis);
    // Takes every selected element out of its holder and deletes it.
    void deleteSelection();

    projectData *m_project;
    engineInitData *m_engineData;
    // Null for edits without views; reached through the shell link.
    DrawCanvasSwitcher *m_switcher;
    // The switcher as the parent of the edits' dialogs; null without one.
    wxWindow *switcherWindow() const;
};

// The order in which optimise takes polylines: the start of a polyline not
// yet taken (no DRVX_POINT_REMOVED) nearest to current, weighed with 0.05
// times its distance from reference; strict improvement, so the first wins
// ties. True when one was found (*index, *best).
bool findNearestPolylineStart(const drvx_point *points, uint32_t count, const drvx_point &current,
                              const drvx_point &reference, double *best, int *index, bool use3D);
// The first slice group below group, depth first, or null.
entityGroup *findFirstSliceGroup(entityGroup *group);
// Ground shapes anywhere below group (not inside slice groups) added to target.
void collectGroundShapes(entityGroup *target, entityGroup *group);
void projectOntoGroundRecursive(entityGroup *grounds, entityGroup *group, double vectorLength);
void projectElementOntoGround(entityGroup *grounds, entityBase *element, double vectorLength);
// The element, its parent or grandparent is a slice group (a 3-D mesh on
// the way ends the search).
bool isInSliceGroup(const entityBase *element);
