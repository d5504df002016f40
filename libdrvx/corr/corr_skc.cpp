// The system's own ".skc" correction file: writer and reader. All numbers are
// big-endian; each of the X, Y and Z tables holds 4225 i32 column by column,
// coding a value v as round((v + 32767.5) * 30000).
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "corr_internal.h"
#include "ruvo_util.h"

namespace drvx_corr {

namespace {

constexpr size_t kSkcHeader = 12;
constexpr size_t kSkcTable = CORR_TABLE_NODES * 4;
constexpr size_t kSkcTables = 3 * kSkcTable;
constexpr double kSkcScale = 30000.0;

static_assert(kSkcHeader + kSkcTables == CORR_SKC_FILE_SIZE, "skc file size");

// False for NaN, which has no stored form.
bool encodeValue(double v, uint8_t *at) {
    if (std::isnan(v)) return false;
    double a = (v + kGalvoHalf) * kSkcScale;
    if (a < -2147483648.0) a = -2147483648.0;
    if (a > 2147483647.0) a = 2147483647.0;
    double s = a >= 0 ? std::trunc(a + 0.5) : std::trunc(a - 0.5);
    ruvo_util_put_be32(at, uint32_t(int32_t(s)));
    return true;
}

double decodeValue(const uint8_t *at) { return int32_t(ruvo_util_get_be32(at)) / kSkcScale - kGalvoHalf; }

bool writeAll(int fd, const uint8_t *data, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t w = ::write(fd, data + done, size - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        done += size_t(w);
    }
    return true;
}

// Writes data to a fresh file beside the target and renames it over the
// target, so that a failed write never leaves a half-written table behind.
// A symbolic link is followed, so the file it names gets the new table.
int writeReplacing(const char *path, const uint8_t *data, size_t size) {
    std::string target = path;
    struct stat lst;
    if (lstat(path, &lst) == 0 && S_ISLNK(lst.st_mode)) {
        if (char *real = realpath(path, nullptr)) {
            target = real;
            std::free(real);
        }
    }
    struct stat st;
    bool exists = stat(target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) return RUVO_ERROR_OPEN_FILE;

    static std::atomic<unsigned> counter{0};
    std::string tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 50 && fd < 0; ++attempt) {
        tmp = target + ".~" + std::to_string(getpid()) + "-" + std::to_string(counter++);
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return RUVO_ERROR_OPEN_FILE;
    if (exists) fchmod(fd, st.st_mode & 07777);

    bool ok = writeAll(fd, data, size);
    if (ok && fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (!ok) {
        unlink(tmp.c_str());
        return RUVO_ERROR_WRITE_FILE;
    }
    if (rename(tmp.c_str(), target.c_str()) != 0) {
        unlink(tmp.c_str());
        return RUVO_ERROR_OPEN_FILE;
    }
    return RUVO_OK;
}

}  // namespace

int readSkc(corrTable65 *table, const char *path) {
    std::unique_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[kSkcTables]);
    if (!buf) return RUVO_ERROR_NO_MEMORY;
    CorrFile f;
    if (!f.open(path)) return RUVO_ERROR_OPEN_FILE;

    // Any version and header length are taken: the tables always start at 12.
    uint8_t hb[kSkcHeader] = {};
    size_t got = f.read(hb, kSkcHeader);
    corrHead head;
    head.version = ruvo_util_get_be16(hb);
    head.headerLength = ruvo_util_get_be16(hb + 2);
    head.flags = hb[4];
    std::memcpy(head.reserved, hb + 5, 3);
    head.fieldSize = int32_t(ruvo_util_get_be32(hb + 8));
    setLastHead(head);
    if (got != kSkcHeader || f.read(buf.get(), kSkcTables) != kSkcTables) return RUVO_ERROR_READ_FILE;
    f.close();

    const uint8_t *tx = buf.get(), *ty = tx + kSkcTable, *tz = ty + kSkcTable;
    for (int c = 0; c < kDim; ++c)
        for (int r = 0; r < kDim; ++r) {
            size_t k = size_t(c * kDim + r) * 4;
            corrNode &n = table->node[r][c];
            n.x = decodeValue(tx + k);
            n.y = decodeValue(ty + k);
            n.z = decodeValue(tz + k);
        }
    return RUVO_OK;
}

}  // namespace drvx_corr

using namespace drvx_corr;

int drvx_corr_save_skc(const corrTable65 *table, const char *path, const corrHead *head) {
    if (!table || !path || !*path || !head) return RUVO_ERROR_INVALID_INPUT;
    std::unique_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[CORR_SKC_FILE_SIZE]);
    if (!buf) return RUVO_ERROR_NO_MEMORY;
    uint8_t *b = buf.get();
    ruvo_util_put_be16(b, 1);
    ruvo_util_put_be16(b + 2, uint16_t(kSkcHeader));
    b[4] = head->flags;
    b[5] = b[6] = b[7] = 0;
    ruvo_util_put_be32(b + 8, uint32_t(head->fieldSize));

    uint8_t *tx = b + kSkcHeader, *ty = tx + kSkcTable, *tz = ty + kSkcTable;
    for (int c = 0; c < kDim; ++c)
        for (int r = 0; r < kDim; ++r) {
            size_t k = size_t(c * kDim + r) * 4;
            const corrNode &n = table->node[r][c];
            if (!encodeValue(n.x, tx + k) || !encodeValue(n.y, ty + k) || !encodeValue(n.z, tz + k))
                return RUVO_ERROR_INVALID_INPUT;
        }
    return writeReplacing(path, b, CORR_SKC_FILE_SIZE);
}
