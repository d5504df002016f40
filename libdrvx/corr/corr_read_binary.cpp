// Readers of the foreign binary correction formats. Their numbers are
// little-endian; tables stored column by column hold node (r, c) at entry
// c * rows + r. Each reader reads what it needs in one block, so a short
// file changes nothing.
#include <cmath>
#include <memory>
#include <new>

#include "corr_internal.h"

namespace drvx_corr {

namespace {

constexpr size_t kNodes = CORR_TABLE_NODES;
constexpr size_t kTable16 = kNodes * 2;  // one 65 x 65 table of 16-bit values

// Reads n bytes at offset into a fresh heap block; the code tells why not.
std::unique_ptr<uint8_t[]> readBlock(CorrFile &f, long long offset, size_t n, int *code) {
    std::unique_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[n]);
    if (!buf) {
        *code = RUVO_ERROR_NO_MEMORY;
        return nullptr;
    }
    if (!f.readAt(offset, buf.get(), n)) {
        *code = RUVO_ERROR_READ_FILE;
        return nullptr;
    }
    *code = RUVO_OK;
    return buf;
}

// Column-by-column u16 tables: the first gives Y, the second X, a third Z.
void take16BitTables(corrTable65 *table, const uint8_t *b, bool withZ) {
    for (int c = 0; c < kDim; ++c)
        for (int r = 0; r < kDim; ++r) {
            size_t k = size_t(c * kDim + r) * 2;
            corrNode &n = table->node[r][c];
            n.y = getLe16(b + k) - kGalvoHalf;
            n.x = getLe16(b + kTable16 + k) - kGalvoHalf;
            if (withZ) n.z = getLe16(b + 2 * kTable16 + k) - kGalvoHalf;
        }
}

}  // namespace

// Exactly two tables make a 16,900-byte file; any other size has a 4-byte
// header and three tables.
int readUcf(corrTable65 *table, const char *path) {
    CorrFile f;
    if (!f.open(path)) return RUVO_ERROR_OPEN_FILE;
    long long size = f.size();
    bool twoTables = size == (long long)(2 * kTable16);
    int code;
    auto buf = twoTables ? readBlock(f, 0, 2 * kTable16, &code) : readBlock(f, 4, 3 * kTable16, &code);
    if (!buf) return code;
    take16BitTables(table, buf.get(), !twoTables);
    return RUVO_OK;
}

int readCtb(corrTable65 *table, const char *path) {
    CorrFile f;
    if (!f.open(path)) return RUVO_ERROR_OPEN_FILE;
    int code;
    auto buf = readBlock(f, 0, 2 * kTable16, &code);
    if (!buf) return code;
    take16BitTables(table, buf.get(), false);
    // A third table is the focus table, which this format's reader leaves out.
    if (f.size() >= (long long)(3 * kTable16)) addLoadWarning(CORR_LOAD_WARN_Z_DROPPED);
    return RUVO_OK;
}

// 257 x 257 u32 tables in 1/16 units behind a 64-byte header; every fourth
// sample in both directions falls on a node.
int readCt5(corrTable65 *table, const char *path) {
    constexpr int kDim5 = 257;
    constexpr size_t kTable32 = size_t(kDim5) * kDim5 * 4;
    constexpr long long kHeader = 64;
    CorrFile f;
    std::unique_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[2 * kTable32]);
    if (!buf) return RUVO_ERROR_NO_MEMORY;
    if (!f.open(path)) return RUVO_ERROR_OPEN_FILE;
    if (!f.readAt(kHeader, buf.get(), 2 * kTable32)) return RUVO_ERROR_READ_FILE;
    const uint8_t *ty = buf.get(), *tx = ty + kTable32;
    for (int r = 0; r < kDim; ++r)
        for (int c = 0; c < kDim; ++c) {
            size_t k = (size_t(4 * c) * kDim5 + size_t(4 * r)) * 4;
            corrNode &n = table->node[r][c];
            n.x = getLe32(tx + k) / 16.0 - kGalvoHalf;
            n.y = getLe32(ty + k) / 16.0 - kGalvoHalf;
        }
    if (f.size() >= kHeader + (long long)(3 * kTable32)) addLoadWarning(CORR_LOAD_WARN_Z_DROPPED);
    return RUVO_OK;
}

