// Geometry for the pilot laser: a temporary primary element whose polylines
// trace where a job will land, as the bounding rectangles of its elements,
// their thinned real shapes or the box of the whole job, for every array
// copy, optionally ending at a park point.
#pragma once

#include "drvx/drvx_types.h"

class entityBase;
struct engineInitData;
struct projectData;

class PilotVectorData {
  public:
    // Where the pilot spot rests after an outline (mm).
    struct parkPoint {
        bool enabled = false;
        double x = 0, y = 0, z = 0;
    };

    PilotVectorData(engineInitData *init, projectData *project);
    virtual ~PilotVectorData();

    // Bounding rectangles (or the points of elements with 1-3 points) of
    // every copy of element into target; 1, 0 when memory ran out.
    int addShapeCopies(entityBase *target, entityBase *element, double x, double y);
    // Grows min (left, top) / max (right, bottom) over element, its children
    // and copies; no element is left out.
    void getTotalOutline(double min[2], double max[2], entityBase *element, double x, double y);
    // Per-element outlines into target (a new primary element when null, the
    // caller's, deleted with delete); null when it could not be made.
    entityBase *addElementOutlines(entityBase *target, entityBase *element, double x, double y, int value);
    entityBase *addRealShapes(entityBase *target, entityBase *element, double x, double y, int value);
    // One element's thinned shape for each copy; 1, 0 when memory ran out.
    int addReducedShape(entityBase *target, entityBase *element, double x, double y);
    void appendParkPoint(entityBase *target);

    parkPoint park;

  private:
    entityBase *makeTarget();
    bool append(entityBase *target, const drvx_point *points, uint32_t count, double dx, double dy);
    void finish(entityBase *target);

    engineInitData *m_init;
    projectData *m_project;
};
