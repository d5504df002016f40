#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "drvx/drvx_geom_array.h"

namespace {

// Point arrays of large drawings and meshes grow by realloc. A block the C
// library maps by itself grows by remapping its pages; one inside the heap
// is copied whole at every growth. But every mapped block is fresh memory,
// faulted in page by page and unmapped again when freed, while the heap
// hands freed blocks out again: a hatch or offset that allocates and frees
// blocks of a few MiB per pass ran seven times slower with every block from
// 4 MiB on mapped. The C library's own threshold moves up to 32 MiB as
// mapped blocks are freed (and the heap is trimmed above twice that);
// fixed there from the start, the heap serves the blocks that come and go,
// and the arrays of large imports still grow by remapping.
const int largeBlocksMapped = mallopt(M_MMAP_THRESHOLD, 32 << 20) + mallopt(M_TRIM_THRESHOLD, 64 << 20);

// realloc that frees the old block when it fails, so callers that lose the
// array on failure do not leak it. A large array is one a large drawing or
// mesh builds: it is backed by huge pages before its new part is touched.
void *reallocOrFree(void *mem, size_t bytes) {
    void *grown = std::realloc(mem, bytes);
    if (!grown) std::free(mem);
    else drvx_mem_advise_large(grown, bytes);
    return grown;
}

}  // namespace

void drvx_mem_advise_large(void *mem, size_t bytes) {
    // Below this a block costs few page faults anyway.
    constexpr size_t LARGE = size_t(4) << 20;
    if (!mem || bytes < LARGE) return;
    // Every page the block touches, not only its whole huge pages: a block
    // the C library mapped by itself is then advised as one mapping, and
    // realloc can remap it (an advice on part of a mapping splits it, and
    // a split mapping is copied instead). The kernel uses huge pages
    // wherever whole ones fit inside.
    static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = reinterpret_cast<uintptr_t>(mem) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(mem) + bytes + page - 1) & ~(page - 1);
    // A kernel without transparent huge pages refuses: the block then
    // simply stays on small pages.
    madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
}

// Half as much again as needed: an array built point by point is copied a
// logarithmic number of times, so building it stays linear in its points.
// A small step (such as a hundredth) copies it hundreds of times over.
uint32_t drvx_geom_grow_capacity(uint32_t needed) {
    uint64_t cap = uint64_t(needed) + std::max<uint64_t>(100, needed / 2);
    return cap > UINT32_MAX ? UINT32_MAX : uint32_t(cap);
}

drvx_point *drvx_geom_realloc(drvx_point *mem, uint32_t count) {
    if (count == 0) return nullptr;
    return static_cast<drvx_point *>(reallocOrFree(mem, size_t(count) * sizeof(drvx_point)));
}

drvx_point *drvx_geom_realloc_fast(drvx_point *mem, uint32_t needed, uint32_t *capacity) {
    if (!capacity) {
        std::free(mem);
        return nullptr;
    }
    if (mem && *capacity >= needed) return mem;
    uint32_t cap = drvx_geom_grow_capacity(needed);
    drvx_point *grown = static_cast<drvx_point *>(reallocOrFree(mem, size_t(cap) * sizeof(drvx_point)));
    if (grown) *capacity = cap;
    return grown;
}

void drvx_geom_release(void *mem) { std::free(mem); }

drvx_point_pair *drvx_geom_pair_realloc(drvx_point_pair *mem, uint32_t count) {
    if (count == 0) return nullptr;
    return static_cast<drvx_point_pair *>(std::realloc(mem, size_t(count) * sizeof(drvx_point_pair)));
}

void drvx_geom_pair_release(drvx_point_pair *mem) { std::free(mem); }

drvx_point *drvx_geom_append(drvx_point *dst, uint32_t dstCount, const drvx_point *src, uint32_t srcCount, double dx,
                             double dy, double dz) {
    uint64_t total = uint64_t(dstCount) + srcCount;
    if (total == 0) return nullptr;
    if (total > UINT32_MAX || (srcCount && !src)) {
        std::free(dst);
        return nullptr;
    }
    drvx_point *out = drvx_geom_realloc(dst, uint32_t(total));
    if (!out) return nullptr;
    if (dx == 0.0 && dy == 0.0 && dz == 0.0) {
        if (srcCount) std::memcpy(out + dstCount, src, size_t(srcCount) * sizeof(drvx_point));
    } else {
        for (uint32_t i = 0; i < srcCount; ++i) {
            drvx_point p = src[i];
            p.x += dx;
            p.y += dy;
            p.z += dz;
            out[dstCount + i] = p;
        }
    }
    return out;
}

drvx_point *drvx_geom_append_fast(drvx_point *dst, uint32_t index, const drvx_point *src, uint32_t count,
                                  uint32_t *capacity) {
    uint64_t needed = uint64_t(index) + count;
    if (needed > UINT32_MAX || (count && !src)) {
        std::free(dst);
        return nullptr;
    }
    dst = drvx_geom_realloc_fast(dst, uint32_t(needed), capacity);
    if (!dst) return nullptr;
    if (count) std::memcpy(dst + index, src, size_t(count) * sizeof(drvx_point));
    return dst;
}
