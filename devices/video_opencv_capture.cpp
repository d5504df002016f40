// The capture part of the camera plug-in (video_capture_backend.h): frames
// from a V4L2 camera, a video file played in a loop or a still picture,
// read with OpenCV and handed out as 24-bit RGB image blocks. The plug-in
// loads it when a video device is first opened.
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "ruvo_error.h"
#include "ruvo_export.h"
#include "ruvo_util.h"
#include "video_capture_backend.h"

namespace {

constexpr int kMaxSide = 8192;

struct Capture {
    cv::VideoCapture video;
    cv::Mat still;        // a picture source: every frame is this
    bool file = false;    // a video file, not a camera
};

bool isAllDigits(const std::string &s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isPicture(const std::string &path) {
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos) return false;
    std::string ext = path.substr(dot + 1);
    for (char &c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == "png" || ext == "jpg" || ext == "jpeg" || ext == "bmp" || ext == "tif" || ext == "tiff";
}

int openSource(Capture *c, const std::string &source, int width, int height) {
    if (isAllDigits(source) && source.size() < 4) {
        if (!c->video.open(std::atoi(source.c_str()), cv::CAP_V4L2)) return RUVO_ERROR_NO_DEVICE;
    } else if (isPicture(source)) {
        c->still = cv::imread(source, cv::IMREAD_COLOR);
        if (c->still.empty()) return RUVO_ERROR_OPEN_FILE;
    } else if (source.compare(0, 10, "/dev/video") == 0) {
        if (!c->video.open(source, cv::CAP_V4L2)) return RUVO_ERROR_NO_DEVICE;
    } else if (!c->video.open(source, cv::CAP_FFMPEG) && !c->video.open(source, cv::CAP_OPENCV_MJPEG)) {
        // Files go to the file readers only: the camera back ends are
        // never probed for a file that is not there.
        return RUVO_ERROR_OPEN_FILE;
    } else {
        c->file = true;
    }
    if (c->video.isOpened() && width > 0 && height > 0) {
        c->video.set(cv::CAP_PROP_FRAME_WIDTH, std::min(width, kMaxSide));
        c->video.set(cv::CAP_PROP_FRAME_HEIGHT, std::min(height, kMaxSide));
    }
    return RUVO_OK;
}

// The next frame; a file that ended starts again.
bool nextFrame(Capture *c, cv::Mat *bgr) {
    if (!c->still.empty()) {
        *bgr = c->still;
        return true;
    }
    if (c->video.read(*bgr) && !bgr->empty()) return true;
    if (!c->video.set(cv::CAP_PROP_POS_FRAMES, 0)) return false;
    return c->video.read(*bgr) && !bgr->empty();
}

ruvoBinHead *toBlock(const cv::Mat &bgr) {
    if (bgr.cols <= 0 || bgr.rows <= 0 || bgr.cols > kMaxSide || bgr.rows > kMaxSide) return nullptr;
    cv::Mat rgb;
    if (bgr.channels() == 1)
        cv::cvtColor(bgr, rgb, cv::COLOR_GRAY2RGB);
    else if (bgr.channels() == 4)
        cv::cvtColor(bgr, rgb, cv::COLOR_BGRA2RGB);
    else
        cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    if (rgb.depth() != CV_8U) return nullptr;
    const size_t row = size_t(rgb.cols) * 3;
    ruvoBinHead *block = ruvo_util_alloc_bin_data(RUVO_BIN_TYPE_IMAGE, 1, 0, int32_t(row * size_t(rgb.rows)));
    if (!block) return nullptr;
    ruvo_util_put_be32(&block->param1, uint32_t(rgb.cols));
    ruvo_util_put_be32(&block->param2, uint32_t(rgb.rows));
    for (int y = 0; y < rgb.rows; ++y) std::memcpy(RUVO_BIN_DATA(block) + row * size_t(y), rgb.ptr(y), row);
    return block;
}

int captureOpen(const char *source, int width, int height, void **capture) {
    if (!source || !capture) return RUVO_ERROR_INVALID_INPUT;
    *capture = nullptr;
    auto *c = new (std::nothrow) Capture;
    if (!c) return RUVO_ERROR_NO_MEMORY;
    const int r = openSource(c, source, width, height);
    if (r != RUVO_OK) {
        delete c;
        return r;
    }
    *capture = c;
    return RUVO_OK;
}

int captureFrame(void *capture, ruvoBinHead **block) {
    auto *c = static_cast<Capture *>(capture);
    if (!c || !block) return RUVO_ERROR_INVALID_INPUT;
    *block = nullptr;
    cv::Mat bgr;
    // A video file that opened but gives no frame cannot be read.
    if (!nextFrame(c, &bgr)) return c->file ? RUVO_ERROR_READ_FILE : RUVO_ERROR_NO_MORE_DATA;
    *block = toBlock(bgr);
    return *block ? RUVO_OK : RUVO_ERROR_NO_MEMORY;
}

void captureClose(void *capture) { delete static_cast<Capture *>(capture); }

const videoCaptureBackend backend = {VIDEO_CAPTURE_BACKEND_VERSION, captureOpen, captureFrame, captureClose};

}  // namespace

RUVO_API const videoCaptureBackend *video_opencv_capture_backend(void) { return &backend; }
