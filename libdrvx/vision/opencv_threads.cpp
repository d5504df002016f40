// OPENCV_FOR_THREADS_NUM is OpenCV's own setting for the size of the pool its
// parallel loops run on, but the packaged library's TBB back end ignores it:
// the vision code applies it when the library is loaded, so that the setting
// means what it says whatever back end OpenCV was built with. With 1, OpenCV
// runs every loop in the thread that called it. The ThreadSanitizer tests
// run that way: the pool's threads and their hand-over of work are not
// instrumented, so the sanitizer would report OpenCV's own work as races
// between them, while with no pool every access it sees is made by one of
// our threads.
#include <opencv2/core/utility.hpp>

#include <cstdlib>

namespace {

struct openCvThreadSetting {
    openCvThreadSetting() {
        const char *value = std::getenv("OPENCV_FOR_THREADS_NUM");
        if (!value || !*value) return;
        char *end = nullptr;
        const long threads = std::strtol(value, &end, 10);
        if (*end || threads < 1 || threads > 1024) return;
        cv::setNumThreads(int(threads));
    }
} applyOpenCvThreadSetting;

}  // namespace
