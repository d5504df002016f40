// Orientation of paths by their even-odd nesting.
//
// Arrays are filled even-odd, so a hole may run the same way as its outline.
// The offsetter, however, tells holes from outlines by their orientation
// alone: a same-winding hole is offset as a second outline and its union with
// the real one leaves slivers and lost holes. Before offsetting, every path
// inside an even number of others is turned to run the way the outermost
// path does and every path inside an odd number the other way. Paths are
// only reversed, never changed, so properly oriented input offsets exactly
// as before.
#ifndef DRVX_CLIP_ORIENT_H
#define DRVX_CLIP_ORIENT_H

#include <polyclipping/clipper.hpp>

namespace drvxclip {

// Reverses the paths whose orientation disagrees with their nesting depth.
// The reference orientation is that of the outermost path holding the
// topmost vertex (the one the offsetter itself looks at). Paths of fewer
// than three points or without area are left alone.
void orientByNesting(ClipperLib::Paths &paths);

}  // namespace drvxclip

#endif
