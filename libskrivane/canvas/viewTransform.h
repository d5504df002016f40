// The mapping between millimetres of the project and pixels of a 2-D view:
// one zoom (pixels per millimetre) and one pixel offset per axis. Rows are
// counted from the bottom edge in the vertical functions and flipped with
// the client height when a point is placed into the window.
#pragma once

#include <cmath>

#include "model/shellIds.h"

struct viewTransform {
    int viewType = VIEW_TOP;
    double zoom = 4.0;
    int offsetX = 250, offsetY = 0, offsetZ = 250;
    int clientHeight = 0;

    // Single precision, truncated toward zero: a project point lands on the
    // same pixel in every view and in every capture. Values beyond 2^30
    // pixels (deep zoom, far points) are held there: an int cannot take
    // them, and they lie far outside any window.
    int worldToScreenX(double x) const { return toPixel(static_cast<float>(x * zoom) + offsetX); }
    int worldToScreenY(double y) const { return toPixel(static_cast<float>(y * zoom + offsetY)); }
    int worldToScreenZ(double z) const { return toPixel(static_cast<float>(z * zoom) + offsetZ); }
    static int toPixel(float v) {
        constexpr float kFar = 1073741824.0f;
        return static_cast<int>(v > -kFar ? (v < kFar ? v : kFar) : -kFar);
    }
    double screenToWorldX(int px) const { return (px - offsetX) / zoom; }
    double screenToWorldY(int px) const { return (px - offsetY) / zoom; }
    double screenToWorldZ(int px) const { return (px - offsetZ) / zoom; }

    // Column and row counted from the bottom of a world point in this view.
    int horizontal(double x, double y, double) const {
        return viewType == VIEW_RIGHT ? worldToScreenY(y) : worldToScreenX(x);
    }
    int vertical(double, double y, double z) const {
        return viewType == VIEW_TOP ? worldToScreenY(y) : worldToScreenZ(z);
    }
    // Window column and row (from the top) of a world point.
    int column(double x, double y, double z) const { return horizontal(x, y, z); }
    int row(double x, double y, double z) const { return clientHeight - vertical(x, y, z); }
    // The same place as column() and row() while the point lies within
    // reach of the window, and in full precision beyond, where those are
    // held: a line to a point far outside keeps its direction.
    void place(double x, double y, double z, double *col, double *rowFromTop) const {
        constexpr double kNear = 16777216.0;  // single precision still counts whole pixels
        const double h = viewType == VIEW_RIGHT ? y * zoom + offsetY : x * zoom + offsetX;
        const double up = viewType == VIEW_TOP ? y * zoom + offsetY : z * zoom + offsetZ;
        *col = std::fabs(h) < kNear ? column(x, y, z) : h;
        *rowFromTop = std::fabs(up) < kNear ? row(x, y, z) : clientHeight - up;
    }

    // World point under a window pixel; the depth coordinate is 0.
    void toWorld(int col, int rowFromTop, double *x, double *y, double *z) const {
        const int up = clientHeight - rowFromTop;
        *x = *y = *z = 0.0;
        switch (viewType) {
            case VIEW_RIGHT:
                *y = screenToWorldY(col);
                *z = screenToWorldZ(up);
                break;
            case VIEW_FRONT:
                *x = screenToWorldX(col);
                *z = screenToWorldZ(up);
                break;
            default:
                *x = screenToWorldX(col);
                *y = screenToWorldY(up);
                break;
        }
    }

    int &horizontalOffset() { return viewType == VIEW_RIGHT ? offsetY : offsetX; }
    int &verticalOffset() { return viewType == VIEW_TOP ? offsetY : offsetZ; }

    // Zoom about the window centre (w x h): factors that land between 0.9
    // and 1.1 snap to exactly 1.0 so that repeated in/out steps return home.
    void zoomBy(double factor, int w, int h) {
        const double old = zoom;
        double z = old * factor;
        if (z > 0.9 && z < 1.1) z = 1.0;
        zoom = z;
        int &ho = horizontalOffset();
        ho = static_cast<int>((ho - w / 2.0) / old * z + w / 2.0);
        int &vo = verticalOffset();
        vo = static_cast<int>((vo - h / 2.0) / old * z + h / 2.0);
    }
};
