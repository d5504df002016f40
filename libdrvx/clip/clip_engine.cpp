// The drvx_clip_* family: booleans and offsets on Clipper's integer paths.
#include <cmath>
#include <new>

#include "clip_orient.h"
#include "clip_paths.h"
#include "clip_thin.h"
#include "drvx/drvx_clip.h"

using namespace drvxclip;

// Create fills subject, the boolean and offset calls read it and write solution, and
// drvx_clip_set_solution moves a solution back into subject so that steps can be chained.
struct drvx_clip {
    ClipperLib::Paths subject;
    ZList subjectZ;  // z of the first subject path's points, see zAt
    ClipperLib::Paths solution;
};

namespace {

// A multiple of the offset distance: a miter whose tip would reach farther than twice that
// distance is squared off.
constexpr double kMiterLimit = 2.0;
constexpr double kArcTolerance = 0.25;  // integer units

// A list holding nothing but empty paths counts as empty too, which matches what readPaths skips.
bool solutionEmpty(const drvx_clip *h) {
    for (const auto &p : h->solution)
        if (!p.empty()) return false;
    return true;
}

}  // namespace

drvx_clip *drvx_clip_create(const drvx_point *pts, uint32_t count, int flags) {
    if (!pts || count == 0) return nullptr;
    try {
        auto *h = new drvx_clip;
        if (!buildPaths(pts, count, (flags & DRVX_CLIP_2D) != 0, h->subject, &h->subjectZ)) {
            delete h;
            return nullptr;
        }
        return h;
    } catch (...) {
        return nullptr;
    }
}

int drvx_clip_bool(drvx_clip *h, const drvx_point *pts, uint32_t count, int flags) {
    if (!h || !pts || count == 0) return RUVO_ERROR_INVALID_INPUT;
    try {
        // Cleared before the new points are converted, so a bad coordinate leaves no earlier
        // result to be read back.
        h->solution.clear();
        ClipperLib::Paths clip;
        // Always flat: the z of the clip points is neither checked nor kept, because results take
        // theirs from the subject.
        if (!buildPaths(pts, count, true, clip, nullptr)) return RUVO_ERROR_INVALID_INPUT;
        ClipperLib::ClipType type;
        // Union wins when both flags are set; with neither, the call succeeds and the solution
        // stays empty.
        if (flags & DRVX_CLIP_UNION)
            type = ClipperLib::ctUnion;
        else if (flags & DRVX_CLIP_DIFFERENCE)
            type = ClipperLib::ctDifference;
        else
            return RUVO_OK;
        ClipperLib::Clipper clipper;
        clipper.AddPaths(h->subject, ClipperLib::ptSubject, true);
        clipper.AddPaths(clip, ClipperLib::ptClip, true);
        // Even-odd filling makes a path inside another a hole whichever way it runs, so the input
        // needs no orienting here.
        if (!clipper.Execute(type, h->solution, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd)) {
            h->solution.clear();
            return RUVO_ERROR_INVALID_INPUT;
        }
        return RUVO_OK;
    } catch (const ClipperLib::clipperException &) {
        h->solution.clear();
        return RUVO_ERROR_INVALID_INPUT;
    } catch (...) {
        h->solution.clear();
        return RUVO_ERROR_NO_MEMORY;
    }
}

int drvx_clip_outline(drvx_clip *h, int flags, double distance) {
    if (!h) return RUVO_ERROR_INVALID_INPUT;
    ClipperLib::JoinType join;
    if (flags & DRVX_OUTLINE_MITER)
        join = ClipperLib::jtMiter;
    else if (flags & DRVX_OUTLINE_ROUND)
        join = ClipperLib::jtRound;
    else if (flags & DRVX_OUTLINE_SQUARE)
        join = ClipperLib::jtSquare;
    else
        return RUVO_ERROR_INVALID_INPUT;
    // Round joins take about pi * sqrt(2 * delta / tolerance) steps per turn;
    // the bound keeps that finite (a kilometre gives 140,000).
    double delta = distance * DRVX_CLIP_SCALE;
    // NaN needs the isfinite test, since comparing it with the bound yields false.
    if (!std::isfinite(delta) || std::fabs(delta) > 1e9) return RUVO_ERROR_INVALID_INPUT;
    try {
        h->solution.clear();
        ClipperLib::ClipperOffset offsetter(kMiterLimit, kArcTolerance);
        // Thinning and orienting work on copies, so the subject keeps its full detail and can be
        // offset again at another distance.
        ClipperLib::Paths thin(h->subject.size());
        for (size_t i = 0; i < thin.size(); ++i) thinPath(h->subject[i], thin[i], kThinTolerance);
        // Must come before AddPath, because the offsetter reads outline or hole from the direction
        // of the paths it is given.
        orientByNesting(thin);
        for (const auto &path : thin) offsetter.AddPath(path, join, ClipperLib::etClosedPolygon);
        offsetter.Execute(h->solution, delta);
        return RUVO_OK;
    } catch (...) {
        h->solution.clear();
        return RUVO_ERROR_NO_MEMORY;
    }
}

int drvx_clip_set_solution(drvx_clip *h) {
    if (!h || solutionEmpty(h)) return RUVO_ERROR_INVALID_INPUT;
    try {
        // The solution's points carry the z the read-back rule gives them.
        ZList z;
        z.reserve(h->solution[0].size());
        // Built from the old subjectZ before anything is swapped, so running out of memory here
        // leaves the handle as it was. With z values 5, 7 and a first path of three points, the
        // new list is 5, 7, 5.
        for (size_t k = 0; k < h->solution[0].size(); ++k) z.push_back(zAt(h->subjectZ, k));
        h->subject.swap(h->solution);
        h->subjectZ.swap(z);
        h->solution.clear();
        return RUVO_OK;
    } catch (...) {
        return RUVO_ERROR_NO_MEMORY;
    }
}

int drvx_clip_copy_subject(drvx_clip *h) {
    if (!h || h->subject.empty()) return RUVO_ERROR_INVALID_INPUT;
    try {
        // Lets drvx_clip_get_result return the subject unchanged; subject and solution are
        // separate copies afterwards.
        h->solution = h->subject;
        return RUVO_OK;
    } catch (...) {
        h->solution.clear();
        return RUVO_ERROR_NO_MEMORY;
    }
}

drvx_clip *drvx_clip_copy_solution(drvx_clip *h) {
    if (!h || solutionEmpty(h)) return nullptr;
    try {
        auto *copy = new drvx_clip;
        copy->subject = h->subject;
        copy->subjectZ = h->subjectZ;
        return copy;
    } catch (...) {
        return nullptr;
    }
}

drvx_point *drvx_clip_get_result(drvx_clip *h, uint32_t *count) {
    // Zeroed ahead of the handle check, so a null handle also reports no points.
    if (count) *count = 0;
    if (!h || !count) return nullptr;
    // The caller owns the returned array and frees it with drvx_geom_release; the handle keeps its
    // solution.
    return readPaths(h->solution, h->subjectZ, count);
}

drvx_point *drvx_clip_get_subject(drvx_clip *h, uint32_t *count) {
    if (count) *count = 0;
    if (!h || !count) return nullptr;
    return readPaths(h->subject, h->subjectZ, count);
}

void drvx_clip_release(drvx_clip *h) { delete h; }
