/* Camera calibration from one chessboard picture and the perspective
 * correction of later camera frames. Pictures are platform image blocks
 * (ruvoBinHead of type 2, subtype 1 RGB or 17 grey, big-endian width, height
 * and bits per pixel, pixels from byte 32 row by row from the top).
 *
 * The calibration always writes the picture's size into the record and the
 * matrices only when every inner corner (cornersX x cornersY, each at least
 * 3) was found; found is then cornersX x cornersY, otherwise 0.
 * drvx_calib_find_corners runs the same search and reports the corners to
 * sub-pixel accuracy without calibrating. A corrected frame is 8-bit grey,
 * flipped top to bottom unless CALIB_FLAG_MIRROR_Y is set, and its header
 * names the width and height actually written (the calibration size,
 * clamped, and lowered for good by a smaller frame). A frame that is not a
 * usable image block stays as it is. */
#ifndef DRVX_CALIB_H
#define DRVX_CALIB_H

#include "drvx_types.h"

typedef struct ruvoBinHead ruvoBinHead; /* platform binary block, ruvo_util.h */

/* The leading bytes of the engine's camera calibration record that the
 * calibration writes and the calibrator reads. Doubles are 8 bytes each in
 * the form of ruvo_util_dbl_to_block; the two sizes are i32 in host order. */
#define DRVX_CALIB_RECORD_SIZE 220
#define DRVX_CALIB_CAMERA_MATRIX 0 /* 9 doubles, row-major */
#define DRVX_CALIB_DISTORTION 72   /* k1, k2, p1, p2 */
#define DRVX_CALIB_IMAGE_WIDTH 104
#define DRVX_CALIB_IMAGE_HEIGHT 108
#define DRVX_CALIB_RESERVED 112    /* 3 doubles 0.0 */
#define DRVX_CALIB_PERSPECTIVE 136 /* 9 doubles, row-major */
#define DRVX_CALIB_FLAGS 213

/* Bit of the flags byte: keep the corrected rows top-down instead of flipping them. */
#define CALIB_FLAG_MIRROR_Y 0x01

/* Output sizes of a calibrator: the calibration size clamped to these. */
#define DRVX_CALIB_MIN_WIDTH 80
#define DRVX_CALIB_MIN_HEIGHT 60
#define DRVX_CALIB_MAX_SIDE 8192

/* One chessboard corner in whole pixels (rounded half away from zero). */
typedef struct calibCorner {
    int32_t x;
    int32_t y;
} calibCorner;

/* A calibrator built from a calibration record (opaque). */
typedef struct cameraCalibrator cameraCalibrator;

/* New corner array (drvx_calib_release_correction) or NULL, record bytes 0-207 filled; *found = corners found. */
DRVX_API calibCorner *drvx_calib_gen_correction(const ruvoBinHead *picture, int32_t cornersX, int32_t cornersY,
                                                void *calibRecord, uint32_t *found);

/* Sub-pixel corners into the caller's corners[capacity]; RUVO_OK, RUVO_ERROR_NO_MORE_DATA, RUVO_ERROR_INVALID_INPUT. */
DRVX_API int drvx_calib_find_corners(const ruvoBinHead *picture, int32_t cornersX, int32_t cornersY,
                                     drvx_vector2d *corners, uint32_t capacity, uint32_t *found);

/* Frees a corner array of drvx_calib_gen_correction; NULL is ignored. */
DRVX_API void drvx_calib_release_correction(calibCorner *corners);

/* New calibrator from record bytes 0-213, NULL when out of memory; free with drvx_calib_release_calibrator. */
DRVX_API cameraCalibrator *drvx_calib_create_calibrator(const void *calibRecord);

/* Corrects the caller's frame in place; RUVO_OK, RUVO_ERROR_UNDEFINED (no calibrator), RUVO_ERROR_NO_MEMORY. */
DRVX_API int drvx_calib_start_calibrator(cameraCalibrator *calibrator, ruvoBinHead *frame);

/* Frees a calibrator and everything it holds; NULL is ignored. */
DRVX_API void drvx_calib_release_calibrator(cameraCalibrator *calibrator);

#endif
