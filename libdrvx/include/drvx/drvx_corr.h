/* Scanner correction tables: the 65 x 65 grid of deflection commands in galvo
 * units (-32767.5 .. +32767.5 across the working area), its ".skc" file, the
 * readers of foreign correction formats, adjustments and computed tables.
 * The caller owns every table and header; the functions change them in place
 * and allocate nothing that outlives the call. Loads share the process-wide
 * header and warnings of the last load: run them from one thread.
 * Arguments refused with 16: set_base needs angles in (0, 90) degrees and a
 * distance above 0; interpolate needs 2 <= n <= 1024, a field size above 0
 * and finite points. */
#ifndef DRVX_CORR_H
#define DRVX_CORR_H

#include <stdint.h>

#include "drvx_export.h"
#include "drvx_types.h"

#define CORR_TABLE_DIM 65
#define CORR_TABLE_NODES (CORR_TABLE_DIM * CORR_TABLE_DIM)

/* One grid node: x, y and the focus z in galvo units; w is carried along and
 * written by no file reader. */
typedef struct corrNode {
    double x;
    double y;
    double z;
    double w;
} corrNode;

/* node[row][column], row by row without gaps (node k = row * 65 + column);
 * the column runs along X, the row along Y. */
typedef struct corrTable65 {
    corrNode node[CORR_TABLE_DIM][CORR_TABLE_DIM];
} corrTable65;

/* The X and Y axes of the scanner are swapped. */
#define CORR_HEAD_SWAP_XY 0x01u

/* Header of a table, host byte order in memory (big-endian in ".skc"). */
typedef struct corrHead {
    uint16_t version;      /* 1 */
    uint16_t headerLength; /* 12 */
    uint8_t flags;         /* CORR_HEAD_SWAP_XY */
    uint8_t reserved[3];
    int32_t fieldSize; /* edge of the working area, micrometres */
} corrHead;

#ifdef __cplusplus
static_assert(sizeof(corrNode) == 32, "a node is four doubles");
static_assert(sizeof(corrTable65) == 135200, "a table is 4225 nodes");
static_assert(sizeof(corrHead) == 12, "the header is 12 bytes");
#endif

/* The range of every x, y and z of a loaded table, in galvo units: what an
 * ".skc" file stores (its i32 entries s code s / 30000 - 32767.5). */
#define CORR_VALUE_MIN (-2147483648.0 / 30000.0 - 32767.5)
#define CORR_VALUE_MAX (2147483647.0 / 30000.0 - 32767.5)

/* Size of an ".skc" file: header and the X, Y and Z tables of i32. */
#define CORR_SKC_FILE_SIZE 50712

/* File formats of drvx_corr_load_corr65. */
enum {
    CORR_FORMAT_AUTO = 0, /* by the extension found in the path */
    CORR_FORMAT_UCF = 1,
    CORR_FORMAT_CTB = 2,
    CORR_FORMAT_CT5 = 3,
    CORR_FORMAT_GCD = 4,
    CORR_FORMAT_SKC = 5,
    CORR_FORMAT_XML = 6,
    CORR_FORMAT_TXT = 7,
    CORR_FORMAT_CRT = 8,
    CORR_FORMAT_COR = 9,
    CORR_FORMAT_FCR = 10,
    CORR_FORMAT_SCOR = 11
};

/* Warning bits of the last load (drvx_corr_get_load_warnings). */
#define CORR_LOAD_WARN_Z_DROPPED 0x1u /* the file holds focus (Z) data the reader does not take over */

/* Neutral grid into x, y, z of every node (w kept). Returns 1; 16 null table. */
DRVX_API int drvx_corr_set_neutral(corrTable65 *table);

/* Copies the header of the last ".skc" load (all 0 after other loads). Returns 1; 16 null. */
DRVX_API int drvx_corr_get_corr_head(corrHead *out);

/* CORR_LOAD_WARN_* bits of the last successful load (0: none). Returns 1; 16 null. */
DRVX_API int drvx_corr_get_load_warnings(unsigned *warnings);

/* Static English text of one warning bit, "" when unknown; the caller frees nothing. */
DRVX_API const char *drvx_corr_load_warning_text(unsigned warning);

/* Saves as ".skc" via a temporary file renamed over path. Returns 1; 11; 16 null/NaN; 19 create; 20 write (old kept).
 */
DRVX_API int drvx_corr_save_skc(const corrTable65 *table, const char *path, const corrHead *head);

/* Reads path in format (0: by extension); failure leaves the table neutral. Returns 1; 7, 11, 16, 19, 21, 25, 34;
 * 27 when a value read is not finite or lies outside CORR_VALUE_MIN..CORR_VALUE_MAX. */
DRVX_API int drvx_corr_load_corr65(corrTable65 *table, const char *path, int format);

/* Cancels the error measured - nominal near measured (mode 1 rows, 2 columns, 3 circular). Returns 1; 16 null. */
DRVX_API int drvx_corr_adjust_single(corrTable65 *table, const double nominal[2], const double measured[2],
                                     double influence, unsigned mode);

/* Replaces z by the flat-field focus correction (lengths in mm). Returns 1; 16 null or fieldSize <= 0. */
DRVX_API int drvx_corr_set_focal(corrTable65 *table, double focalDistance, double fieldSize, double maxZRange);

/* Scale rising from 1/factor at the centre to 1 at the border. Returns 1; 16 null or factor 0. */
DRVX_API int drvx_corr_set_scale(corrTable65 *table, double factor);

/* Stretches one axis from 1 at one edge to ratio at the other (position's low byte 0..3). Returns 1; 16 otherwise. */
DRVX_API int drvx_corr_set_spatial(corrTable65 *table, unsigned position, double ratio);

/* Mirror angles reaching a regular grid in the pincushion field (degrees, mm). Returns 1; 16 null or bad argument. */
DRVX_API int drvx_corr_set_base(corrTable65 *table, double xAngle, double yAngle, double zDistance);

/* Mirror angles (degrees) from two heights (m1, m2) and two widths (m3, m4). Returns 1; 16 null outputs. */
DRVX_API int drvx_corr_calc_base_angles(double m1, double m2, double m3, double m4, double *xAngle, double *yAngle);

/* Table from n x n point pairs (mm, element i * n + j); unchanged on failure. Returns 1; 11; 16 bad argument. */
DRVX_API int drvx_corr_interpolate(int n, const drvx_point *measured, const drvx_point *nominal, double fieldSize,
                                   corrTable65 *table);

#endif
