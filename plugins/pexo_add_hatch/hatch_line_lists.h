// The line lists: for every scan line of one direction, the contour
// segments it may cross, built from one walk over the points before any
// line is cut (hatch_line_lists.cpp; the lane forms of its walks in
// hatch_line_lists_lanes.cpp).
#pragma once

#include "hatch_scan.h"

namespace hatchScan {

// A contour group whose end is found by the walk that lists its segments
// (on one thread), which also checks that the group lies in the box its
// lines were placed for: set a holds every point up to the end of the
// outline, and the walk stops after the first point that ends a group.
struct openWalk {
    double left = 0, right = 0, bottom = 0, top = 0;  // the box the lines were placed for
    bool done = false;                                // the walk reached the group's end
    uint32_t end = 0;                                 // points in the group
    bool within = false;                              // every finite point of the group lies in the box
    // Whether the lines were placed right.
    bool fits() const { return done && within; }
};

// The segments that may cross each line of one direction, ascending by id
// (each list entry the segment's as segmentSource::entryOf() gives it):
// a segment is listed for every line it comes within the candidate margin
// of, give or take the drift a line may take from its place by the nudges
// of a few restarts. Lines of a fine raster each see only their own few
// segments, and building the lists reads every point once. A line that
// drifts farther asks the bucket index instead.
class lineLists {
  public:
    // How far a line may move from its place and still use its list: its
    // restarts off vertices, one retry step and the restarts after it (a
    // line that moves farther asks the bucket index). Every millimetre more
    // lists more segments, and walks them, for every line.
    static constexpr double kDrift = 2 * (kMaxRestarts + 1) * kNudge + kRetryStep + 1e-5;

    // Ids readable behind the last list (segment 0): a walk may ask for
    // the segments a few entries ahead without a test of its list's end.
    static constexpr size_t kTail = 32;

    bool ready() const { return ready_; }
    // The entries of every line's list together.
    uint64_t entries() const { return ready_ && !offsets_.empty() ? offsets_.back() : 0; }

    // Lists the segments for the lines at positions c (ascending line
    // order, evenly spaced) across the normal (nx, ny); mag bounds the
    // coordinates of every finite point. False (and no lists) where a
    // bucket index serves better: few segments per line, lines too close,
    // or points the lists cannot place.
    // Built twice (HATCH_WALK_CLONES at its definition, not here: a
    // caller in another file that saw the attribute would make a chooser
    // of its own, naming forms that only the defining file has).
    bool build(const segmentSource &src, double nx, double ny, std::vector<double> &&c, double mag, unsigned threads,
               openWalk *open = nullptr);

    // lookup() for a line across the normal of an earlier one that found
    // list at (*at from lookup()), with the same bits: list at again where
    // it holds c, else null (lookup() then tells). The ranges of the lists
    // lie apart and within the three lookup() asks around c, so list at
    // is the one lookup() finds where its range holds c.
    const uint32_t *again(size_t at, double c, size_t *n) const {
        if (!evenEnough_) return nullptr;
        const double moved = step_ > 0 ? c - c_[at] : c_[at] - c;
        if (!(moved >= -1e-7 && moved <= drift_)) return nullptr;
        *n = offsets_[at + 1] - offsets_[at];
        return ids_.get() + offsets_[at];
    }

    // The segments for a line across (nx, ny) at c, or null when no list
    // holds them all; *at the list's place among them.
    const uint32_t *lookup(double nx, double ny, double c, size_t *n, size_t *at) const {
        if (!ready_ || !(std::fabs(nx - nx_) + std::fabs(ny - ny_) < 1e-8)) return nullptr;
        const double u = (c - c0_) / step_;
        if (!(u > -1 && u < double(c_.size()))) return nullptr;
        size_t j = u <= 0 ? 0 : size_t(u + 0.5);
        if (j >= c_.size()) j = c_.size() - 1;
        for (size_t k = j ? j - 1 : 0; k <= j + 1 && k < c_.size(); ++k) {
            const double moved = step_ > 0 ? c - c_[k] : c_[k] - c;
            if (moved >= -1e-7 && moved <= drift_) {
                *n = offsets_[k + 1] - offsets_[k];
                *at = k;
                return ids_.get() + offsets_[k];
            }
        }
        return nullptr;
    }

  private:
    bool ready_ = false, evenEnough_ = false;
    double nx_ = 0, ny_ = 0, c0_ = 0, step_ = 1, drift_ = 0;
    std::vector<double> c_;  // where each line lies before its nudges
    std::vector<uint32_t> offsets_;
    std::unique_ptr<uint32_t[]> ids_;
};

}  // namespace hatchScan
