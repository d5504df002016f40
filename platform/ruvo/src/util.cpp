/*
 * Allocates binary blocks, converts numbers to and from big-endian bytes, computes CRC-32C, parses
 * decimals and opens regular files. These parts are independent of each other; the only lasting
 * state is the checksum table and the "C" locale object, both made on first use and then reused.
 */
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "ruvo_util.h"

ruvoBinHead *ruvo_util_alloc_bin_data(uint8_t type, uint8_t subtype, uint8_t compression, int32_t dataSize) {
    if (dataSize < 0) return nullptr;
    // Header and data share one allocation, so a single free releases both. The sum is taken in
    // size_t, so a dataSize near the int32_t limit does not overflow an int.
    auto *head = static_cast<ruvoBinHead *>(std::calloc(1, size_t(RUVO_BIN_HEAD_SIZE) + size_t(dataSize)));
    if (!head) return nullptr;
    head->type = type;
    head->subtype = subtype;
    head->compression = compression;
    head->dataSize = dataSize;
    return head;
}

void ruvo_util_release_bin_data(ruvoBinHead *block) { std::free(block); }

uint16_t ruvo_util_get_be16(const void *at) {
    const uint8_t *b = static_cast<const uint8_t *>(at);
    // Going byte by byte needs no alignment and ignores the host order: 0x12, 0x34 gives 0x1234.
    return uint16_t((b[0] << 8) | b[1]);
}

uint32_t ruvo_util_get_be32(const void *at) {
    const uint8_t *b = static_cast<const uint8_t *>(at);
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
}

void ruvo_util_put_be16(void *at, uint16_t v) {
    uint8_t *b = static_cast<uint8_t *>(at);
    b[0] = uint8_t(v >> 8);
    b[1] = uint8_t(v);
}

void ruvo_util_put_be32(void *at, uint32_t v) {
    uint8_t *b = static_cast<uint8_t *>(at);
    b[0] = uint8_t(v >> 24);
    b[1] = uint8_t(v >> 16);
    b[2] = uint8_t(v >> 8);
    b[3] = uint8_t(v);
}

namespace {

struct Crc32cTable {
    uint32_t t[256];
    Crc32cTable() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            // Works from the low bit up: an odd value is shifted and XORed with the polynomial, an
            // even one only shifted, eight times for the eight bits of the index.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0x82F63B78u : c >> 1;
            t[i] = c;
        }
    }
};

locale_t cLocale() {
    static locale_t loc = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    return loc;
}

}  // namespace

uint32_t ruvo_util_crc32b(const void *data, size_t len) {
    static const Crc32cTable table;
    const uint8_t *p = static_cast<const uint8_t *>(data);
    uint32_t crc = 0xFFFFFFFFu;
    if (p)
        for (size_t i = 0; i < len; ++i) crc = table.t[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    // Empty or NULL data gives 0, as the start value and this final XOR cancel out.
    return crc ^ 0xFFFFFFFFu;
}

double ruvo_util_atof_dot(const char *text) {
    if (!text) return 0.0;
    return strtod_l(text, nullptr, cLocale());
}

double ruvo_util_strtod_dot(const char *text, const char **end) {
    if (!text) {
        if (end) *end = text;
        return 0.0;
    }
    char *stop = nullptr;
    const double v = strtod_l(text, &stop, cLocale());
    if (end) *end = stop;
    return v;
}

void ruvo_util_dbl_to_block(double value, void *block) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    uint8_t *b = static_cast<uint8_t *>(block);
    // Fills from the last byte back, so the lowest bits land in b[7]; 1.0 becomes 3F F0 followed
    // by six zero bytes.
    for (int i = 7; i >= 0; --i, bits >>= 8) b[i] = uint8_t(bits);
}

double ruvo_util_block_to_dbl(const void *block) {
    const uint8_t *b = static_cast<const uint8_t *>(block);
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = (bits << 8) | b[i];
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

// The open itself must not wait: a FIFO blocks it until a writer comes, so
// the file is opened without blocking, checked, and then made blocking again
// for the reads.
FILE *ruvo_util_open_regular_file(const char *path) {
    if (!path || !*path) return nullptr;
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    // Checks the open descriptor, not the path, so the file tested is the very one that is read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    FILE *file = fdopen(fd, "rb");
    // On success the FILE owns the descriptor and fclose closes it; on failure it must be closed
    // here.
    if (!file) ::close(fd);
    return file;
}
