// Writes the looped test video the designer's default settings show: a
// counter and a bar that moves with it, in OpenCV's own MJPEG codec, so
// that Start Video shows moving frames without a camera.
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
    const cv::Size size(320, 240);
    cv::VideoWriter writer(argv[1], cv::CAP_OPENCV_MJPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25.0, size);
    if (!writer.isOpened()) {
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
    return 0;
}
