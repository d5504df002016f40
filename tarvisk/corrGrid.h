// The correction table as the geometry of one element: 65 column polylines
// then 65 row polylines of 65 points, galvo units / 1,000, so the full field
// of +-32,767.5 units spans +-32.7675 engine millimetres. No windows here:
// the main window hands these arrays to the engine.
#pragma once

#include <cstddef>

#include "drvx/drvx_corr.h"

namespace tarvisk {

constexpr unsigned GRID_POINT_COUNT = 2 * CORR_TABLE_NODES;  // 8,450

// Fills out[0 .. 8449]; every 65th point ends its polyline.
void tableToPoints(const corrTable65 &table, drvx_point *out);

// Takes x, y and z of every node from the column polylines (the first 4,225
// points); the nodes' fourth values stay. false, and the table untouched,
// when fewer points are given.
bool pointsToTable(const drvx_point *points, size_t count, corrTable65 &table);

// Exchanges x and y of every node.
void swapTableXY(corrTable65 &table);

}  // namespace tarvisk
