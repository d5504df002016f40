/* Element-type tests, runtime-data files and the processor count. A
 * runtime-data file lives in the folder ".drvx_rtdata" of the user's data
 * folder ($XDG_DATA_HOME, else ~/.local/share) and is named by the caller's
 * name, a full stop and the MD5 digest of the caller's key in 32 upper-case
 * hexadecimal digits. */
#ifndef DRVX_UTIL_H
#define DRVX_UTIL_H

#include <stddef.h>

#include "drvx_types.h"

/* True for the element types that hold children (4, 8, 9, 10, 11, 16, 17). */
DRVX_API bool drvx_util_entity_is_group_type(int type);

/* True for the image element types (6, 7, 12, 13). */
DRVX_API bool drvx_util_entity_is_image_type(int type);

/* Writes len bytes of data as the file of (name, key), creating the folder;
 * the old file stays as it was when writing fails. Returns RUVO_OK,
 * RUVO_ERROR_INVALID_INPUT (bad arguments, a name with '/'),
 * RUVO_ERROR_CREATE_FILE (cannot open) or RUVO_ERROR_WRITE_FILE. */
DRVX_API int drvx_util_save_runtime_data(const char *name, const void *key, int keyLen, const void *data, uint32_t len);

/* Reads len bytes of the file of (name, key) into data. Returns RUVO_OK,
 * RUVO_ERROR_INVALID_INPUT, RUVO_ERROR_CREATE_FILE (cannot open, as for
 * saving) or RUVO_ERROR_READ_FILE (fewer than len bytes). */
DRVX_API int drvx_util_load_runtime_data(const char *name, const void *key, int keyLen, void *data, uint32_t len);

/* The processors this process may run on (its affinity mask), at least 1:
 * the most threads worth starting. */
DRVX_API unsigned drvx_util_usable_processors(void);

/* The processor's wide lanes, asked once: DRVX_LANES_AVX (256-bit lanes of
 * doubles) and DRVX_LANES_AVX2 (256-bit integer lanes, with the population
 * count), or 0. Passes that take several points a step choose by it. */
#define DRVX_LANES_AVX 1u
#define DRVX_LANES_AVX2 2u
DRVX_API unsigned drvx_util_processor_lanes(void);

/* RFC 1321 MD5 digest of len bytes at data into digest. */
DRVX_API void drvx_util_md5(const void *data, size_t len, uint8_t digest[16]);

#endif
