// The cut of one plane through the polylines of a mesh, shared by the single
// slice and the layer sweep so that both give the same segments.
#ifndef DRVX_POLYLINE_SLICE_CUTTER_H
#define DRVX_POLYLINE_SLICE_CUTTER_H

#include <cstdint>
#include <vector>

#include "drvx/drvx_types.h"

namespace drvx_slice {

// Index of the last point of the polyline starting at start: its
// DRVX_POINT_LAST point, or the end of the array.
inline uint32_t polylineEnd(const drvx_point *mesh, uint32_t count, uint32_t start) {
    uint32_t j = start;
    while (j + 1 < count && !(mesh[j].flags & DRVX_POINT_LAST)) ++j;
    return j;
}

class LayerCutter {
  public:
    LayerCutter(const drvx_point *mesh, uint32_t count, double z) : mesh_(mesh), count_(count), z_(z) {}
    ~LayerCutter();
    LayerCutter(const LayerCutter &) = delete;
    LayerCutter &operator=(const LayerCutter &) = delete;

    // Adds the segment of the polyline starting at start (which must be
    // below count - 2); false when the output cannot grow.
    bool cut(uint32_t start) { return cutPolyline(mesh_ + start, count_ - start); }
    // The same for a polyline held elsewhere: its points from first on, at
    // most available of them (a copy of the mesh's polyline cuts the same).
    bool cutPolyline(const drvx_point *first, uint32_t available);

    // Finishes the layer and hands its array over (NULL when empty).
    drvx_point *finish(bool flatten, uint32_t *outCount);

  private:
    struct InPlaneEdge {
        uint32_t first;   // index of the segment's first output point
        int side;         // side of the triangle off the plane: -1 below, 1 above
        uint64_t key[4];  // both ends on the duplicate grid, in a fixed order
    };

    bool append(const drvx_point &p);
    void noteInPlaneEdge(int side);
    void dropPairedEdges();

    const drvx_point *mesh_;
    uint32_t count_;
    double z_;
    drvx_point *out_ = nullptr;
    uint32_t n_ = 0;
    uint32_t capacity_ = 0;
    std::vector<InPlaneEdge> inPlane_;
};

}  // namespace drvx_slice

#endif
