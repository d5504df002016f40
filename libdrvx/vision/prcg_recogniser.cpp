// Recognition: where a taught fiducial lies and how it is turned in a frame.
#include <cstdio>
#include <new>
#include <opencv2/calib3d.hpp>
#include <opencv2/flann.hpp>
#include <vector>

#include "drvx/drvx_prcg.h"
#include "feature_detectors.h"
#include "image_block.h"
#include "vision_entry.h"

using namespace drvx_vision;

struct prcgRecogniser {
    // The taught keypoints as the extractor kept them: descriptor row i
    // belongs to keypoint i.
    std::vector<cv::KeyPoint> taughtKeypoints;
    DetectorBit detectorKind = kOrb;
    cv::Ptr<cv::Feature2D> detector;
    cv::Mat templateDescriptors;
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    int32_t flags = 0;
};

namespace {

// Stored records are capped so that a hostile count cannot drive the allocation.
constexpr int32_t kMaxTaughtKeypoints = 1 << 20;

cv::KeyPoint fromRecord(const prcgKeypoint &r) {
    return cv::KeyPoint(unscaleKeypointValue(r.x), unscaleKeypointValue(r.y), unscaleKeypointValue(r.size),
                        unscaleKeypointValue(r.angle), unscaleKeypointValue(r.response), r.octave, r.classId);
}

cv::Ptr<cv::DescriptorMatcher> makeMatcher(Matcher kind) {
    switch (kind) {
        case Matcher::kdTree:
            return cv::makePtr<cv::FlannBasedMatcher>(cv::makePtr<cv::flann::KDTreeIndexParams>(4),
                                                      cv::makePtr<cv::flann::SearchParams>(32, 0.0f, true));
        case Matcher::bruteForceHamming:
            return cv::makePtr<cv::BFMatcher>(cv::NORM_HAMMING, false);
        default:
            return cv::makePtr<cv::BFMatcher>(cv::NORM_L2, false);
    }
}

// The Z turn of a homography in degrees, read through a matrix whose upper
// left 3 x 3 holds the homography transposed.
double turnOf(const cv::Mat &h) {
    drvx_matrix m = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) m.e[4 * c + r] = h.at<double>(r, c);
    double az = 0.0;
    host().matrixGetRotation(&m, nullptr, nullptr, &az);
    return az;
}

}  // namespace

prcgRecogniser *drvx_vision::createRecogniser(const prcgKeypoint *keypoints, int32_t count, int32_t flags,
                                              const ruvoBinHead *templateImage, int32_t offsetX, int32_t offsetY) {
    if (!keypoints || count < 3 || count > kMaxTaughtKeypoints) return nullptr;
    try {
        cv::Mat grey = imageBlockToGrey(templateImage);
        if (grey.empty()) return nullptr;
        auto *r = new (std::nothrow) prcgRecogniser;
        if (!r) return nullptr;
        r->offsetX = offsetX;
        r->offsetY = offsetY;
        r->flags = flags;
        r->detectorKind = recogniserDetector(flags);
        if (!pictureSuitsDetector(r->detectorKind, grey.size())) {
            delete r;
            return nullptr;
        }
        r->taughtKeypoints.reserve(size_t(count));
        for (int32_t i = 0; i < count; ++i) r->taughtKeypoints.push_back(fromRecord(keypoints[i]));
        sanitiseStoredKeypoints(r->detectorKind, grey.size(), r->taughtKeypoints);
        try {
            // The extractor may drop keypoints it cannot describe; the list it
            // returns is the one whose positions the matches refer to.
            makeExtractor(r->detectorKind)->compute(grey, r->taughtKeypoints, r->templateDescriptors);
            r->detector = makeDetector(r->detectorKind);
        } catch (...) {
            delete r;
            return nullptr;
        }
        if (!r->detector || r->templateDescriptors.empty() ||
            size_t(r->templateDescriptors.rows) != r->taughtKeypoints.size()) {
            delete r;
            return nullptr;
        }
        return r;
    } catch (...) {
        return nullptr;
    }
}

