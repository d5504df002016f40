/* Pattern recognition on camera pictures: keypoints of a taught fiducial,
 * its recognition in later frames, and the dots of a scanned dot grid.
 * Pictures are platform image blocks as in drvx_calib.h; they are only read.
 * Keypoint generation, recognition and the dot search may each run in
 * several threads at once; one recogniser is used by one thread at a time.
 *
 * Teaching runs every detector the flags allow on the whole picture and
 * keeps the one with the most keypoints wholly inside the rectangle (ties
 * prefer SIFT, then the Hessian detector); the array has room for all of
 * that detector's keypoints, of which the first *count are filled. A
 * recogniser needs at least three keypoints made on the given template.
 *
 * The dot search thresholds the picture, takes the outlines of the dark
 * parts and returns their centres turned by half a revolution (x := width -
 * x, y := height - y); with noiseRatio > 0 outlines smaller than the mean
 * area / noiseRatio are dropped. Scaling with grid sorts the dots into
 * columns (dot j x side + i is column j, row i), straightens the grid in its
 * own units, maps it onto width x height and centres it on the origin with
 * y up; dots with no extent along an axis sit on the middle line. The
 * separate straightening turns a grid back by the mean tilt of its four
 * corner edges when those agree within 0.125 degrees. */
#ifndef DRVX_PRCG_H
#define DRVX_PRCG_H

#include "drvx_types.h"

typedef struct ruvoBinHead ruvoBinHead; /* platform binary block, ruvo_util.h */

/* Recognition flags, shared with the fiducial definition. */
#define PRCG_MODE_FAST 0x1            /* low four bits exactly 1: approximate (k-d tree) matcher */
#define PRCG_MODE_PRECISE 0x2         /* exhaustive matcher */
#define PRCG_CORRECT_TRANSLATION 0x10 /* fill dx and dy */
#define PRCG_CORRECT_ROTATION 0x20    /* fill angle */
#define PRCG_DETECTOR_SIFT 0x100      /* keypoints of the SIFT detector */
#define PRCG_DETECTOR_SURF 0x200      /* keypoints of the Hessian detector (float descriptors) */
#define PRCG_DETECTOR_ORB 0x400       /* keypoints of the ORB detector */
#define PRCG_DETECTOR_MASK 0xF00      /* 0x800 has no detector and excludes all three */

/* Statuses of prcgResult beside RUVO_OK, RUVO_ERROR_UNDEFINED, RUVO_ERROR_INVALID_INPUT, RUVO_ERROR_NO_MEMORY. */
#define PRCG_STATUS_NO_GOOD_MATCH 0x10000009
#define PRCG_STATUS_NO_POINTS 0x20000009

/* One keypoint, 28 bytes: x, y, size, angle and response are the detector's
 * values times 1000 rounded half away from zero; octave and classId as the
 * detector reports them. */
typedef struct prcgKeypoint {
    int32_t x;
    int32_t y;
    int32_t size;
    int32_t angle;
    int32_t response;
    int32_t octave;
    int32_t classId;
} prcgKeypoint;

/* Outcome of one recognition: dx, dy and angle are written only with status RUVO_OK. */
typedef struct prcgResult {
    float dx;    /* pixels */
    float dy;    /* pixels */
    float angle; /* degrees */
    int32_t status;
} prcgResult;

/* A recogniser built from taught keypoints and their template (opaque). */
typedef struct prcgRecogniser prcgRecogniser;

/* New zero-filled array (malloc), NULL on failure or count 0; free with drvx_prcg_release_keypoints or free. */
DRVX_API prcgKeypoint *drvx_prcg_alloc_keypoints(uint32_t count);

/* Frees a keypoint array of this family; NULL is ignored. */
DRVX_API void drvx_prcg_release_keypoints(prcgKeypoint *keypoints);

/* New array (drvx_prcg_release_keypoints) or NULL; *count = records filled, -1 on failure; *flags gets the detector. */
DRVX_API prcgKeypoint *drvx_prcg_gen_keypoints(const ruvoBinHead *image, int32_t *count, int32_t *flags, int32_t xMin,
                                               int32_t yMin, int32_t xMax, int32_t yMax);

/* New recogniser (drvx_prcg_release_recogniser) or NULL; the caller keeps the keypoints and the template. */
DRVX_API prcgRecogniser *drvx_prcg_create_recogniser(const prcgKeypoint *keypoints, int32_t count, int32_t flags,
                                                     const ruvoBinHead *templateImage, int32_t offsetX,
                                                     int32_t offsetY);

/* Finds the template in the frame; the outcome is in result->status (RUVO_OK, 9, 11, 16, PRCG_STATUS_*). */
DRVX_API void drvx_prcg_start_recogniser(prcgRecogniser *recogniser, const ruvoBinHead *frame, prcgResult *result);

/* Frees a recogniser and everything it owns; NULL is ignored. */
DRVX_API void drvx_prcg_release_recogniser(prcgRecogniser *recogniser);

/* New array of dot centres (drvx_geom_release) or NULL; *count = dots; fills a fitting grey marked block. */
DRVX_API drvx_point *drvx_prcg_find_dots(const ruvoBinHead *picture, uint32_t *count, ruvoBinHead *marked,
                                         double noiseRatio);

/* Scales the caller's dots in place; RUVO_OK, RUVO_ERROR_INVALID_INPUT for a grid whose count is not square. */
DRVX_API int drvx_prcg_scale_dots(drvx_point *dots, uint32_t count, double width, double height, bool grid);

/* Straightens the caller's grid in place; RUVO_OK, RUVO_ERROR_INVALID_INPUT (corners disagree, side 0). */
DRVX_API int drvx_prcg_unrotate_dots(drvx_point *dots, uint32_t side);

#endif
