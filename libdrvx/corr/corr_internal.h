// Helpers shared by the correction-table sources; not exported.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "drvx/drvx_corr.h"

namespace drvx_corr {

constexpr int kDim = CORR_TABLE_DIM;
constexpr double kGalvoHalf = 32767.5;
constexpr double kGalvoFull = 65535.0;

// Neutral value of grid index i (0..64) along one axis.
inline double neutralAt(int i) { return (i - 32) / 64.0 * kGalvoFull; }

// Little-endian fields of the foreign binary formats.
inline uint16_t getLe16(const uint8_t *b) { return uint16_t(b[0] | (b[1] << 8)); }
inline int16_t getLe16s(const uint8_t *b) { return int16_t(getLe16(b)); }
inline uint32_t getLe32(const uint8_t *b) {
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}
inline float getLeF32(const uint8_t *b) {
    uint32_t bits = getLe32(b);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
inline double getLeF64(const uint8_t *b) {
    uint64_t bits = uint64_t(getLe32(b)) | (uint64_t(getLe32(b + 4)) << 32);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

// An open correction file, closed when it goes out of scope.
class CorrFile {
  public:
    CorrFile() = default;
    ~CorrFile() { close(); }
    CorrFile(const CorrFile &) = delete;
    CorrFile &operator=(const CorrFile &) = delete;

    // Opens a regular file for reading; false when it cannot be opened.
    bool open(const char *path);
    void close();
    FILE *get() const { return f_; }
    // Size of a regular file, -1 when it cannot be told.
    long long size();
    // Reads exactly n bytes at offset; false on a short read.
    bool readAt(long long offset, void *buf, size_t n);
    // Reads at most n bytes from the current position; returns the count.
    size_t read(void *buf, size_t n) { return f_ ? std::fread(buf, 1, n, f_) : 0; }

  private:
    FILE *f_ = nullptr;
};

// Process-wide results of the last load.
void resetLastHead();
void setLastHead(const corrHead &head);
void addLoadWarning(unsigned warning);
void resetLoadWarnings();

// Readers: each starts from the neutral table the loader made and returns a
// result code. On failure the loader makes the table neutral again.
int readSkc(corrTable65 *table, const char *path);
int readUcf(corrTable65 *table, const char *path);
int readCtb(corrTable65 *table, const char *path);
int readCt5(corrTable65 *table, const char *path);
int readGcd(corrTable65 *table, const char *path);
int readCrt(corrTable65 *table, const char *path);
int readCor(corrTable65 *table, const char *path);
int readFcr(corrTable65 *table, const char *path);
int readXml(corrTable65 *table, const char *path);
int readTxt(corrTable65 *table, const char *path);
int readScor(corrTable65 *table, const char *path);

}  // namespace drvx_corr
