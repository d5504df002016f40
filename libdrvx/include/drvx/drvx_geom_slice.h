/* Slicing triangle meshes with horizontal planes. A mesh is a point array
 * of closed triangle outlines (three vertices and the first repeated with
 * DRVX_POINT_LAST); a slice is an array of two-point segments, the first
 * point with flags 0, the second with DRVX_POINT_LAST. A point equal (on the
 * 0.0001 mm grid) to the point after it also carries DRVX_POINT_REMOVED, so
 * that drvx_line_rem_unused_vertices chains touching segments.
 *
 * Where the plane runs exactly through vertices, a triangle that only touches
 * it in one vertex gives no segment, a vertex is never counted as two
 * crossings of one triangle, and a mesh edge lying in the plane is given once
 * when the surface passes through the plane there or borders a face lying in
 * it, and not at all when the surface only touches the plane along it; so a
 * closed mesh gives closed contours without doubled edges.
 *
 * drvx_geom_slice_layers is the path for many layers: one sweep over the
 * triangles sorted by their z range, so that a layer costs in proportion to
 * the triangles that cross it. onLayer receives each layer's segments,
 * identical to what drvx_geom_slice gives for that height (NULL and 0 also
 * for count < 3), once per height in ascending order of height (equal
 * heights in their given order, heights that are not numbers last); layer is
 * the index into heights. */
#ifndef DRVX_GEOM_SLICE_H
#define DRVX_GEOM_SLICE_H

#include "drvx_types.h"

/* New segment array at height z (caller frees; flatten sets z 0); NULL with *outCount unchanged for count < 3, NULL
 * with 0 when nothing crosses or memory runs out. */
DRVX_API drvx_point *drvx_geom_slice(const drvx_point *mesh, uint32_t count, double z, bool flatten,
                                     uint32_t *outCount);

/* One layer of drvx_geom_slice_layers; the callee owns segments (frees it); RUVO_OK goes on, other codes stop. */
typedef int (*drvx_slice_layer_fn)(void *user, uint32_t layer, drvx_point *segments, uint32_t count);

/* Slices at every height in one sweep; RUVO_OK, RUVO_ERROR_INVALID_INPUT, RUVO_ERROR_NO_MEMORY or onLayer's code. */
DRVX_API int drvx_geom_slice_layers(const drvx_point *mesh, uint32_t count, const double *heights, uint32_t layerCount,
                                    bool flatten, drvx_slice_layer_fn onLayer, void *user);

#endif
