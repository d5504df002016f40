// The pincushion table: the mirror angles that reach a regular grid on a
// flat plane behind a two-mirror head, and the estimate of the two maximum
// angles from the lengths measured on an uncorrected field.
#include <cmath>
#include <initializer_list>

#include "corr_internal.h"

using namespace drvx_corr;

namespace {

constexpr double kDegToRad = 0.017453292519943295;

// Ratio of the two heights a field with these angles shows [Y index][X index],
// index i for 5 * i degrees; searched along a row.
const double pincushionRatioX[11][11] = {
    {1, 1.002283, 1.009278, 1.021144, 1.038343, 1.061505, 1.091547, 1.129769, 1.17801, 1.238995, 1.31686},
    {1, 1.002298, 1.009255, 1.021109, 1.038283, 1.061413, 1.091405, 1.129559, 1.177728, 1.238541, 1.315865},
    {1, 1.002532, 1.009209, 1.021016, 1.038107, 1.061125, 1.090977, 1.128957, 1.176894, 1.237404, 1.314358},
    {1, 1.002516, 1.0101550027487074, 1.020854, 1.037818, 1.060657, 1.090275, 1.127957, 1.175513, 1.235544, 1.311889},
    {1, 1.002492, 1.010054, 1.022975, 1.037413, 1.060004, 1.089306, 1.126577, 1.173612, 1.232992, 1.308507},
    {1, 1.002461, 1.009929, 1.022688, 1.04123, 1.059184, 1.088082, 1.124839, 1.17123, 1.229804, 1.304302},
    {1, 1.002423, 1.009781, 1.022346, 1.040607, 1.065305, 1.08662, 1.12277, 1.168407, 1.226031, 1.299353},
    {1, 1.00238, 1.009607, 1.021949, 1.039881, 1.064136, 1.095783, 1.120403, 1.165183, 1.221751, 1.293766},
    {1, 1.002331, 1.00941, 1.0215, 1.039063, 1.062822, 1.093824, 1.117768, 1.161612, 1.217038, 1.287653},
    {1, 1.002277, 1.009193, 1.021001, 1.038163, 1.06138, 1.091679, 1.130541, 1.157753, 1.211972, 1.281124},
    {1, 1.002218, 1.008954, 1.020462, 1.037187, 1.059821, 1.089374, 1.127297, 1.175695, 1.206636, 1.274298},
};

// Ratio of the two widths [Y index][X index]; searched down a column.
const double pincushionRatioY[11][11] = {
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {1.001142, 1.001266, 1.001258, 1.001242, 1.001222, 1.001194, 1.00116, 1.001118, 1.001067, 1.001007, 1.000939},
    {1.004593, 1.004589, 1.005043, 1.004984, 1.004899, 1.004783, 1.004644, 1.004473, 1.004269, 1.004032, 1.003754},
    {1.010385, 1.010356, 1.0102939617878584, 1.011262, 1.011059, 1.0108, 1.010476, 1.01008, 1.009614, 1.009069,
     1.008437},
    {1.018568, 1.018522, 1.0184, 1.018194, 1.019764, 1.019283, 1.018686, 1.017964, 1.017112, 1.016117, 1.01497},
    {1.029222, 1.029157, 1.028953, 1.028612, 1.028134, 1.030299, 1.029326, 1.028155, 1.026775, 1.025172, 1.02332},
    {1.042458, 1.042357, 1.04205, 1.041531, 1.040802, 1.039851, 1.042458, 1.040692, 1.038619, 1.036223, 1.033484},
    {1.058352, 1.058264, 1.057818, 1.057064, 1.056002, 1.054624, 1.052923, 1.055624, 1.052662, 1.049259, 1.045392},
    {1.077257, 1.077043, 1.076409, 1.075347, 1.073855, 1.071925, 1.069546, 1.073, 1.06892, 1.064256, 1.058998},
    {1.099185, 1.098897, 1.098019, 1.096558, 1.094506, 1.091864, 1.088621, 1.084773, 1.087402, 1.081185, 1.074231},
    {1.12445, 1.124052, 1.122866, 1.120892, 1.118125, 1.11457, 1.110232, 1.105112, 1.099214, 1.099996, 1.091001},
};

struct Point2 {
    double x, y;
};

// Where the ray of the mirror angles (radians) lands on a plane at distance
// d, taken to the same direction at the arc length of the deflection. With
// inSolver, a ray with no Y deflection takes its direction from tx.
Point2 pincushionPoint(double tx, double ty, double d, bool inSolver) {
    const double h = d * std::tan(ty);
    const double c = std::sqrt(d * d + h * h) * std::tan(tx);
    const double e = std::sqrt(c * c + h * h);
    const double rho = d * std::atan(e / d);
    const double phi = (inSolver && h == 0) ? tx : std::atan(c / h);
    double y = rho * std::cos(phi);
    if (h < 0) y = -y;
    double x = std::sqrt(rho * rho - y * y);
    if (c < 0) x = -x;
    return {x, y};
}

// Angle (degrees) of ratio q in a rising sequence of 11 entries, and its index.
double lookUp(double q, const double (&t)[11], int *index) {
    for (int k = 1; k <= 10; ++k)
        if (q <= t[k]) {
            *index = k;
            return 5.0 * (k - 1) + 5.0 * (q - t[k - 1]) / (t[k] - t[k - 1]);
        }
    *index = 10;  // beyond the last entry, or not a number
    return 50.0;
}

}  // namespace

