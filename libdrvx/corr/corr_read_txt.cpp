// Reader of 25-point text tables: "SIZE:" and the field size S on the first
// line, then up to 25 records of five lines (point number, Y position, X
// position, Y value, X value) in the unit of S relative to the field centre.
// Each record sets one node of a 5 x 5 grid; the rest is filled linearly.
#include <cmath>

#include "corr_internal.h"
#include "ruvo_util.h"

namespace drvx_corr {

namespace {

constexpr int kLine = 100;  // lines are read as at most 99 characters
constexpr int kStep = 16;   // grid step between the measured nodes

// Grid index of a position, or -1 when it lies off the table.
int indexOf(double position, double s) {
    double t = (position + s / 2) / s * 64;
    if (!std::isfinite(t) || t <= -1.0 || t >= 65.0) return -1;
    return int(std::trunc(t));
}

void lerp(corrNode &out, const corrNode &a, const corrNode &b, double f) {
    out.x = (1 - f) * a.x + f * b.x;
    out.y = (1 - f) * a.y + f * b.y;
}

}  // namespace

int readTxt(corrTable65 *table, const char *path) {
    CorrFile f;
    if (!f.open(path)) return RUVO_ERROR_OPEN_FILE;
    char line[kLine];
    if (!std::fgets(line, kLine, f.get()) || !std::strstr(line, "SIZE:")) return RUVO_ERROR_UNKNOWN_FORMAT;
    double s = ruvo_util_atof_dot(line + 5);
    if (!std::isfinite(s) || s <= 0) return RUVO_ERROR_UNKNOWN_FORMAT;

    for (int record = 0; record < 25; ++record) {
        double v[5];
        int got = 0;
        for (; got < 5 && std::fgets(line, kLine, f.get()); ++got) v[got] = ruvo_util_atof_dot(line);
        if (got < 5) break;  // the records end at the first line that cannot be read
        int row = indexOf(v[1], s), col = indexOf(v[2], s);
        if (row < 0 || col < 0) return RUVO_ERROR_OUT_OF_RANGE;
        corrNode &n = table->node[row][col];
        n.y = v[3] * kGalvoFull / s;
        n.x = v[4] * kGalvoFull / s;
    }
    f.close();

    for (int c = 0; c < kDim; c += kStep)
        for (int r0 = 0; r0 < 64; r0 += kStep)
            for (int k = 1; k < kStep; ++k)
                lerp(table->node[r0 + k][c], table->node[r0][c], table->node[r0 + kStep][c], double(k) / kStep);
    for (int r = 0; r < kDim; ++r)
        for (int c0 = 0; c0 < 64; c0 += kStep)
            for (int k = 1; k < kStep; ++k)
                lerp(table->node[r][c0 + k], table->node[r][c0], table->node[r][c0 + kStep], double(k) / kStep);
    return RUVO_OK;
}

}  // namespace drvx_corr
