// Where the repetitions of a move group lie: one rectangle per step, only
// used for the steps between them.
#include <new>

#include "elements/entityMoveGroup.h"
#include "elements/entitySplitGroup.h"
#include "ruvo_error.h"

namespace {
// The box grows by this much on the two sides that run along the stepping direction. Top lies
// above bottom, so the margin is added to top and taken from bottom.
constexpr double SIDE_MARGIN = 100.0;
}  // namespace

// In radial mode the count comes from stepsRadial, and alongX then just picks the axis. A count of
// zero or less, or above MOVE_MAX_STEPS, adds nothing to parts and still returns RUVO_OK.
int entityMoveGroup::layoutMoveSteps(bool alongX, double distance) {
    const bool radial = (params.moveMode & 7) == SPLIT_MODE_RADIAL;
    const int32_t count = radial ? params.stepsRadial : alongX ? params.stepsX : params.stepsY;
    if (count <= 0 || count > MOVE_MAX_STEPS) return RUVO_OK;
    const drvx_rect &box = contentBox;
    try {
        parts.reserve(static_cast<size_t>(count));
        if (alongX) {
            const bool fromLeft = startsAtLeft(params.moveFlags);
            double x = fromLeft ? box.left : box.right;
            const double step = fromLeft ? distance : -distance;
            // A rectangle starts where the one before it ended: from left 0 with distance 10 and
            // count 3 they span 0 to 10, 10 to 20 and 20 to 30. From the right the step is
            // negative, so the second edge lies left of the first.
            for (int32_t i = 0; i < count; ++i, x += step)
                parts.push_back(splitPartRect(x, box.top + SIDE_MARGIN, x + step, box.bottom - SIDE_MARGIN));
        } else {
            const bool fromTop = (params.moveFlags & SPLIT_FLAG_TOP_TO_BOTTOM) != 0;
            double y = fromTop ? box.top : box.bottom;
            const double step = fromTop ? -distance : distance;
            for (int32_t i = 0; i < count; ++i, y += step)
                parts.push_back(splitPartRect(box.left - SIDE_MARGIN, y, box.right + SIDE_MARGIN, y + step));
        }
    } catch (const std::bad_alloc &) {
        parts.clear();
        return RUVO_ERROR_NO_MEMORY;
    }
    return RUVO_OK;
}

int entityMoveGroup::layoutMoveGrid() {
    const int32_t cols = params.stepsX, rows = params.stepsY;
    if (cols <= 0 || rows <= 0 || cols > MOVE_MAX_STEPS || rows > MOVE_MAX_STEPS) return RUVO_OK;
    const drvx_rect &box = contentBox;
    const bool fromLeft = startsAtLeft(params.moveFlags);
    const bool fromTop = (params.moveFlags & SPLIT_FLAG_TOP_TO_BOTTOM) != 0;
    const double startX = fromLeft ? box.left : box.right;
    double dx = (fromLeft ? 1.0 : -1.0) * params.stepDistanceX / 1000.0;
    const double dy = (fromTop ? -1.0 : 1.0) * params.stepDistanceY / 1000.0;
    double x = startX, y = fromTop ? box.top : box.bottom;
    try {
        parts.reserve(static_cast<size_t>(cols) * static_cast<size_t>(rows));
        for (int32_t j = 0; j < rows; ++j) {
            for (int32_t k = 0; k < cols; ++k) {
                parts.push_back(splitPartRect(x, y, x + dx, y + dy));
                x += dx;
            }
            // A zigzag row starts where the last one ended and runs back: with startX 0, dx 10 and
            // 3 columns, x stands at 30 after the first row, then goes 30 to 20, 20 to 10 and 10
            // to 0. Otherwise x returns to startX and dx keeps its sign.
            if (isZigZag(params.moveFlags))
                dx = -dx;
            else
                x = startX;
            y += dy;
        }
    } catch (const std::bad_alloc &) {
        parts.clear();
        return RUVO_ERROR_NO_MEMORY;
    }
    return RUVO_OK;
}