int drvx_corr_set_base(corrTable65 *table, double xAngle, double yAngle, double zDistance) {
    if (!table) return RUVO_ERROR_INVALID_INPUT;
    if (!(xAngle > 0 && xAngle < 90) || !(yAngle > 0 && yAngle < 90) || !(zDistance > 0) || !std::isfinite(zDistance))
        return RUVO_ERROR_INVALID_INPUT;
    const double ax = xAngle * kDegToRad, ay = yAngle * kDegToRad, d = zDistance;
    auto p = [d](double tx, double ty) { return pincushionPoint(tx, ty, d, false); };

    // The usable field: the rectangle that every edge of the pincushion encloses.
    double xmin = -10000000, xmax = 10000000, ymin = -10000000, ymax = 10000000;
    for (double ty : {-ay, 0.0, ay}) {
        xmin = std::fmax(xmin, p(-ax, ty).x);
        xmax = std::fmin(xmax, p(ax, ty).x);
    }
    for (double tx : {-ax, 0.0, ax}) {
        ymin = std::fmax(ymin, p(tx, -ay).y);
        ymax = std::fmin(ymax, p(tx, ay).y);
    }
    double w = xmax - xmin, h = ymax - ymin;
    if (h > w) {
        h *= 0.95;
        ymin *= 0.95;
        ymax *= 0.95;
    } else {
        w *= 0.95;
        xmin *= 0.95;
        xmax *= 0.95;
    }

    // Targets grow by one step per row and column, as the table is swept.
    double ty = ymin;
    for (int r = 0; r < kDim; ++r, ty += h / 64) {
        double tx = xmin;
        for (int c = 0; c < kDim; ++c, tx += w / 64) {
            // Bisection on both angles at once.
            double thx = 0, thy = 0, sx = ax, sy = ay;
            for (long round = 0; round < 1000000; ++round) {
                const Point2 at = pincushionPoint(thx, thy, d, true);
                if (std::fabs(at.x - tx) < 0.0001 && std::fabs(at.y - ty) < 0.0001) break;
                sx /= 2;
                sy /= 2;
                thx += tx > at.x ? sx : -sx;
                thy += ty > at.y ? sy : -sy;
                if (std::fabs(sx) < 1e-10) sx = 0.0001;
                if (std::fabs(sy) < 1e-10) sy = 0.0001;
            }
            corrNode &n = table->node[r][c];
            n.x = (thx + ax) / (2 * ax) * kGalvoFull - kGalvoHalf;
            n.y = (thy + ay) / (2 * ay) * kGalvoFull - kGalvoHalf;
            n.z = 0;
        }
    }
    return RUVO_OK;
}

int drvx_corr_calc_base_angles(double m1, double m2, double m3, double m4, double *xAngle, double *yAngle) {
    if (!xAngle || !yAngle) return RUVO_ERROR_INVALID_INPUT;
    const double rx = std::fmax(m1, m2) / std::fmin(m1, m2);
    const double ry = std::fmax(m3, m4) / std::fmin(m3, m4);
    int iy = 2, ix = 0;
    for (int round = 0; round < 4; ++round) {
        *xAngle = lookUp(rx, pincushionRatioX[iy], &ix);
        double column[11];
        for (int k = 0; k < 11; ++k) column[k] = pincushionRatioY[k][ix];
        *yAngle = lookUp(ry, column, &iy);
    }
    return RUVO_OK;
}
