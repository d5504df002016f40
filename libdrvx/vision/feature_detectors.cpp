#include "feature_detectors.h"

#include <algorithm>

namespace drvx_vision {

namespace {

constexpr int kSiftLayers = 3;
constexpr int kHessianOctaves = 4;
constexpr int kHessianLayers = 4;
constexpr int kOrbLevels = 8;

}  // namespace

cv::Ptr<cv::Feature2D> makeDetector(DetectorBit kind) {
    switch (kind) {
        case kSift:
            return cv::SIFT::create(0, kSiftLayers, 0.04, 10, 1.6);
        case kHessian:
            // KAZE finds its points on the determinant of the Hessian and
            // describes them with floats; its level count must equal the
            // extractor's, as the level is carried in class_id.
            return cv::KAZE::create(true, false, 0.001f, kHessianOctaves, kHessianLayers, cv::KAZE::DIFF_PM_G2);
        default:
            return cv::ORB::create(500, 1.2f, kOrbLevels, 31, 0, 2, cv::ORB::HARRIS_SCORE, 31);
    }
}

cv::Ptr<cv::Feature2D> makeExtractor(DetectorBit kind) {
    if (kind == kHessian)
        return cv::KAZE::create(false, false, 0.001f, kHessianOctaves, kHessianLayers, cv::KAZE::DIFF_PM_G2);
    return makeDetector(kind);
}

void dropUndescribable(DetectorBit kind, std::vector<cv::KeyPoint> &keypoints) {
    auto unusable = [kind](const cv::KeyPoint &k) {
        switch (kind) {
            case kSift: {
                const int octave = int(int8_t(k.octave & 255));
                const int layer = (k.octave >> 8) & 255;
                return octave < -1 || octave > 15 || layer > kSiftLayers + 2;
            }
            case kHessian:
                return k.class_id < 0 || k.class_id >= kHessianOctaves * kHessianLayers;
            default:
                return k.octave < 0 || k.octave >= kOrbLevels;
        }
    };
    keypoints.erase(std::remove_if(keypoints.begin(), keypoints.end(), unusable), keypoints.end());
}

}  // namespace drvx_vision
