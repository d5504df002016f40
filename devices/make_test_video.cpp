// Writes the looped test video the designer's default settings show: a
// counter and a bar that moves with it, so that Start Video shows moving
// frames without a camera.
//
// The camera plug-in reads a video file through FFmpeg first, so the file
// is written by FFmpeg's own MJPEG encoder: OpenCV's built-in MJPEG writer
// makes frames in which FFmpeg's decoder finds damaged blocks (it logs
// "error count" and "error y=.. x=.." on stderr for every pass of the loop).
// Only an OpenCV without FFmpeg falls back to the built-in writer, and then
// the plug-in reads the file with the built-in reader too.
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.avi [FRAMES]\n", argv[0]);
        return 2;
    }
    const int frames = argc > 2 ? std::atoi(argv[2]) : 50;
    if (frames < 1) {
        std::fprintf(stderr, "%s: FRAMES must be at least 1\n", argv[0]);
        return 2;
    }
    const cv::Size size(320, 240);
    const int fourcc = cv::VideoWriter::fourcc('M', 'J', 'P', 'G');
    cv::VideoWriter writer;
    if (!writer.open(argv[1], cv::CAP_FFMPEG, fourcc, 25.0, size) &&
        !writer.open(argv[1], cv::CAP_OPENCV_MJPEG, fourcc, 25.0, size)) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    for (int n = 0; n < frames; ++n) {
        cv::Mat frame(size, CV_8UC3, cv::Scalar(200, 200, 200));
        const int x = (n * size.width) / frames;
        cv::rectangle(frame, cv::Rect(x, 0, 12, size.height), cv::Scalar(40, 40, 160), cv::FILLED);
        cv::putText(frame, std::to_string(n), cv::Point(20, 140), cv::FONT_HERSHEY_SIMPLEX, 3.0, cv::Scalar(0, 0, 0), 5);
        writer.write(frame);
    }
    writer.release();
    return 0;
}
