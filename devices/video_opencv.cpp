// A video device plug-in on OpenCV: frames from a V4L2 camera (an index or
// /dev/videoN), from a video file played in a loop, or a still picture,
// handed out as 24-bit RGB image blocks. Its settings are a text of
// "key=value" items separated by ';' (source, interval, width, height),
// which is also its stored configuration; a relative source is found beside
// the engine library (the parent of the plug-in's own folder), and the
// environment variable SKRV_CAMERA_SOURCE, when set, replaces the source.
#include <dlfcn.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "ruvo_device.h"
#include "ruvo_error.h"
#include "ruvo_util.h"

namespace {

constexpr size_t kMaxConfigText = 4096;
constexpr int kMaxSide = 8192;

struct Instance {
    std::mutex mtx;
    std::map<std::string, std::string> values{{"source", "0"}, {"interval", "40"}};
    std::string saved;  // the stored configuration as last written
    cv::VideoCapture capture;
    cv::Mat still;  // a picture source: every frame is this
    bool opened = false;
    ruvoBinHead *frame = nullptr;
};

Instance *asInstance(void *p) { return static_cast<Instance *>(p); }

int number(const std::map<std::string, std::string> &v, const char *key, int fallback, int lo, int hi) {
    auto it = v.find(key);
    if (it == v.end() || it->second.empty()) return fallback;
    return int(std::min<long>(std::max<long>(std::strtol(it->second.c_str(), nullptr, 10), lo), hi));
}

void applySettings(Instance *in, const std::string &text) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of(";\n", start);
        if (end == std::string::npos) end = text.size();
        const std::string item = text.substr(start, end - start);
        const size_t eq = item.find('=');
        if (eq != std::string::npos && eq > 0) in->values[item.substr(0, eq)] = item.substr(eq + 1);
        start = end + 1;
    }
}

std::string settingsText(const Instance *in) {
    std::string text;
    for (const auto &v : in->values) text += (text.empty() ? "" : ";") + v.first + "=" + v.second;
    return text;
}

// The folder the engine library sits in: the parent of this plug-in's folder.
std::string engineFolder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void *>(&engineFolder), &info) || !info.dli_fname) return std::string();
    std::string path = info.dli_fname;
    for (int i = 0; i < 2; ++i) {
        const size_t slash = path.find_last_of('/');
        if (slash == std::string::npos) return std::string();
        path.erase(slash);
    }
    return path;
}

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

int openSource(Instance *in) {
    // SKRV_CAMERA_SOURCE chooses the source without touching the project.
    const char *chosen = std::getenv("SKRV_CAMERA_SOURCE");
    const std::string source = chosen && *chosen ? std::string(chosen) : in->values["source"];
    in->still.release();
    if (in->capture.isOpened()) in->capture.release();
    if (isAllDigits(source) && source.size() < 4) {
        if (!in->capture.open(std::atoi(source.c_str()), cv::CAP_V4L2)) return RUVO_ERROR_NO_DEVICE;
    } else {
        std::string path = source;
        if (!path.empty() && path[0] != '/') path = engineFolder() + "/" + path;
        if (isPicture(path)) {
            in->still = cv::imread(path, cv::IMREAD_COLOR);
            if (in->still.empty()) return RUVO_ERROR_OPEN_FILE;
        } else if (path.compare(0, 10, "/dev/video") == 0) {
            if (!in->capture.open(path, cv::CAP_V4L2)) return RUVO_ERROR_NO_DEVICE;
        } else if (!in->capture.open(path, cv::CAP_FFMPEG) && !in->capture.open(path, cv::CAP_OPENCV_MJPEG)) {
            // Files go to the file readers only: the camera back ends are
            // never probed for a file that is not there.
            return RUVO_ERROR_OPEN_FILE;
        }
    }
    const int w = number(in->values, "width", 0, 0, kMaxSide), h = number(in->values, "height", 0, 0, kMaxSide);
    if (in->capture.isOpened() && w > 0 && h > 0) {
        in->capture.set(cv::CAP_PROP_FRAME_WIDTH, w);
        in->capture.set(cv::CAP_PROP_FRAME_HEIGHT, h);
    }
    return RUVO_OK;
}

// The next frame; a file that ended starts again.
bool nextFrame(Instance *in, cv::Mat *bgr) {
    if (!in->still.empty()) {
        *bgr = in->still;
        return true;
    }
    if (in->capture.read(*bgr) && !bgr->empty()) return true;
    if (!in->capture.set(cv::CAP_PROP_POS_FRAMES, 0)) return false;
    return in->capture.read(*bgr) && !bgr->empty();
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

}  // namespace

RUVO_API const char *ruvo_get_name(void) { return "OpenCV camera"; }

RUVO_API uint32_t ruvo_get_capabilities(void) { return RUVO_CAPABILITY_CONFIG_VALUES; }

RUVO_API void *ruvo_create_instance2(uint32_t) { return new (std::nothrow) Instance; }

RUVO_API int ruvo_delete_instance(void *instance) {
    Instance *in = asInstance(instance);
    if (!in) return RUVO_ERROR_INVALID_INPUT;
    ruvo_util_release_bin_data(in->frame);
    delete in;
    return RUVO_OK;
}

