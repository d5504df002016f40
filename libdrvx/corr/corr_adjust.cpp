// Adjustments of an existing table: the local correction around one measured
// point, the focus correction of a flat field, the rising scale and the
// trapezoid stretch.
#include <cmath>

#include "corr_internal.h"

using namespace drvx_corr;

// Pulls the nodes near one measured point back against its error. The reach is the error length
// times influence, so error (30, 40) with influence 10 acts within 500 units of the measured
// position, not the nominal one. Only the low two bits of mode count, and 0 leaves the table as it
// is.
int drvx_corr_adjust_single(corrTable65 *table, const double nominal[2], const double measured[2], double influence,
                            unsigned mode) {
    if (!table || !nominal || !measured) return RUVO_ERROR_INVALID_INPUT;
    const double ex = measured[0] - nominal[0], ey = measured[1] - nominal[1];
    const double radius = std::sqrt(ex * ex + ey * ey) * influence;
    mode &= 3u;
    if (mode == 0) return RUVO_OK;
    // Column by column: in the row and column modes a shift made for one node
    // moves the nodes visited after it, so the order is part of the result.
    for (int c = 0; c < kDim; ++c)
        for (int r = 0; r < kDim; ++r) {
            corrNode &n = table->node[r][c];
            const double d = std::hypot(n.x - measured[0], n.y - measured[1]);
            // Written negated so that a NaN distance or radius also skips the node. A zero error
            // gives radius 0 and ends here too, which keeps the division below from dividing by
            // zero.
            if (!(d < radius)) continue;
            // Falls linearly from 0.95 at the measured point to 0 at the radius; halfway out it is
            // 0.475.
            const double w = 0.95 * (radius - d) / radius;
            if (mode == 3) {
                n.x -= ex * w;
                n.y -= ey * w;
            } else if (mode == 1) {
                // Shifts the whole row, once for each of its nodes found in reach, so the shifts
                // add up.
                for (int k = 0; k < kDim; ++k) table->node[r][k].y -= ey * w;
            } else {
                for (int k = 0; k < kDim; ++k) table->node[k][c].x -= ex * w;
            }
        }
    return RUVO_OK;
}

// Overwrites z from the current x and y, so changes to those must come first; repeating the call
// gives the same z.
int drvx_corr_set_focal(corrTable65 *table, double focalDistance, double fieldSize, double maxZRange) {
    if (!table || !(fieldSize > 0) || !std::isfinite(fieldSize)) return RUVO_ERROR_INVALID_INPUT;
    const double zScale = maxZRange != fieldSize ? maxZRange / fieldSize : 1.0;
    for (int r = 0; r < kDim; ++r)
        for (int c = 0; c < kDim; ++c) {
            corrNode &n = table->node[r][c];
            const double px = n.x / kGalvoFull * fieldSize, py = n.y / kGalvoFull * fieldSize;
            const double radius = std::sqrt(px * px + py * py);
            // Extra beam length compared with the centre: radius 50 at focal distance 120 gives
            // 130 - 120 = 10, which in a field of 100 becomes z = -6553.5.
            const double path = std::sqrt(radius * radius + focalDistance * focalDistance) - focalDistance;
            n.z = -path / fieldSize * kGalvoFull;
            if (maxZRange != fieldSize) n.z *= zScale;
        }
    return RUVO_OK;
}

// Divides by factor, then gives back part of it in proportion to the distance from the centre, so
// repeated calls compound.
int drvx_corr_set_scale(corrTable65 *table, double factor) {
    if (!table || factor == 0 || !std::isfinite(factor)) return RUVO_ERROR_INVALID_INPUT;
    for (int r = 0; r < kDim; ++r)
        for (int c = 0; c < kDim; ++c) {
            corrNode &n = table->node[r][c];
            const double x = n.x / factor, y = n.y / factor;
            const double q = std::sqrt(x * x + y * y) / kGalvoHalf;
            // With factor 2, x = 32767.5 and y = 0, the halved x gives q = 0.5 and g = 1.5, so x
            // ends at 24575.625; near the centre g stays close to 1.
            const double g = 1 - q + q * factor;
            n.x = x * g;
            n.y = y * g;
        }
    return RUVO_OK;
}

// Scales one axis by a weight running linearly across the other index, from 1 at one edge to ratio
// at the opposite one. Only the low byte of position is looked at.
int drvx_corr_set_spatial(corrTable65 *table, unsigned position, double ratio) {
    if (!table) return RUVO_ERROR_INVALID_INPUT;
    position &= 0xFFu;
    if (position > 3) return RUVO_ERROR_INVALID_INPUT;
    for (int r = 0; r < kDim; ++r)
        for (int c = 0; c < kDim; ++c) {
            corrNode &n = table->node[r][c];
            switch (position) {
                case 0:
                    // Row 0 keeps its x and row 64 gets the full ratio; with ratio 0.9, row 32 is
                    // scaled by 0.95.
                    n.x *= (64 - r + r * ratio) / 64;
                    break;
                case 1:
                    n.y *= ((64 - c) * ratio + c) / 64;
                    break;
                case 2:
                    n.y *= (64 - c + c * ratio) / 64;
                    break;
                default:
                    // Position 3 mirrors position 0: the full ratio applies at row 0 and fades to
                    // 1 at row 64.
                    n.x *= ((64 - r) * ratio + r) / 64;
                    break;
            }
        }
    return RUVO_OK;
}
