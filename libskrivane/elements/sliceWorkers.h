// The per-layer records of slicing, for those who start layers themselves
// (the marking run slices the next layer while it marks), and the support
// elements that slicing adds to layers.
#pragma once

#include <cstdint>

#include "drvx/drvx_types.h"
#include "elements/entitySliceGroup.h"

class entitySlice;
struct engineInitData;
struct pluginUiParameters;
struct sliceThreadData;

// At most this many layer workers run at once: 3 per processor (8 when the
// processors cannot be counted), or the limit set (0 restores the default).
int sliceWorkerLimit();
void setSliceWorkerLimit(int limit);

// The filled slice of a posted record; null when the layer failed.
entitySlice *sliceOfRecord(const sliceThreadData *record);
// Joins the record's worker, gives the slice the support element of its
// support-model outlines, and frees the record (null is ignored); a failed
// layer's own slice goes with it, a slice handed in stays. Called by the
// thread that collects the layer.
void releaseSliceRecord(sliceThreadData *record);

// The tree data all support-structure elements share.
const pluginUiParameters *supportTreeData(const engineInitData *engine);
// A new support element of slice with pts (taken over, freed when empty).
void addSupportElement(entitySlice *slice, drvx_point *pts, uint32_t count);

// Slicing during marking: the run has each layer sliced by a worker while
// it marks the layer before, and waits for a layer's worker before it marks
// that layer. One object per run; it waits for its workers when it ends.
class deferredSlicer {
  public:
    deferredSlicer();
    ~deferredSlicer();
    deferredSlicer(const deferredSlicer &) = delete;
    deferredSlicer &operator=(const deferredSlicer &) = delete;

    // Empties slice number index + 1 of group (under dataMutex) and starts
    // its worker: 1, or the code of startLayerSlice; 24 without that slice.
    int start(entitySliceGroup *group, uint32_t index, ruvoMutex *dataMutex);
    // Returns once the worker of layer index (if one was started) is done.
    void wait(uint32_t index);
    void waitAll();

  private:
    finishedLayers finished;
    runningLayers running;
    ruvoMutex *mapMutex;
    ruvoSignal *signal;
};