void drvx_vision::startRecogniser(prcgRecogniser *recogniser, const ruvoBinHead *frame, prcgResult *result) {
    if (!result) return;
    if (!recogniser) {
        result->status = RUVO_ERROR_UNDEFINED;
        return;
    }
    try {
        std::vector<cv::KeyPoint> scene;
        cv::Mat sceneDescriptors;
        {
            cv::Mat grey = imageBlockToGrey(frame);
            if (grey.empty()) {
                result->status = RUVO_ERROR_NO_MEMORY;
                return;
            }
            if (!pictureSuitsDetector(recogniser->detectorKind, grey.size())) {
                result->status = RUVO_ERROR_UNDEFINED;  // nothing can be found on it
                return;
            }
            try {
                recogniser->detector->detect(grey, scene);
                makeExtractor(recogniser->detectorKind)->compute(grey, scene, sceneDescriptors);
            } catch (...) {
                result->status = RUVO_ERROR_UNDEFINED;
                return;
            }
        }
        if (sceneDescriptors.empty() || size_t(sceneDescriptors.rows) != scene.size()) {
            result->status = RUVO_ERROR_UNDEFINED;
            return;
        }

        // A frame with a single descriptor has no second neighbour for any
        // taught keypoint, so none can pass the ratio test (the k-d tree
        // would refuse to search for two).
        std::vector<std::vector<cv::DMatch>> lists;
        if (sceneDescriptors.rows >= 2) {
            const bool orb = recogniser->detectorKind == kOrb;
            makeMatcher(chooseMatcher(recogniser->flags, orb))
                ->knnMatch(recogniser->templateDescriptors, sceneDescriptors, lists, 2);
            if (lists.empty()) {
                result->status = RUVO_ERROR_UNDEFINED;
                return;
            }
        }

        std::vector<cv::Point2f> templatePoints, framePoints;
        size_t kept = 0;
        for (const auto &m : lists) {
            if (m.size() < 2 || !passesRatioTest(m[0].distance, m[1].distance)) continue;
            ++kept;
            const int q = m[0].queryIdx, t = m[0].trainIdx;
            if (q < 0 || size_t(q) >= recogniser->taughtKeypoints.size() || t < 0 || size_t(t) >= scene.size())
                continue;
            templatePoints.push_back(recogniser->taughtKeypoints[size_t(q)].pt);
            framePoints.push_back(scene[size_t(t)].pt);
        }
        if (kept == 0) {
            result->status = PRCG_STATUS_NO_GOOD_MATCH;
            return;
        }
        if (templatePoints.empty()) {
            result->status = PRCG_STATUS_NO_POINTS;
            return;
        }

        // RANSAC keeps the wrong matches that survive the ratio test out of
        // the estimate; fewer than four pairs determine no homography.
        cv::Mat h;
        try {
            if (templatePoints.size() >= 4) h = cv::findHomography(templatePoints, framePoints, cv::RANSAC, 3.0);
        } catch (const cv::Exception &e) {
            std::fprintf(stderr, "exception caught: %s\n", e.what());
            h.release();
        }
        if (h.empty() || h.rows != 3 || h.cols != 3 || h.type() != CV_64F) {
            result->status = RUVO_ERROR_INVALID_INPUT;
            return;
        }

        float dx = 0.0f, dy = 0.0f, angle = 0.0f;
        if (recogniser->flags & PRCG_CORRECT_TRANSLATION) {
            dx = float(h.at<double>(0, 2) * h.at<double>(2, 2) - recogniser->offsetX);
            dy = float(h.at<double>(1, 2) * h.at<double>(2, 2) - recogniser->offsetY);
        }
        if (recogniser->flags & PRCG_CORRECT_ROTATION) angle = float(turnOf(h));
        result->dx = dx;
        result->dy = dy;
        result->angle = angle;
        result->status = RUVO_OK;
    } catch (...) {
        result->status = RUVO_ERROR_UNDEFINED;
    }
}

void drvx_vision::releaseRecogniser(prcgRecogniser *recogniser) { delete recogniser; }
