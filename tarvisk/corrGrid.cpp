/*
 * Turns the node table into polylines and back, dividing by 1,000 on the way out and multiplying
 * on the way in. Each node goes out twice, in its column's line and in its row's. Only the column
 * copy is read back, so a change made to a row copy alone is lost.
 */
#include "corrGrid.h"

#include <utility>

namespace tarvisk {

void tableToPoints(const corrTable65 &table, drvx_point *out) {
    const int n = CORR_TABLE_DIM;
    for (int line = 0; line < n; ++line) {
        for (int k = 0; k < n; ++k) {
            // node[2][3] lands at out[3 * 65 + 2] = out[197] and again at out[4225 + 2 * 65 + 3] =
            // out[4358].
            const corrNode &column = table.node[k][line];
            const corrNode &row = table.node[line][k];
            drvx_point &c = out[line * n + k];
            drvx_point &r = out[CORR_TABLE_NODES + line * n + k];
            c = {column.x / 1000.0, column.y / 1000.0, column.z / 1000.0, 0};
            r = {row.x / 1000.0, row.y / 1000.0, row.z / 1000.0, 0};
            if (k == n - 1) c.flags = r.flags = DRVX_POINT_LAST;
        }
    }
}

bool pointsToTable(const drvx_point *points, size_t count, corrTable65 &table) {
    if (!points || count < CORR_TABLE_NODES) return false;
    const int n = CORR_TABLE_DIM;
    for (int c = 0; c < n; ++c)
        for (int k = 0; k < n; ++k) {
            const drvx_point &p = points[c * n + k];
            corrNode &node = table.node[k][c];
            node.x = p.x * 1000.0;
            node.y = p.y * 1000.0;
            node.z = p.z * 1000.0;
        }
    return true;
}

void swapTableXY(corrTable65 &table) {
    for (auto &row : table.node)
        for (corrNode &node : row) std::swap(node.x, node.y);
}

}  // namespace tarvisk
