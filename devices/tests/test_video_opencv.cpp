// The OpenCV video plug-in with a short MJPEG video written by OpenCV's own
// codec, whose frames carry their number as a grey level: frames come in
// order and the video starts again at its end; the build's looped test video
// decodes without a decoder error; a video without frames cannot be read; a
// still picture repeats; a camera that is not there fails ruvo_init; a
// plug-in installed without its capture part still tells its kind and keeps
// its settings, and says so when a camera is opened.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ruvo_device.h"
#include "ruvo_dlib.h"
#include "ruvo_error.h"
#include "ruvo_util.h"
#include "skrvtest/paths.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFrames = 6;

struct VideoLib {
    explicit VideoLib(const std::string &path = VIDEO_PLUGIN) : lib(ruvo_dlib_load(path.c_str())) {}
    ruvoDlib *lib;
    template <class F>
    F get(const char *name) {
        return reinterpret_cast<F>(ruvo_dlib_get_symbol(lib, name));
    }
    ~VideoLib() { ruvo_dlib_release(lib); }
};

// The grey level of frame n.
int levelOf(int n) { return 30 + 35 * n; }

std::string writeVideo(const fs::path &dir) {
    const std::string path = (dir / "counter.avi").string();
    cv::VideoWriter writer(path, cv::CAP_OPENCV_MJPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25.0,
                           cv::Size(64, 48));
    EXPECT_TRUE(writer.isOpened());
    for (int n = 0; n < kFrames; ++n) writer.write(cv::Mat(48, 64, CV_8UC3, cv::Scalar::all(levelOf(n))));
    return path;
}

// The frame number a block shows (its centre's grey level), -1 if none.
int frameNumber(const ruvoBinHead *b) {
    if (!b || b->type != RUVO_BIN_TYPE_IMAGE || b->subtype != 1) return -1;
    const uint32_t w = ruvo_util_get_be32(&b->param1), h = ruvo_util_get_be32(&b->param2);
    if (int64_t(b->dataSize) < int64_t(w) * h * 3) return -1;
    const uint8_t *px = RUVO_BIN_DATA(b) + (size_t(h / 2) * w + w / 2) * 3;
    for (int n = 0; n < kFrames; ++n)
        if (std::abs(int(px[1]) - levelOf(n)) <= 8) return n;
    return -1;
}

class VideoPluginTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(v.lib, nullptr);
        dir = fs::path(skrvtest::outDir("video_opencv"));
        fs::create_directories(dir);
        instance = v.get<ruvo_create_instance2_fn>("ruvo_create_instance2")(0);
        ASSERT_NE(instance, nullptr);
    }
    void TearDown() override {
        v.get<ruvo_instance_fn>("ruvo_exit")(instance);
        v.get<ruvo_instance_fn>("ruvo_delete_instance")(instance);
    }
    int set(const char *key, const std::string &value) {
        return v.get<ruvo_set_config_data_fn>("ruvo_set_config_data")(instance, key, value.c_str());
    }
    int init() { return v.get<ruvo_instance_fn>("ruvo_init")(instance); }
    int next() {
        ruvoBinHead *b = nullptr;
        if (v.get<ruvo_get_bin_value_fn>("ruvo_get_bin_value")(instance, 0, &b) != RUVO_OK) return -2;
        const int n = frameNumber(b);
        v.get<ruvo_release_bin_data_fn>("ruvo_release_bin_data")(instance, 0);
        return n;
    }
    VideoLib v;
    fs::path dir;
    void *instance = nullptr;
};

TEST_F(VideoPluginTest, AVideoFilePlaysInALoop) {
    ruvoDeviceInfo info;
    ASSERT_EQ(v.get<ruvo_get_config_info_data_fn>("ruvo_get_config_info_data")(instance, &info), RUVO_OK);
    EXPECT_EQ(info.kind, uint32_t(RUVO_DEVICE_KIND_VIDEO));
    EXPECT_EQ(next(), -2);  // nothing before init
    ASSERT_EQ(set("source", writeVideo(dir)), RUVO_OK);
    ASSERT_EQ(init(), RUVO_OK);
    for (int round = 0; round < 2; ++round)
        for (int n = 0; n < kFrames; ++n) EXPECT_EQ(next(), n) << "round " << round;
    // The settings come back as the stored block.
    uint32_t length = 0;
    const char *saved =
        static_cast<const char *>(v.get<ruvo_get_save_data_fn>("ruvo_get_save_data")(instance, &length));
    ASSERT_NE(saved, nullptr);
    EXPECT_NE(std::string(saved, length).find("source=" + (dir / "counter.avi").string()), std::string::npos);
}

