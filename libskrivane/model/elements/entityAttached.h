// The elements that hang on a primary element: additional geometry
// generated from its outline, post-processing tools and the data input.
#pragma once

#include <cstdint>
#include <vector>

#include "model/elements/entityBase.h"

// What an attached element keeps of its plug-in while it is not bound (the
// plug-in is not installed on this machine, or refused the element): the
// saved data as read, written back unchanged with the record's plug-in path
// at the next save, so that nothing is lost on the way.
struct unboundPluginData {
    bool kept = false;
    std::vector<uint8_t> data;
};

class entityAdditional : public entityBase {
  public:
    // Takes the parent's pens; its tree item starts collapsed.
    entityAdditional(engineInitData *engine, projectData *project, entityBase *parent);
    ~entityAdditional() override = default;
    // Only the centre moves: the plug-in regenerates the geometry from the parent.
    void translate(double dx, double dy, double dz, bool viaMatrix, bool keepCentre) override;

    // Read and written by the element plug-ins: part of their interface.
    uint8_t generated;                 // cleared when marked for regeneration
    std::vector<int32_t> blockStarts;  // first point of each generated block, -1 for an empty one

    unboundPluginData unbound;
};

class entityPostproc : public entityBase {
  public:
    entityPostproc(engineInitData *engine, projectData *project, entityBase *parent);
    ~entityPostproc() override = default;

    unboundPluginData unbound;
};

class entityInput : public entityBase {
  public:
    entityInput(engineInitData *engine, projectData *project, entityBase *parent);
    ~entityInput() override = default;
    // Reports the plug-in's current text; the given text is not used.
    void sendTraceData(const wxString &text) override;

    int64_t inputValue;

    unboundPluginData unbound;
};

// The trigger progress a data input's plug-in keeps in inputValue: the
// first i32 the total, the second the current count (-1 both at first).
void inputTriggerProgress(const entityInput *input, int32_t *total, int32_t *count);

// The unbound plug-in data of an additional, post-processing or input
// element; null for every other element.
unboundPluginData *unboundDataOf(entityBase *element);
const unboundPluginData *unboundDataOf(const entityBase *element);
