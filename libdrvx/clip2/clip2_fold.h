// Rings that run back along themselves on a straight line, folded as the
// library's clean folds them.
//
// A round growth of a finely divided outline walks the arc polygon backwards
// at every small inward corner; where the arc polygon has an edge parallel to
// the outline there (the top of a circle grown by a square, say), the walk
// runs along one line, turns and comes back over itself. The ring then
// touches itself, and only that keeps it from being handed back without the
// clean. Along one line the clean's arithmetic is exact: it splits the
// overlapping edges at each other's vertices (points on the line, no
// rounding), adds their counts, and drops what cancels. A walk along a line
// from a to b covers every point between a and b once in its direction and
// every other point not at all, so what is left is the stretch from a to b
// through the walk's vertices that lie between them, in order. That holds
// as long as nothing else meets the stretch the walk covered or comes within
// a unit of it (the clean would bend edges there): the fold checks that and
// gives up otherwise.
#ifndef DRVX_CLIP2_FOLD_H
#define DRVX_CLIP2_FOLD_H

#include "clip2_formed.h"

namespace drvxclip2 {

// Folds every stretch of the rings that runs back along itself on a line
// (see above). True when at least one stretch was folded and every folded
// stretch stands clear of all other edges; false (rings untouched)
// otherwise. The folded rings still have to pass ringsClean before they
// can stand for the clean's result.
bool foldBacktracks(Rings &rings);

}  // namespace drvxclip2

#endif