// What a call wrote on the process's standard error (where FFmpeg's decoder
// reports damaged frames).
template <class F>
std::string standardErrorOf(const fs::path &dir, F call) {
    const fs::path file = dir / "stderr.txt";
    std::fflush(stderr);
    const int saved = dup(2);
    const int to = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(to, 2);
    ::close(to);
    call();
    std::fflush(stderr);
    dup2(saved, 2);
    ::close(saved);
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The looped test video the build writes decodes cleanly, pass after pass:
// no decoder complains, and the picture moves from frame to frame.
TEST_F(VideoPluginTest, TheBuildsTestVideoPlaysWithoutDecoderErrors) {
    ASSERT_EQ(set("source", TEST_VIDEO), RUVO_OK);
    int delivered = 0, changed = 0;
    std::vector<uint8_t> previous;
    const std::string errors = standardErrorOf(dir, [&] {
        ASSERT_EQ(init(), RUVO_OK);
        for (int n = 0; n < 120; ++n) {  // more than two passes of its 50 frames
            ruvoBinHead *b = nullptr;
            if (v.get<ruvo_get_bin_value_fn>("ruvo_get_bin_value")(instance, 0, &b) != RUVO_OK || !b) continue;
            ++delivered;
            std::vector<uint8_t> pixels(RUVO_BIN_DATA(b), RUVO_BIN_DATA(b) + b->dataSize);
            changed += !previous.empty() && pixels != previous;
            previous.swap(pixels);
            v.get<ruvo_release_bin_data_fn>("ruvo_release_bin_data")(instance, 0);
        }
    });
    EXPECT_EQ(errors, "");
    EXPECT_EQ(delivered, 120);
    EXPECT_GE(changed, 100);
}

// A video file that opens but holds no frame: every request says the file
// cannot be read.
TEST_F(VideoPluginTest, AVideoWithoutFramesCannotBeRead) {
    const std::string path = (dir / "empty.avi").string();
    {
        cv::VideoWriter writer(path, cv::CAP_FFMPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25.0,
                               cv::Size(64, 48));
        ASSERT_TRUE(writer.isOpened());
    }
    ASSERT_EQ(set("source", path), RUVO_OK);
    ASSERT_EQ(init(), RUVO_OK);
    for (int n = 0; n < 3; ++n) {
        ruvoBinHead *b = nullptr;
        EXPECT_EQ(v.get<ruvo_get_bin_value_fn>("ruvo_get_bin_value")(instance, 0, &b), RUVO_ERROR_READ_FILE);
        EXPECT_EQ(b, nullptr);
    }
}

TEST_F(VideoPluginTest, AStillPictureRepeatsAndAMissingCameraFails) {
    const std::string picture = (dir / "still.png").string();
    ASSERT_TRUE(cv::imwrite(picture, cv::Mat(40, 50, CV_8UC3, cv::Scalar::all(levelOf(3)))));
    ASSERT_EQ(set("source", picture), RUVO_OK);
    ASSERT_EQ(init(), RUVO_OK);
    EXPECT_EQ(next(), 3);
    EXPECT_EQ(next(), 3);
    v.get<ruvo_instance_fn>("ruvo_exit")(instance);
    set("source", "/dev/video99");
    EXPECT_EQ(init(), RUVO_ERROR_NO_DEVICE);
    set("source", (dir / "missing.avi").string());
    EXPECT_EQ(init(), RUVO_ERROR_OPEN_FILE);
    set("source", (dir / "missing.png").string());
    EXPECT_EQ(init(), RUVO_ERROR_OPEN_FILE);
}

TEST(VideoPluginAloneTest, WithoutItsCapturePartTheCameraCannotOpenButKeepsItsSettings) {
    const fs::path dir = fs::path(skrvtest::outDir("video_opencv")) / "alone";
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(VIDEO_PLUGIN, dir / "video_opencv.so");
    VideoLib v((dir / "video_opencv.so").string());
    ASSERT_NE(v.lib, nullptr);
    void *instance = v.get<ruvo_create_instance2_fn>("ruvo_create_instance2")(0);
    ASSERT_NE(instance, nullptr);
    ruvoDeviceInfo info;
    ASSERT_EQ(v.get<ruvo_get_config_info_data_fn>("ruvo_get_config_info_data")(instance, &info), RUVO_OK);
    EXPECT_EQ(info.kind, uint32_t(RUVO_DEVICE_KIND_VIDEO));
    const std::string settings = "source=/tmp/x.png";
    ASSERT_EQ(v.get<ruvo_set_loaded_data_fn>("ruvo_set_loaded_data")(instance, uint32_t(settings.size()),
                                                                        settings.data()),
              RUVO_OK);
    EXPECT_EQ(v.get<ruvo_instance_fn>("ruvo_init")(instance), RUVO_ERROR_MISSING_LIBRARY);
    ruvoBinHead *b = nullptr;
    EXPECT_EQ(v.get<ruvo_get_bin_value_fn>("ruvo_get_bin_value")(instance, 0, &b), RUVO_ERROR_NO_DEVICE);
    EXPECT_EQ(b, nullptr);
    uint32_t length = 0;
    const char *saved =
        static_cast<const char *>(v.get<ruvo_get_save_data_fn>("ruvo_get_save_data")(instance, &length));
    ASSERT_NE(saved, nullptr);
    EXPECT_NE(std::string(saved, length).find(settings), std::string::npos);
    v.get<ruvo_instance_fn>("ruvo_exit")(instance);
    v.get<ruvo_instance_fn>("ruvo_delete_instance")(instance);
}

}  // namespace
