// What the hatch generation needs beyond the two elements: the plug-in's
// minimum step, the host's services and the engine's start-up flags.
#pragma once

#include <cstdint>

#include "hatch_params.h"
#include "skrv_plugin_api.h"

struct offsetCache;

struct hatchContext {
    double minStep = 0.0001;                       // mm; shortest segment and gap kept
    const pluginHostServices *services = nullptr;  // null: no group children, no pens
    uint32_t intFlags = 0;                         // the engine's "InitIntFlags"
    unsigned maxThreads = 0;                       // threads for large hatches; 0: as many as the machine offers
    offsetCache *offsets = nullptr;                // offset outlines and rings kept for the further passes of one hatch
    bool lastUse = false;                          // this pass is the last to use the kept rings
    // Scan lines test every contour segment instead of the ones their lists
    // or indexes give: the plain walk that tests hold the indexed one to.
    bool everySegment = false;
    // Scan lines find their crossings by the full collection alone, every
    // crossing tested where it is met: the plain collection that tests hold
    // the quick one to.
    bool fullCollection = false;
};

// The instance data of a hatch element, null when it has none.
inline hatchInstanceData *hatchInstanceOf(void *element) {
    entityPluginRecord *r = pluginRecordOf(element);
    return r ? static_cast<hatchInstanceData *>(r->pluginData) : nullptr;
}

// Regenerates the hatch element's geometry from its parent with its
// parameters (normalising hatchAngle and hatchDistance in them): 1; 24
// without an element; else the first failing step's code.
int recalculateHatch(const hatchContext &ctx, void *hatch);

// Hatches parent (or each of its children) into hatch's geometry at angle
// (millidegrees): 1; 16 without elements or parent geometry; 11 no memory.
int hatchElement(const hatchContext &ctx, void *parent, void *hatch, const hatchParameters &p, int64_t angle);

// Turns the points of hatch's geometry from index from on into the line
// style: 1; 11 when memory runs out.
int applyLineStyle(void *hatch, const hatchParameters &p, uint32_t from);

// Cuts hatch's geometry into tiles over head 0's working area and orders
// them by skip and drop: 1; 9 without geometry; 11 no memory; 16 for more
// tiles than the plug-in handles.
int splitToTiles(void *hatch, const hatchParameters &p);
