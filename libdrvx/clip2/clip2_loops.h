// Rings that loop only in small swallowtails, cleaned without the library.
//
// Where a straight resize folds a ring at a corner, two edges a little
// apart along the ring cross, and the edges between them form a small loop
// that winds once more than the filled side beside it, or once less than
// the empty side. The library's clean moves such a crossing down to whole
// units, splits both edges there, and keeps only the edges between filled
// and empty: the loop goes and the ring runs through the crossing. That is
// all it does when nothing else comes within its reach: no vertex within
// the unit square of an edge it does not end, no crossing within the unit
// square of a third edge, and the split edges meeting only at the
// crossings. Then the bands of y in which the library looks do not matter
// either: every crossing pair is tested in some band, and nothing else is
// near enough for a band to decide.
#ifndef DRVX_CLIP2_LOOPS_H
#define DRVX_CLIP2_LOOPS_H

#include <vector>

#include "clip2_formed.h"

namespace drvxclip2 {

// What the library's clean leaves of the ring (inserted in its own
// direction; enclosed: inside a frame that winds once about it, the frame
// taken out again), in the order its edges chain from the least point,
// when every place where the ring touches itself is such a swallowtail and
// everything stands clear as above: true with out set. False (out
// untouched) for anything else: loops that cross or come near other
// edges, loops that would leave a hole or an island, rings too crowded to
// tell quickly. Throws std::bad_alloc.
bool cleanSmallLoops(const std::vector<Point> &ring, bool enclosed, std::vector<Point> &out);

}  // namespace drvxclip2

#endif
