/* Binary data blocks, CRC-32C, locale-free number parsing and the byte form
 * of a double. */
#ifndef RUVO_UTIL_H
#define RUVO_UTIL_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "ruvo_error.h"
#include "ruvo_export.h"

#define RUVO_BIN_HEAD_SIZE 32
#define RUVO_BIN_TYPE_IMAGE 2
#define RUVO_BIN_TYPE_STRUCT 7

/* The platform's binary block: a 32-byte header, data from byte 32. Type at
 * byte 8, subtype at 9, compression at 10, three parameter words at 16, 20
 * and 24, big-endian (for image blocks: width, height and bits per pixel),
 * the data size at 28 in host order. */
typedef struct ruvoBinHead {
    uint8_t reserved0[8];
    uint8_t type;
    uint8_t subtype;
    uint8_t compression;
    uint8_t reserved1[5];
    uint32_t param1;
    uint32_t param2;
    uint32_t param3;
    int32_t dataSize;
} ruvoBinHead;

#ifdef __cplusplus
static_assert(sizeof(ruvoBinHead) == RUVO_BIN_HEAD_SIZE, "bin head is 32 bytes");
static_assert(offsetof(ruvoBinHead, type) == 8 && offsetof(ruvoBinHead, subtype) == 9, "type offsets");
static_assert(offsetof(ruvoBinHead, param1) == 16 && offsetof(ruvoBinHead, param3) == 24, "param offsets");
static_assert(offsetof(ruvoBinHead, dataSize) == 28, "size offset");
#endif

/* Data part of a block (byte 32). */
#define RUVO_BIN_DATA(head) ((uint8_t *)(head) + RUVO_BIN_HEAD_SIZE)

/* A zero-filled block of dataSize data bytes with type, subtype, compression
 * and size set; NULL on failure or a negative size. Freed with
 * ruvo_util_release_bin_data. */
RUVO_API ruvoBinHead *ruvo_util_alloc_bin_data(uint8_t type, uint8_t subtype, uint8_t compression,
                                               int32_t dataSize);
/* Frees a block; NULL is ignored. */
RUVO_API void ruvo_util_release_bin_data(ruvoBinHead *block);

/* Reads and writes big-endian words (the one codec for file and block
 * fields). */
RUVO_API uint16_t ruvo_util_get_be16(const void *at);
RUVO_API uint32_t ruvo_util_get_be32(const void *at);
RUVO_API void ruvo_util_put_be16(void *at, uint16_t v);
RUVO_API void ruvo_util_put_be32(void *at, uint32_t v);

/* CRC-32C (polynomial 0x82F63B78) of len bytes; "123456789" gives 0xE3069283. */
RUVO_API uint32_t ruvo_util_crc32b(const void *data, size_t len);

/* Parses a decimal number with a dot as decimal separator whatever the
 * locale; leading blanks are skipped; 0 when no number starts the text. */
RUVO_API double ruvo_util_atof_dot(const char *text);
/* ruvo_util_atof_dot that also tells where the number ended: *end (when
 * end is not NULL) receives text itself when no number starts it. */
RUVO_API double ruvo_util_strtod_dot(const char *text, const char **end);

/* Writes value as IEEE-754 binary64, big-endian, into the 8 bytes at block. */
RUVO_API void ruvo_util_dbl_to_block(double value, void *block);
/* Reads the 8 bytes at block written by ruvo_util_dbl_to_block. */
RUVO_API double ruvo_util_block_to_dbl(const void *block);

/* Opens an existing regular file for binary reading; NULL for anything else
 * (a FIFO, a device or a folder is refused at once, never waited on) or when
 * it cannot be opened. The caller closes it with fclose. */
RUVO_API FILE *ruvo_util_open_regular_file(const char *path);

#endif