// Row by row, three i16 per node (z, dx, dy) on a grid of 1024 units.
int readGcd(corrTable65 *table, const char *path) {
    CorrFile f;
    if (!f.open(path)) return RUVO_ERROR_OPEN_FILE;
    int code;
    auto buf = readBlock(f, 0, kNodes * 6, &code);
    if (!buf) return code;
    const uint8_t *b = buf.get();
    for (int r = 0; r < kDim; ++r)
        for (int c = 0; c < kDim; ++c, b += 6) {
            corrNode &n = table->node[r][c];
            n.z = getLe16s(b);
            n.x = c * 1024.0 + getLe16s(b + 2) - kGalvoHalf;
            n.y = r * 1024.0 + getLe16s(b + 4) - kGalvoHalf;
        }
    return RUVO_OK;
}

// Behind 2048 bytes, row by row, four f32 per node: y and x in units of 500
// galvo units, then the focus value and one more that are not taken over.
int readCrt(corrTable65 *table, const char *path) {
    CorrFile f;
    if (!f.open(path)) return RUVO_ERROR_OPEN_FILE;
    int code;
    auto buf = readBlock(f, 2048, kNodes * 16, &code);
    if (!buf) return code;
    const uint8_t *b = buf.get();
    bool zDropped = false;
    for (int r = 0; r < kDim; ++r)
        for (int c = 0; c < kDim; ++c, b += 16) {
            corrNode &n = table->node[r][c];
            n.y = double(getLeF32(b)) * 500.0;
            n.x = double(getLeF32(b + 4)) * 500.0;
            if (getLeF32(b + 8) != 0.0f) zDropped = true;
        }
    if (zDropped) addLoadWarning(CORR_LOAD_WARN_Z_DROPPED);
    return RUVO_OK;
}

// Row by row, two f64 offsets per node subtracted from the neutral grid; a
// "JCZ_COR_3" file carries scale factors for them.
int readCor(corrTable65 *table, const char *path) {
    static const char kMagic[] = "JCZ_COR_3";
    CorrFile f;
    if (!f.open(path)) return RUVO_ERROR_OPEN_FILE;
    double fx = 1.0, fy = 1.0;
    long long dataAt = 519;
    uint8_t head[56];
    if (f.read(head, 9) == 9 && std::memcmp(head, kMagic, 9) == 0) {
        if (!f.readAt(0, head, sizeof head)) return RUVO_ERROR_READ_FILE;
        fx = getLeF64(head + 40);
        fy = getLeF64(head + 48);
        dataAt = 56;
    }
    int code;
    auto buf = readBlock(f, dataAt, kNodes * 16, &code);
    if (!buf) return code;
    const uint8_t *b = buf.get();
    for (int r = 0; r < kDim; ++r)
        for (int c = 0; c < kDim; ++c, b += 16) {
            corrNode &n = table->node[r][c];
            n.x = neutralAt(c) - getLeF64(b) * fx;
            n.y = neutralAt(r) - getLeF64(b + 8) * fy;
        }
    return RUVO_OK;
}

// The last 65,536 bytes hold 128 x 128 i16 X offsets, then as many Y
// offsets, row by row. Every second sample lands on a node; there is no
// sample for the centre line, which repeats line 31. The grid is shrunk to
// 95 % at the end.
int readFcr(corrTable65 *table, const char *path) {
    constexpr size_t kBlock = 65536;
    constexpr int kSrc = 128;
    std::unique_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[kBlock]);
    if (!buf) return RUVO_ERROR_NO_MEMORY;
    CorrFile f;
    if (!f.open(path)) return RUVO_ERROR_OPEN_FILE;
    long long size = f.size();
    if (size < (long long)kBlock || !f.readAt(size - (long long)kBlock, buf.get(), kBlock)) return RUVO_ERROR_READ_FILE;
    const uint8_t *bx = buf.get(), *by = bx + kBlock / 2;

    auto nodeOf = [](int s) { return s <= 31 ? s : s + 1; };
    auto put = [&](int tr, int tc, int sr, int sc) {
        size_t k = (size_t(2 * sr) * kSrc + size_t(2 * sc)) * 2;
        corrNode &n = table->node[tr][tc];
        n.x = neutralAt(tc) + getLe16s(bx + k);
        n.y = neutralAt(tr) + getLe16s(by + k);
    };
    for (int sr = 0; sr < 64; ++sr)
        for (int sc = 0; sc < 64; ++sc) {
            int tr = nodeOf(sr), tc = nodeOf(sc);
            put(tr, tc, sr, sc);
            if (sr == 31) put(32, tc, sr, sc);
            if (sc == 31) put(tr, 32, sr, sc);
            if (sr == 31 && sc == 31) put(32, 32, sr, sc);
        }
    for (int r = 0; r < kDim; ++r)
        for (int c = 0; c < kDim; ++c) {
            table->node[r][c].x *= 0.95;
            table->node[r][c].y *= 0.95;
        }
    return RUVO_OK;
}

}  // namespace drvx_corr
