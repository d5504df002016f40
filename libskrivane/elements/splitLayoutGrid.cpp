// Grid layout: columns along X and rows along Y, parts ordered row by row.
#include <cmath>
#include <new>

#include "elements/entitySplitGroup.h"
#include "ruvo_error.h"

// Fills parts row by row and hands over one list of lines: cols + 1 column lines, then rows + 1
// row lines. Sizes in the record are µm and are turned into mm here.
int entitySplitGroup::layoutGridParts(const std::vector<double> *listX, const std::vector<double> *listY) {
    const double distanceX = params.splitDistanceX / 1000.0, distanceY = params.splitDistanceY / 1000.0;
    if (!(distanceX > 0.0) || !(distanceY > 0.0)) return RUVO_ERROR_INVALID_INPUT;
    const drvx_rect &box = contentBox;
    const double countedCols = std::ceil((box.right - box.left) / distanceX);
    const double countedRows = std::ceil((box.top - box.bottom) / distanceY);
    // Checked as doubles before the casts, so a huge count can neither overflow nor be cast out of
    // range. A 100 x 50 mm box at 24 mm gives 5 columns and 3 rows, 15 parts.
    if (!(countedCols * countedRows <= double(SPLIT_MAX_PARTS))) return RUVO_ERROR_OUT_OF_RANGE;
    const size_t cols = static_cast<size_t>(countedCols), rows = static_cast<size_t>(countedRows);
    // Stored widths apply only while they describe this layout; a list of
    // another length (content changed since) is computed anew.
    const bool useLists = listX && listY && listX->size() == cols && listY->size() == rows;

    const bool fromLeft = startsAtLeft(params.splitFlags);
    const bool fromTop = (params.splitFlags & SPLIT_FLAG_TOP_TO_BOTTOM) != 0;
    const bool zigZag = isZigZag(params.splitFlags);
    const double startX = fromLeft ? box.left : box.right;
    double dx = fromLeft ? distanceX : -distanceX;
    const double dy = fromTop ? -distanceY : distanceY;
    double x = startX, y = fromTop ? box.top : box.bottom;

    std::vector<drvx_point_pair> columnLines, rowLines;
    try {
        parts.clear();
        parts.reserve(cols * rows);
        columnLines.push_back(splitLine(x, box.top, x, box.bottom, 0));
        rowLines.push_back(splitLine(box.left, y, box.right, y, 0));
        bool reversed = false;
        for (size_t j = 0; j < rows; ++j) {
            const double h = useLists ? (*listY)[j] : dy;
            for (size_t k = 0; k < cols; ++k) {
                // A reversed zig-zag row walks the stored widths backwards.
                double w = dx;
                // Stored widths carry their own sign, so they are used as they are on a forward
                // row and negated on the way back. Going backwards through the list makes the
                // column borders meet those of the first row.
                if (useLists) w = reversed ? -(*listX)[cols - 1 - k] : (*listX)[k];
                parts.push_back(splitPartRect(x, y, x + w, y + h));
                x += w;
                // Column borders are the same in each row, so the first row alone records them.
                if (j == 0) columnLines.push_back(splitLine(x, box.top, x, box.bottom, 1));
            }
            // With zig-zag, x stays where the row ended: three columns of 10 mm from 0 end at 30,
            // and the next row steps by -10 back to 0. Otherwise each row starts again at startX.
            if (zigZag) {
                dx = -dx;
                reversed = !reversed;
            } else {
                x = startX;
            }
            y += h;
            rowLines.push_back(splitLine(box.left, y, box.right, y, 2));
        }
        // The first and last line of each direction carry flag 0, the inner ones 1 for columns and
        // 2 for rows.
        columnLines.back().flag = 0;
        rowLines.back().flag = 0;
        firstListCount = static_cast<uint32_t>(cols);
        gridRowLineStart = static_cast<uint32_t>(columnLines.size());
        columnLines.insert(columnLines.end(), rowLines.begin(), rowLines.end());
    } catch (const std::bad_alloc &) {
        parts.clear();
        return RUVO_ERROR_NO_MEMORY;
    }
    setHandleLines(columnLines);
    // setHandleLines is not asked for a result; a pair count that differs from the list is taken
    // as failed memory.
    if (pairCount != columnLines.size()) return RUVO_ERROR_NO_MEMORY;
    return RUVO_OK;
}
