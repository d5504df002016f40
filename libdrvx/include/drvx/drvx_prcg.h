/* Pattern recognition on camera pictures: keypoints of a taught fiducial,
 * its recognition in later frames, and the dots of a scanned dot grid.
 * Pictures are platform image blocks as in drvx_calib.h; they are only read.
 * Keypoint generation, recognition and the dot search may each run in
 * several threads at once; one recogniser is used by one thread at a time. */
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

/* New zero-filled array of count keypoints (malloc), NULL when it cannot be allocated; free with
 * drvx_prcg_release_keypoints or free. */
DRVX_API prcgKeypoint *drvx_prcg_alloc_keypoints(uint32_t count);

/* Frees a keypoint array of this family; NULL is ignored. */
DRVX_API void drvx_prcg_release_keypoints(prcgKeypoint *keypoints);

/* New array (drvx_prcg_release_keypoints) of the keypoints wholly inside the rectangle, or NULL; *count = keypoints
 * written, -1 on failure; *flags gets the chosen detector bit. */
DRVX_API prcgKeypoint *drvx_prcg_gen_keypoints(const ruvoBinHead *image, int32_t *count, int32_t *flags, int32_t xMin,
                                               int32_t yMin, int32_t xMax, int32_t yMax);

/* New recogniser (drvx_prcg_release_recogniser) from count >= 3 keypoints and their template, or NULL; copies what
 * it needs, so the caller keeps ownership of both. */
DRVX_API prcgRecogniser *drvx_prcg_create_recogniser(const prcgKeypoint *keypoints, int32_t count, int32_t flags,
                                                     const ruvoBinHead *templateImage, int32_t offsetX,
                                                     int32_t offsetY);

/* Finds the template in the frame; every outcome is in result->status (RUVO_OK, 9, 11, 16, PRCG_STATUS_*). */
DRVX_API void drvx_prcg_start_recogniser(prcgRecogniser *recogniser, const ruvoBinHead *frame, prcgResult *result);

/* Frees a recogniser and everything it owns; NULL is ignored. */
DRVX_API void drvx_prcg_release_recogniser(prcgRecogniser *recogniser);

/* Centres of the dark dots of a picture as a new array (drvx_geom_release) or NULL, *count = dots; draws the contours
 * used into marked when it is a grey block of the picture's size. noiseRatio > 0 drops small contours. */
DRVX_API drvx_point *drvx_prcg_find_dots(const ruvoBinHead *picture, uint32_t *count, ruvoBinHead *marked,
                                         double noiseRatio);

/* Scales the dots into width x height in place; with grid, sorts them into columns, turns the grid straight and
 * centres it. RUVO_OK, RUVO_ERROR_INVALID_INPUT when grid is set and count is not square. Nothing to free. */
DRVX_API int drvx_prcg_scale_dots(drvx_point *dots, uint32_t count, double width, double height, bool grid);

/* Turns a side x side grid arranged by drvx_prcg_scale_dots straight by its corner dots, in place; RUVO_OK, or
 * RUVO_ERROR_INVALID_INPUT when the corner angles disagree or side is 0. Nothing to free. */
DRVX_API int drvx_prcg_unrotate_dots(drvx_point *dots, uint32_t side);

#endif
