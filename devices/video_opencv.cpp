// A video device plug-in on OpenCV: frames from a V4L2 camera (an index or
// /dev/videoN), from a video file played in a loop, or a still picture,
// handed out as 24-bit RGB image blocks. Its settings are a text of
// "key=value" items separated by ';' (source, interval, width, height),
// which is also its stored configuration; a relative source is found beside
// the engine library (the parent of the plug-in's own folder), and the
// environment variable SKRV_CAMERA_SOURCE, when set, replaces the source.
//
// The engine loads every device plug-in of its folder at start to learn its
// kind and name, cameras or not; so this library keeps only the settings
// and loads the part that reads frames with OpenCV (video_capture_backend.h)
// when a device is opened, and a process that never opens a camera never
// maps OpenCV's readers and codecs.
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>

#include "ruvo_device.h"
#include "ruvo_error.h"
#include "ruvo_util.h"
#include "video_capture_backend.h"

namespace {

constexpr size_t kMaxConfigText = 4096;
constexpr int kMaxSide = 8192;

struct Instance {
    std::mutex mtx;
    std::map<std::string, std::string> values{{"source", "0"}, {"interval", "40"}};
    std::string saved;  // the stored configuration as last written
    const videoCaptureBackend *backend = nullptr;
    void *capture = nullptr;  // the backend's open source, null while closed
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

// The folder this plug-in was loaded from.
std::string pluginFolder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void *>(&pluginFolder), &info) || !info.dli_fname) return std::string();
    std::string path = info.dli_fname;
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The folder the engine library sits in: the parent of this plug-in's folder.
std::string engineFolder() {
    const std::string plugins = pluginFolder();
    const size_t slash = plugins.find_last_of('/');
    return slash == std::string::npos ? std::string() : plugins.substr(0, slash);
}

// The capture part, loaded on the first call and kept for the life of the
// process (OpenCV's back ends keep process-wide state); null when it cannot
// be loaded or is of another version, and asked again next time.
const videoCaptureBackend *captureBackend() {
    static std::mutex loading;
    static const videoCaptureBackend *loaded = nullptr;
    std::lock_guard<std::mutex> lock(loading);
    if (loaded) return loaded;
    const std::string path = pluginFolder() + "/" VIDEO_CAPTURE_BACKEND_DIR "/" VIDEO_CAPTURE_BACKEND_FILE;
    void *lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) return nullptr;
    auto entry = reinterpret_cast<videoCaptureBackendFn>(dlsym(lib, VIDEO_CAPTURE_BACKEND_ENTRY));
    const videoCaptureBackend *table = entry ? entry() : nullptr;
    if (!table || table->version != VIDEO_CAPTURE_BACKEND_VERSION || !table->open || !table->frame ||
        !table->close) {
        dlclose(lib);
        return nullptr;
    }
    loaded = table;
    return loaded;
}

bool isAllDigits(const std::string &s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void closeSource(Instance *in) {
    if (in->capture) in->backend->close(in->capture);
    in->capture = nullptr;
}

int openSource(Instance *in) {
    // SKRV_CAMERA_SOURCE chooses the source without touching the project.
    const char *chosen = std::getenv("SKRV_CAMERA_SOURCE");
    std::string source = chosen && *chosen ? std::string(chosen) : in->values["source"];
    const bool cameraIndex = isAllDigits(source) && source.size() < 4;
    if (!cameraIndex && !source.empty() && source[0] != '/') source = engineFolder() + "/" + source;
    closeSource(in);
    in->backend = captureBackend();
    if (!in->backend) return RUVO_ERROR_MISSING_LIBRARY;
    const int w = number(in->values, "width", 0, 0, kMaxSide), h = number(in->values, "height", 0, 0, kMaxSide);
    return in->backend->open(source.c_str(), w, h, &in->capture);
}

}  // namespace

RUVO_API const char *ruvo_get_name(void) { return "OpenCV camera"; }

RUVO_API uint32_t ruvo_get_capabilities(void) { return RUVO_CAPABILITY_CONFIG_VALUES; }

RUVO_API void *ruvo_create_instance2(uint32_t) { return new (std::nothrow) Instance; }

RUVO_API int ruvo_delete_instance(void *instance) {
    Instance *in = asInstance(instance);
    if (!in) return RUVO_ERROR_INVALID_INPUT;
    closeSource(in);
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
    return openSource(in);
}

RUVO_API int ruvo_exit(void *instance) {
    Instance *in = asInstance(instance);
    if (!in) return RUVO_ERROR_INVALID_INPUT;
    std::lock_guard<std::mutex> lock(in->mtx);
    closeSource(in);
    return RUVO_OK;
}

RUVO_API int ruvo_get_bin_value(void *instance, uint32_t output, ruvoBinHead **block) {
    Instance *in = asInstance(instance);
    if (!in || !block || output != 0) return RUVO_ERROR_INVALID_INPUT;
    std::lock_guard<std::mutex> lock(in->mtx);
    *block = nullptr;
    if (!in->capture) return RUVO_ERROR_NO_DEVICE;
    ruvo_util_release_bin_data(in->frame);
    in->frame = nullptr;
    const int r = in->backend->frame(in->capture, &in->frame);
    *block = in->frame;
    return r;
}

RUVO_API int ruvo_release_bin_data(void *instance, uint32_t output) {
    Instance *in = asInstance(instance);
    if (!in || output != 0) return RUVO_ERROR_INVALID_INPUT;
    std::lock_guard<std::mutex> lock(in->mtx);
    ruvo_util_release_bin_data(in->frame);
    in->frame = nullptr;
    return RUVO_OK;
}
