// Teaching: the keypoints of a fiducial inside a rectangle of its template.
#include <cstdlib>
#include <vector>

#include "drvx/drvx_prcg.h"
#include "feature_detectors.h"
#include "image_block.h"
#include "vision_entry.h"

using namespace drvx_vision;

// Runs the allowed detectors, picks one by its score and copies its points inside the rectangle
// into a host-allocated array. A count of -1 means failure. With a count of 0 the result is null
// if the chosen detector found nothing at all, but a real array if its points all lie outside.
prcgKeypoint *drvx_vision::genKeypoints(const ruvoBinHead *image, int32_t *count, int32_t *flags, int32_t xMin,
                                        int32_t yMin, int32_t xMax, int32_t yMax) {
    if (!count || !flags) return nullptr;
    *count = -1;
    cv::Mat grey = imageBlockToGrey(image);
    if (grey.empty()) return nullptr;

    // Every allowed detector runs on the whole picture, so that points near
    // the rectangle's edge see their full neighbourhood; the one with the
    // most points inside the rectangle wins.
    const DetectorBit kinds[3] = {kSift, kHessian, kOrb};
    const int32_t d = *flags & PRCG_DETECTOR_MASK;
    const bool allowed[3] = {siftAllowed(d), hessianAllowed(d), orbAllowed(d)};
    std::vector<cv::KeyPoint> lists[3];
    int64_t inside[3] = {0, 0, 0};
    try {
        for (int k = 0; k < 3; ++k) {
            // A skipped detector keeps an empty list and a score of 0.
            if (!allowed[k] || !pictureSuitsDetector(kinds[k], grey.size())) continue;
            makeDetector(kinds[k])->detect(grey, lists[k]);
            for (const auto &kp : lists[k])
                if (keypointInside(kp.pt.x, kp.pt.y, kp.size, xMin, yMin, xMax, yMax)) ++inside[k];
        }
    } catch (...) {
        return nullptr;
    }
    grey.release();

    const DetectorBit chosen = chooseDetector(inside[0], inside[1], inside[2]);
    // The indices must follow the order of kinds.
    const std::vector<cv::KeyPoint> &list = lists[chosen == kSift ? 0 : chosen == kHessian ? 1 : 2];
    *flags = (*flags & ~PRCG_DETECTOR_MASK) | chosen;
    *count = 0;
    if (list.empty()) return nullptr;
    // Sized for the whole list, so the filtered copy cannot overrun it: with 10 points found and 4
    // inside, 10 records are allocated and count becomes 4. The flags already name the chosen
    // detector if this fails.
    auto *out = host().allocKeypoints(uint32_t(list.size()));
    if (!out) {
        *count = -1;
        return nullptr;
    }
    int32_t n = 0;
    for (const auto &kp : list) {
        if (!keypointInside(kp.pt.x, kp.pt.y, kp.size, xMin, yMin, xMax, yMax)) continue;
        prcgKeypoint &r = out[n++];
        r.x = scaleKeypointValue(kp.pt.x);
        r.y = scaleKeypointValue(kp.pt.y);
        r.size = scaleKeypointValue(kp.size);
        r.angle = scaleKeypointValue(kp.angle);
        r.response = scaleKeypointValue(kp.response);
        // Octave and class id stay unscaled, since the extractors read the pyramid level from
        // them.
        r.octave = kp.octave;
        r.classId = kp.class_id;
    }
    *count = n;
    return out;
}
