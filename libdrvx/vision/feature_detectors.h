// The keypoint detectors and descriptor extractors of teaching and
// recognition, made with the same parameters wherever they are needed.
#pragma once

#include <opencv2/features2d.hpp>
#include <vector>

#include "vision_rules.h"

namespace drvx_vision {

// The detector of a kind with its detection parameters.
cv::Ptr<cv::Feature2D> makeDetector(DetectorBit kind);

// The descriptor extractor of a kind.
cv::Ptr<cv::Feature2D> makeExtractor(DetectorBit kind);

// Removes keypoints whose octave or level the extractor of kind cannot
// describe (they come from stored files and may be anything), so that a
// hostile record never indexes outside the extractor's pyramid.
void dropUndescribable(DetectorBit kind, std::vector<cv::KeyPoint> &keypoints);

}  // namespace drvx_vision
