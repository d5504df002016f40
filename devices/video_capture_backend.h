/* The camera plug-in in two libraries: video_opencv.so, which the engine
 * loads with every device plug-in of its folder to learn its kind and name,
 * keeps the settings and the stored configuration and needs no OpenCV; and
 * its capture part video_opencv/video_opencv_capture.so below it, on
 * OpenCV's video and picture readers (with their codecs and GDAL, tens of
 * megabytes), which the plug-in loads when a video device is first opened.
 * A process that never opens a camera never maps them.
 *
 * This is the capture part's whole interface, one exported function that
 * gives a table of three. */
#ifndef VIDEO_CAPTURE_BACKEND_H
#define VIDEO_CAPTURE_BACKEND_H

#include <stdint.h>

#include "ruvo_util.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Raised when the table changes; the plug-in refuses a capture part of
 * another version. */
#define VIDEO_CAPTURE_BACKEND_VERSION 1u

/* The capture part's folder below the plug-in's folder, its file and its entry. */
#define VIDEO_CAPTURE_BACKEND_DIR "video_opencv"
#define VIDEO_CAPTURE_BACKEND_FILE "video_opencv_capture.so"
#define VIDEO_CAPTURE_BACKEND_ENTRY "video_opencv_capture_backend"

typedef struct videoCaptureBackend {
    uint32_t version;
    /* Opens a source: a camera index of at most three digits, /dev/videoN, a
     * picture (png, jpg, jpeg, bmp, tif, tiff) or a video file, all paths
     * absolute. width and height (both > 0) ask a camera for that frame
     * size. RUVO_OK with *capture set; RUVO_ERROR_NO_DEVICE for a camera
     * that cannot be opened, RUVO_ERROR_OPEN_FILE for a file. */
    int (*open)(const char *source, int width, int height, void **capture);
    /* The next frame as a fresh 24-bit RGB image block (type
     * RUVO_BIN_TYPE_IMAGE, subtype 1, width and height big-endian in param1
     * and param2) that the
     * caller releases with ruvo_util_release_bin_data; a video file that
     * ended starts again. RUVO_ERROR_NO_MORE_DATA when a camera gives no
     * frame, RUVO_ERROR_READ_FILE when a video file gives none (also from its
     * start), RUVO_ERROR_NO_MEMORY when the block cannot be made. */
    int (*frame)(void *capture, ruvoBinHead **block);
    /* Closes the source and frees the capture; accepts NULL. */
    void (*close)(void *capture);
} videoCaptureBackend;

typedef const videoCaptureBackend *(*videoCaptureBackendFn)(void);

#ifdef __cplusplus
}
#endif

#endif
