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

// Whether the detector and extractor of kind can work on a picture of this
// size without reading outside it. They trust their input: a picture that
// fails here must not reach them.
bool pictureSuitsDetector(DetectorBit kind, cv::Size picture);

// Makes stored keypoints (they come from files and may hold anything) safe
// for the extractor of kind on a picture of the given size: removes those
// outside the picture, without a positive size, or whose octave or level
// lies outside the extractor's pyramid, and brings every angle into
// [0, 360), as the extractors index their orientation bins by it. A
// detector never reports such points; the extractors trust that they don't.
void sanitiseStoredKeypoints(DetectorBit kind, cv::Size picture, std::vector<cv::KeyPoint> &keypoints);

}  // namespace drvx_vision