RUVO_API int ruvo_get_config_info_data(void *instance, void *out) {
    Instance *in = asInstance(instance);
    if (!in || !out) return RUVO_ERROR_INVALID_INPUT;
    auto *info = static_cast<ruvoDeviceInfo *>(out);
    std::memset(info, 0, sizeof *info);
    info->kind = RUVO_DEVICE_KIND_VIDEO;
    std::lock_guard<std::mutex> lock(in->mtx);
    const uint16_t interval = uint16_t(number(in->values, "interval", 40, 1, 60000));
    const uint32_t w = uint32_t(number(in->values, "width", 640, 1, kMaxSide));
    const uint32_t h = uint32_t(number(in->values, "height", 480, 1, kMaxSide));
    std::memcpy(info->video + RUVO_VIDEO_INFO_FRAME_INTERVAL, &interval, 2);
    std::memcpy(info->video + RUVO_VIDEO_INFO_WIDTH, &w, 4);
    std::memcpy(info->video + RUVO_VIDEO_INFO_HEIGHT, &h, 4);
    return RUVO_OK;
}

RUVO_API int ruvo_set_loaded_data(void *instance, uint32_t length, const void *data) {
    Instance *in = asInstance(instance);
    if (!in || (!data && length)) return RUVO_ERROR_INVALID_INPUT;
    std::lock_guard<std::mutex> lock(in->mtx);
    applySettings(in, std::string(static_cast<const char *>(data), std::min<size_t>(length, kMaxConfigText)));
    return RUVO_OK;
}

RUVO_API void *ruvo_get_save_data(void *instance, uint32_t *length) {
    Instance *in = asInstance(instance);
    if (!in || !length) return nullptr;
    std::lock_guard<std::mutex> lock(in->mtx);
    in->saved = settingsText(in);
    *length = uint32_t(in->saved.size());
    return &in->saved[0];
}

RUVO_API const char *ruvo_get_config_data(void *) {
    return "<ruvo-config><dialogue><general>"
           "<param text=\"Source (camera index, /dev/videoN, video file or picture)\" name=\"source\" "
           "type=\"fileload\"><ffilter>*.*</ffilter></param>"
           "<param text=\"Frame interval\" name=\"interval\" type=\"integer\"><min>40</min><max>60000</max>"
           "<default>40</default><unit>ms</unit></param>"
           "<param text=\"Width\" name=\"width\" type=\"integer\"><min>0</min><max>8192</max><unit>px</unit></param>"
           "<param text=\"Height\" name=\"height\" type=\"integer\"><min>0</min><max>8192</max><unit>px</unit></param>"
           "</general></dialogue></ruvo-config>";
}

RUVO_API int ruvo_set_config_data(void *instance, const char *name, const char *value) {
    Instance *in = asInstance(instance);
    if (!in || !name || !value) return RUVO_ERROR_INVALID_INPUT;
    std::lock_guard<std::mutex> lock(in->mtx);
    if (std::strlen(value) > kMaxConfigText) return RUVO_ERROR_INVALID_INPUT;
    in->values[name] = value;
    return RUVO_OK;
}

RUVO_API int ruvo_get_config_value(void *instance, const char *name, char *buffer, int size) {
    Instance *in = asInstance(instance);
    if (!in || !name || !buffer || size <= 0) return RUVO_ERROR_INVALID_INPUT;
    std::lock_guard<std::mutex> lock(in->mtx);
    auto it = in->values.find(name);
    if (it == in->values.end()) return RUVO_ERROR_NO_RESOURCES;
    std::snprintf(buffer, size_t(size), "%s", it->second.c_str());
    return RUVO_OK;
}

RUVO_API int ruvo_init(void *instance) {
    Instance *in = asInstance(instance);
    if (!in) return RUVO_ERROR_INVALID_INPUT;
    std::lock_guard<std::mutex> lock(in->mtx);
    const int r = openSource(in);
    in->opened = r == RUVO_OK;
    return r;
}

RUVO_API int ruvo_exit(void *instance) {
    Instance *in = asInstance(instance);
    if (!in) return RUVO_ERROR_INVALID_INPUT;
    std::lock_guard<std::mutex> lock(in->mtx);
    if (in->capture.isOpened()) in->capture.release();
    in->still.release();
    in->opened = false;
    return RUVO_OK;
}

RUVO_API int ruvo_get_bin_value(void *instance, uint32_t output, ruvoBinHead **block) {
    Instance *in = asInstance(instance);
    if (!in || !block || output != 0) return RUVO_ERROR_INVALID_INPUT;
    std::lock_guard<std::mutex> lock(in->mtx);
    *block = nullptr;
    if (!in->opened) return RUVO_ERROR_NO_DEVICE;
    cv::Mat bgr;
    if (!nextFrame(in, &bgr)) return RUVO_ERROR_NO_MORE_DATA;
    ruvo_util_release_bin_data(in->frame);
    in->frame = toBlock(bgr);
    *block = in->frame;
    return *block ? RUVO_OK : RUVO_ERROR_NO_MEMORY;
}

RUVO_API int ruvo_release_bin_data(void *instance, uint32_t output) {
    Instance *in = asInstance(instance);
    if (!in || output != 0) return RUVO_ERROR_INVALID_INPUT;
    std::lock_guard<std::mutex> lock(in->mtx);
    ruvo_util_release_bin_data(in->frame);
    in->frame = nullptr;
    return RUVO_OK;
}
