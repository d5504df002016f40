// The root of every element class. An element holds its own vertices, its
// transform, the output vertices (geometry times matrix, snapped to
// 1/10000 mm) with their statistics and box, its saved record and the link
// to its element plug-in.
#pragma once

#include <wx/colour.h>
#include <wx/string.h>
#include <wx/treebase.h>

#include <cstdint>
#include <cstdio>

#include "drvx/drvx_types.h"
#include "model/elements/entityRecord.h"
#include "model/elements/entityTypes.h"
#include "model/plugins/pluginUiParameters.h"

class chunkCursor;
class chunkWriter;
class entityBase;
class entityGroup;
class entityPrimary;
class drvxExternalIOLib;
class drvxMessageFrame;
class DrawCanvasSwitcher;
class ruvoResourceBundle;
class UserData;
class wxWindow;
struct engineInitData;
struct projectData;
struct ruvoMutex;
struct userPrivilegeRecord;

// The leading fields of every element object (entityPluginRecord) are
// defined with the plug-in interface: element plug-ins are built apart from
// the engine and address them directly.
static_assert(SKRV_PLUGIN_RECORD_OFFSET == sizeof(void *), "the record follows the class pointer");

class entityBase : public entityPluginRecord {
  public:
    entityBase(engineInitData *engine, projectData *project, entityBase *parent);
    entityBase(const entityBase &) = delete;
    entityBase &operator=(const entityBase &) = delete;

    // Virtual slots 0 to 14.
    virtual ~entityBase();
    // Advances (step > 0), rewinds (step < 0) or resets (0) the skip counter.
    virtual void stepRepeat(int8_t step);
    // The element is skipped in this pass of a repeated run.
    virtual bool isSkipped();
    // Appends the element chunk (record, plug-in save data, vertices) under
    // tag, or under the tag of the element's kind when tag is null; 1.
    // The plug-in path written is the record's, which the binding keeps.
    virtual int writeChunk(chunkWriter &out, const char *tag);
    // Binds the element to its plug-in and hands it saved parameters.
    virtual int attachPlugin(entityGroup *group, const wxString &library, uint32_t size, const void *data,
                             bool addToTree, bool withUi, bool recalculate);
    // Renumbers the pen indices after pen removed was deleted.
    virtual void remapPen(uint16_t removed, uint16_t replacement);
    // A copy of the element (null when it cannot be made).
    virtual entityBase *clone(entityBase *newParent, bool clearSelection, bool withoutGeometry, bool withoutPanel);
    // Reads an element chunk body (in holds exactly the body) into this
    // freshly made element and binds it; bytes consumed, ok 1 when
    // complete. An element read with ok 1 has joined its place (group,
    // sub-elements or input) where its kind has one; with ok 0 it has
    // joined nothing and the caller deletes it.
    virtual uint32_t readChunk(chunkCursor &in, int *ok, projectData *project, entityGroup *group);
    virtual void adjustSplitPosition(int index);
    // Regenerates output, statistics and box.
    virtual int updateOutput(bool transform, bool rerender, bool alreadyLocked);
    virtual bool scale(double sx, double sy, double sz, bool viaMatrix);
    virtual void slant(double yByX, double zByX, double xByY, double zByY, double xByZ, double yByZ);
    // Rotates about centre (null: the origin), angles in degrees.
    virtual void rotate(const drvx_point *centre, double ax, double ay, double az);
    virtual void translate(double dx, double dy, double dz, bool viaMatrix, bool keepCentre);
    virtual void sendTraceData(const wxString &text);

    // Output = geometry times matrix, snapped to 1/10000 mm: 1, 9 without
    // geometry, 11 when the output cannot be allocated.
    int transformGeometry();
    // Output (with transform), statistics and box under the element mutex: 1, 9 or 16.
    int refreshOutput(bool transform, bool alreadyLocked);
    void updateStatistics();

    // Appends what source contributes, shifted, to this element's geometry: 1 or 11.
    int gatherGeometry(entityBase *source, double dx, double dy, double dz, bool withoutAdditional);
    // Moves the element so that reference comes to the centre of head 0's working area.
    void centreInWorkingArea(projectData *project, bool onX, bool onY, bool onZ, const drvx_point &reference,
                             bool viaMatrix);

    // Rotation about Z of the matrix in degrees, plus that of parentMatrix when given.
    double getRotationAngle(const drvx_matrix *parentMatrix) const;

    int attachPrimaryPlugin(const wxString &library, bool withUi);

    // The input element of a primary element; null for every other kind.
    entityBase *getInputElement() const;
    // The sub-element group of a primary element or group, or null.
    entityGroup *getSubElements() const;

    static void setUidCounter(uint32_t value);
    static uint32_t getUidCounter();
    engineInitData *getEngineData() const { return engine; }
    void setProject(projectData *p) { project = p; }

    pluginUiParameters *getUiParameters() const { return uiParameters; }
    // Replaces the record by a new owned, empty one and returns it.
    pluginUiParameters *newUiParameters();
    // Copies every field of source into the element's own record.
    void setUiParameters(const pluginUiParameters *source);

    // The element's plug-in is a command element (no geometry of its own).
    bool isCommandElement() const;
    bool isGroupKind() const { return isGroupType(type); }
    void markStale() { outputValid = 0; }
};

// Adds the point counts and sums of the group's children (walking groups
// without output) to target.
void accumulateStatistics(entityBase *target, entityGroup *group);

// Snaps a coordinate to 1/10000 mm, halves away from zero.
double snapCoordinate(double v);
