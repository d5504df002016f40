// Thinning of dense paths before offsetting.
//
// Coordinates are truncated to whole units, so an outline drawn with edges of
// a few units zigzags: about a third of its vertices turn the wrong way. At
// every such concave corner the offsetter routes the outline back through
// the original vertex, leaving a spike as long as the offset distance; the
// spikes cross each other by the hundred and the offsetter's clean-up union
// grows with vertices x distance / edge length (a circle of 36,000 vertices
// takes 0.2 s at 1 mm, 4 s at 10 mm, 360,000 vertices 27 s at 1 mm).
// Dropping every vertex that lies within one unit (the truncation step) of
// the edge that replaces it removes that noise and moves the outline, and so
// its offset, by at most one unit; vertices of ordinary outlines lie much
// farther from their neighbours' chord and are all kept.
#ifndef DRVX_CLIP_THIN_H
#define DRVX_CLIP_THIN_H

#include <polyclipping/clipper.hpp>

namespace drvxclip {

// Tolerance of the thinning in integer units.
constexpr double kThinTolerance = 1.0;

// out := the closed path in without repeated points (consecutive or closing)
// and without vertices that lie within tolerance of the chord between the
// kept vertices around them. Paths that would keep fewer than three vertices
// are only freed of repeated points.
void thinPath(const ClipperLib::Path &in, ClipperLib::Path &out, double tolerance);

}  // namespace drvxclip

#endif
