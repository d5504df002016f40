/* Point arrays: allocation, growth and appending. Every array handed out by
 * libdrvx is released with drvx_geom_release. "Freed on failure": the
 * function releases the array it was given when it cannot grow it and
 * returns NULL, so the caller must not release it again. */
#ifndef DRVX_GEOM_ARRAY_H
#define DRVX_GEOM_ARRAY_H

#include <stddef.h>

#include "drvx_types.h"

/* Capacity the growth rule gives for n needed points: n + max(100, n / 2),
 * at most UINT32_MAX. Capacities live only in memory, never in files. */
DRVX_API uint32_t drvx_geom_grow_capacity(uint32_t needed);

/* Resizes mem to exactly count points; count 0 returns NULL and leaves mem
 * allocated. Freed on failure. Caller frees with drvx_geom_release. */
DRVX_API drvx_point *drvx_geom_realloc(drvx_point *mem, uint32_t count);

/* Returns mem unchanged when it is not NULL and *capacity >= needed, else
 * grows it by the growth rule and updates *capacity. Freed on failure. */
DRVX_API drvx_point *drvx_geom_realloc_fast(drvx_point *mem, uint32_t needed, uint32_t *capacity);

/* Asks the kernel to back a block of bytes (4 MiB or more; smaller ones are
 * left alone) with huge pages, before it is first written: a fresh 4 KiB page
 * costs a page fault on first touch, which in a large import costs more
 * than reading the file. Every array these functions grow or resize gets
 * it; callers use it for other large buffers (whole files read). Nothing
 * changes where the system has no huge pages. */
DRVX_API void drvx_mem_advise_large(void *mem, size_t bytes);

/* Frees any array or block handed out by libdrvx; NULL is ignored. */
DRVX_API void drvx_geom_release(void *mem);

/* Resizes a pair array to exactly count pairs; count 0 returns NULL. On
 * failure returns NULL and mem stays allocated (the caller still owns it). */
DRVX_API drvx_point_pair *drvx_geom_pair_realloc(drvx_point_pair *mem, uint32_t count);

/* Frees a pair array; NULL is ignored. */
DRVX_API void drvx_geom_pair_release(drvx_point_pair *mem);

/* dst resized to dstCount + srcCount, src copied behind with the offsets
 * added (flags kept). A total of 0 returns NULL with dst untouched. Freed on
 * failure. */
DRVX_API drvx_point *drvx_geom_append(drvx_point *dst, uint32_t dstCount, const drvx_point *src, uint32_t srcCount,
                                      double dx, double dy, double dz);

/* src copied unchanged to dst[index..], dst grown by the growth rule when
 * *capacity is short or dst is NULL. Freed on failure. */
DRVX_API drvx_point *drvx_geom_append_fast(drvx_point *dst, uint32_t index, const drvx_point *src, uint32_t count,
                                           uint32_t *capacity);

#endif
