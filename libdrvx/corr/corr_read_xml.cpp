// Reader of XML correction files: three comma-separated lists of i16 values
// "<x-axis>", "<y-axis>" and an optional "<z-axis>" after "<Data", row by row
// on a grid of 1024 units.
#include <cctype>
#include <memory>
#include <new>

#include "corr_internal.h"

namespace drvx_corr {

namespace {

// Larger files are not correction tables; reading them whole would only
// cost memory.
constexpr long long kMaxXmlBytes = 32ll << 20;

// One list from just behind its opening tag up to its closing tag (or the
// end of the text when that is missing). Numbers past its end read as 0.
class XmlList {
  public:
    XmlList(const char *begin, const char *textEnd, const char *closeTag) : pos_(begin), end_(textEnd) {
        if (const char *close = std::strstr(begin, closeTag)) end_ = close;
    }

    // Next value; false when it lies beyond the i16 range.
    bool next(int *value) {
        *value = 0;
        if (pos_ >= end_) return true;
        const char *p = pos_;
        while (p < end_ && std::isspace((unsigned char)*p)) ++p;
        bool negative = false;
        if (p < end_ && (*p == '-' || *p == '+')) negative = *p++ == '-';
        long long v = 0;
        for (; p < end_ && *p >= '0' && *p <= '9'; ++p) {
            v = v * 10 + (*p - '0');
            if (v > 32768) return false;
        }
        if (negative) v = -v;
        if (v < -32768 || v > 32767) return false;
        *value = int(v);
        while (p < end_ && *p != ',') ++p;
        pos_ = p < end_ ? p + 1 : end_;
        return true;
    }

  private:
    const char *pos_;
    const char *end_;
};

}  // namespace

int readXml(corrTable65 *table, const char *path) {
    CorrFile f;
    if (!f.open(path)) return RUVO_ERROR_OPEN_FILE;
    long long size = f.size();
    if (size < 0) return RUVO_ERROR_READ_FILE;
    if (size > kMaxXmlBytes) return RUVO_ERROR_UNKNOWN_FORMAT;
    std::unique_ptr<char[]> text(new (std::nothrow) char[size_t(size) + 1]);
    if (!text) return RUVO_ERROR_NO_MEMORY;
    if (f.read(text.get(), size_t(size)) != size_t(size)) return RUVO_ERROR_READ_FILE;
    f.close();
    text[size_t(size)] = '\0';
    // The text ends at its first zero byte, as for any C text.
    const char *end = text.get() + std::strlen(text.get());

    const char *data = std::strstr(text.get(), "<Data");
    if (!data) return RUVO_ERROR_NO_RESOURCES;
    const char *from = end - data > 6 ? data + 6 : end;

    struct Axis {
        const char *open, *close;
    };
    static const Axis axes[3] = {{"<x-axis>", "</x-axis>"}, {"<y-axis>", "</y-axis>"}, {"<z-axis>", "</z-axis>"}};
    for (int a = 0; a < 3; ++a) {
        const char *at = std::strstr(from, axes[a].open);
        if (!at) return a < 2 ? RUVO_ERROR_NO_RESOURCES : RUVO_OK;
        XmlList list(at + std::strlen(axes[a].open), end, axes[a].close);
        for (int r = 0; r < kDim; ++r)
            for (int c = 0; c < kDim; ++c) {
                int v;
                if (!list.next(&v)) return RUVO_ERROR_OUT_OF_RANGE;
                corrNode &n = table->node[r][c];
                if (a == 0)
                    n.x = v + c * 1024.0 - kGalvoHalf;
                else if (a == 1)
                    n.y = v + r * 1024.0 - kGalvoHalf;
                else
                    n.z = v;
            }
    }
    return RUVO_OK;
}

}  // namespace drvx_corr
