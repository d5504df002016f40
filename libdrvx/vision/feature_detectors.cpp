#include "feature_detectors.h"

#include <algorithm>
#include <cmath>

namespace drvx_vision {

namespace {

constexpr int kSiftLayers = 3;
constexpr double kSiftMinOctaveSide = 12.0;  // twice the detector's border and more
constexpr double kSiftMinScaledSize = 2.0;   // the detector's smallest is 3.2
constexpr int kHessianOctaves = 4;
constexpr int kHessianLayers = 4;
constexpr int kOrbLevels = 8;
// The Hessian detector's diffusion steps take every pixel's neighbours on
// both sides, the first and last row and column included, unchecked.
constexpr int kHessianMinSide = 3;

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

bool pictureSuitsDetector(DetectorBit kind, cv::Size picture) {
    if (picture.width < 1 || picture.height < 1) return false;
    if (kind == kHessian) return picture.width >= kHessianMinSide && picture.height >= kHessianMinSide;
    return true;
}

void sanitiseStoredKeypoints(DetectorBit kind, cv::Size picture, std::vector<cv::KeyPoint> &keypoints) {
    auto unusable = [kind, picture](const cv::KeyPoint &k) {
        if (!(k.pt.x >= 0.0f && k.pt.x < float(picture.width) && k.pt.y >= 0.0f && k.pt.y < float(picture.height)))
            return true;
        if (!(k.size > 0.0f)) return true;
        switch (kind) {
            case kSift: {
                // The descriptor's buffers are sized by the point's radius in
                // its octave; a point smaller than any the detector finds, or
                // an octave too small to hold one, overruns them.
                const int octave = int(int8_t(k.octave & 255));
                const int layer = (k.octave >> 8) & 255;
                if (octave < -1 || octave > 20 || layer > kSiftLayers + 2) return true;
                const double scale = octave >= 0 ? 1.0 / double(1 << octave) : 2.0;
                return std::min(picture.width, picture.height) * scale < kSiftMinOctaveSide ||
                       k.size * scale < kSiftMinScaledSize;
            }
            case kHessian:
                return k.class_id < 0 || k.class_id >= kHessianOctaves * kHessianLayers;
            default:
                return k.octave < 0 || k.octave >= kOrbLevels;
        }
    };
    keypoints.erase(std::remove_if(keypoints.begin(), keypoints.end(), unusable), keypoints.end());
    for (auto &k : keypoints) {
        if (k.angle >= 0.0f && k.angle < 360.0f) continue;
        float a = std::fmod(k.angle, 360.0f);
        if (a < 0.0f) a += 360.0f;
        k.angle = a >= 0.0f && a < 360.0f ? a : 0.0f;
    }
}

}  // namespace drvx_vision
