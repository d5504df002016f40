// Reader of ".scor" text files: a "[LMCorrectData]" header with the ranges
// and the grid size, then lines "X-i-j=", "Y-i-j=" (nominal) and "MX-i-j=",
// "MY-i-j=" (measured) in millimetres. The table is interpolated from them.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <new>

#include "corr_internal.h"
#include "ruvo_util.h"

namespace drvx_corr {

namespace {

constexpr int kLine = 100;      // lines are read as at most 99 characters
constexpr int kFirstLine = 20;  // the first as at most 19
constexpr int kMaxGrid = 15;

bool startsWith(const char *s, const char *prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

// A decimal integer as "%d" reads it; false when no digit follows. Values
// beyond int are held at its limits.
bool parseInt(const char **s, int *out) {
    char *end;
    errno = 0;
    long v = std::strtol(*s, &end, 10);
    if (end == *s) return false;
    *out = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : int(v);
    *s = end;
    return true;
}

// A finite decimal number; false when none starts the text.
bool parseNumber(const char *s, float *out) {
    while (std::isspace((unsigned char)*s)) ++s;
    const char *p = s;
    if (*p == '+' || *p == '-') ++p;
    if (*p == '.') ++p;
    if (!std::isdigit((unsigned char)*p)) return false;
    *out = float(ruvo_util_atof_dot(s));
    return true;
}

// One data line "<prefix>i-j=value"; 1 read, 0 damaged, -1 index outside the grid.
int parseDataLine(const char *line, size_t prefixLen, int n, int *i, int *j, float *value) {
    const char *p = line + prefixLen;
    if (!parseInt(&p, i) || *p++ != '-' || !parseInt(&p, j) || *p++ != '=' || !parseNumber(p, value)) return 0;
    return (*i < 0 || *i >= n || *j < 0 || *j >= n) ? -1 : 1;
}

}  // namespace

int readScor(corrTable65 *table, const char *path) {
    CorrFile f;
    if (!f.open(path)) return RUVO_ERROR_OPEN_FILE;
    char line[kLine];
    if (!std::fgets(line, kFirstLine, f.get()) || !startsWith(line, "[LMCorrectData]")) return RUVO_ERROR_READ_FILE;

    float rangeX = 100, rangeY = 100;
    int xSize = 0, ySize = 0;
    while (rangeX == 0 || rangeY == 0 || xSize == 0 || ySize == 0) {
        if (!std::fgets(line, kLine, f.get())) return RUVO_ERROR_READ_FILE;  // header ends with the file
        const char *p;
        if (startsWith(line, "RangeX="))
            rangeX = float(ruvo_util_atof_dot(line + 7));
        else if (startsWith(line, "RangeY="))
            rangeY = float(ruvo_util_atof_dot(line + 7));
        else if (startsWith(line, "XSize=")) {
            p = line + 6;
            if (!parseInt(&p, &xSize)) xSize = 0;
        } else if (startsWith(line, "YSize=")) {
            p = line + 6;
            if (!parseInt(&p, &ySize)) ySize = 0;
        }
    }
    if (xSize > kMaxGrid || ySize > kMaxGrid || xSize != ySize || xSize < 2) return RUVO_ERROR_UNKNOWN_FORMAT;
    const int n = xSize;

    // Points that no line gives stay at 0.
    std::unique_ptr<drvx_point[]> nominal(new (std::nothrow) drvx_point[size_t(n * n)]());
    std::unique_ptr<drvx_point[]> measured(new (std::nothrow) drvx_point[size_t(n * n)]());
    if (!nominal || !measured) return RUVO_ERROR_NO_MEMORY;

    struct Kind {
        const char *prefix;
        drvx_point *points;
        bool isX;
    };
    const Kind kinds[4] = {{"MX-", measured.get(), true},
                           {"MY-", measured.get(), false},
                           {"X-", nominal.get(), true},
                           {"Y-", nominal.get(), false}};
    while (std::fgets(line, kLine, f.get())) {
        for (const Kind &k : kinds) {
            if (!startsWith(line, k.prefix)) continue;
            int i, j;
            float value;
            int got = parseDataLine(line, std::strlen(k.prefix), n, &i, &j, &value);
            if (got == 0) return RUVO_ERROR_UNKNOWN_FORMAT;
            if (got < 0) return RUVO_ERROR_OUT_OF_RANGE;
            drvx_point &pt = k.points[i * n + (n - 1 - j)];  // the file counts its second index backwards
            (k.isX ? pt.x : pt.y) = value;
            break;
        }
    }
    f.close();
    return drvx_corr_interpolate(n, measured.get(), nominal.get(), rangeX, table);
}

}  // namespace drvx_corr
