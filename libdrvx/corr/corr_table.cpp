// The neutral grid, the header and warnings of the last load, and the rule by
// which every reader opens its file.
#include <sys/stat.h>

#include "corr_internal.h"
#include "ruvo_util.h"

namespace drvx_corr {

namespace {

corrHead lastCorrHead = {};
unsigned lastLoadWarnings = 0;

}  // namespace

void resetLastHead() { lastCorrHead = corrHead{}; }
void setLastHead(const corrHead &head) { lastCorrHead = head; }
void addLoadWarning(unsigned warning) { lastLoadWarnings |= warning; }
void resetLoadWarnings() { lastLoadWarnings = 0; }

// Paths are byte strings here, so the one open takes ASCII and UTF-8 alike.
// Only regular files are accepted: a FIFO or a device would block the open or
// never end a read.
bool CorrFile::open(const char *path) {
    close();
    f_ = ruvo_util_open_regular_file(path);
    return f_ != nullptr;
}

void CorrFile::close() {
    if (f_) std::fclose(f_);
    f_ = nullptr;
}

long long CorrFile::size() {
    if (!f_) return -1;
    struct stat st;
    if (fstat(fileno(f_), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return (long long)st.st_size;
}

bool CorrFile::readAt(long long offset, void *buf, size_t n) {
    if (!f_ || offset < 0 || fseeko(f_, off_t(offset), SEEK_SET) != 0) return false;
    return std::fread(buf, 1, n, f_) == n;
}

}  // namespace drvx_corr

using namespace drvx_corr;

int drvx_corr_set_neutral(corrTable65 *table) {
    if (!table) return RUVO_ERROR_INVALID_INPUT;
    for (int r = 0; r < kDim; ++r)
        for (int c = 0; c < kDim; ++c) {
            corrNode &n = table->node[r][c];
            n.x = neutralAt(c);
            n.y = neutralAt(r);
            n.z = 0.0;
        }
    return RUVO_OK;
}

int drvx_corr_get_corr_head(corrHead *out) {
    if (!out) return RUVO_ERROR_INVALID_INPUT;
    *out = lastCorrHead;
    return RUVO_OK;
}

int drvx_corr_get_load_warnings(unsigned *warnings) {
    if (!warnings) return RUVO_ERROR_INVALID_INPUT;
    *warnings = lastLoadWarnings;
    return RUVO_OK;
}

const char *drvx_corr_load_warning_text(unsigned warning) {
    switch (warning) {
        case CORR_LOAD_WARN_Z_DROPPED:
            return "The correction file holds focus (Z) data that is not read for this format; Z stays 0.";
        default:
            return "";
    }
}
