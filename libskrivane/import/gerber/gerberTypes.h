// What the Gerber parser and its aperture macros build: primitives in
// millimetres, apertures (their shapes centred on the origin) and levels.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <type_traits>
#include <vector>
#include "import/importHelpers.h"
#include "import/importTypes.h"

enum gerberPrimitiveKind : int32_t {
    GERBER_RECTANGLE = 0,       // x, y lower-left corner, width, height
    GERBER_CIRCLE = 1,          // centre x, y, width = diameter
    GERBER_MOVE_TO = 2,         // x, y
    GERBER_LINE_TO = 3,         // x, y
    GERBER_ARC = 4,             // centre x, y and sweep from the current point
    GERBER_CLOSE = 5,           // back to the path start
    GERBER_STROKE_END = 6,      // end x, y
    GERBER_FILLED_END = 7,      // dark exposure, also the end of a region contour
    GERBER_FILLED_END_OFF = 8,  // clear exposure (macros only)
    GERBER_REGION_BEGIN = 9,
    GERBER_REGION_END = 10,
    GERBER_SELECT_APERTURE = 11,
    GERBER_FLASH = 12,  // x, y
};

struct gerberAperture;

struct gerberPrimitive {
    int32_t kind = GERBER_MOVE_TO;
    double x = 0, y = 0;
    double width = 0, height = 0;
    double sweep = 0;  // degrees, positive counter-clockwise
    gerberAperture *aperture = nullptr;  // select aperture only
};

// The primitives of a level or an aperture, in one block grown by realloc:
// a board's millions of primitives are neither copied at every growth nor
// faulted in twice (past a megabyte the block is a mapping of its own,
// which grows by remapping). Appending throws std::bad_alloc.
class gerberPrimitiveList {
  public:
    gerberPrimitiveList() = default;
    gerberPrimitiveList(const gerberPrimitiveList &) = delete;
    gerberPrimitiveList &operator=(const gerberPrimitiveList &) = delete;
    ~gerberPrimitiveList() { free(items); }

    void push_back(const gerberPrimitive &p) {
        if (count == room) grow();
        items[count++] = p;
    }
    void clear() { count = 0; }
    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    gerberPrimitive &back() { return items[count - 1]; }
    gerberPrimitive &operator[](size_t i) { return items[i]; }
    const gerberPrimitive &operator[](size_t i) const { return items[i]; }
    const gerberPrimitive *begin() const { return items; }
    const gerberPrimitive *end() const { return items + count; }

  private:
    void grow() {
        const size_t wanted = count + std::max<size_t>(16, count / 2);
        const size_t bytes = importMappedBytes(room * sizeof(gerberPrimitive), wanted * sizeof(gerberPrimitive));
        void *grown = realloc(items, bytes);
        if (!grown) throw std::bad_alloc();
        drvx_mem_advise_large(grown, bytes);
        items = static_cast<gerberPrimitive *>(grown);
        room = bytes / sizeof(gerberPrimitive);
    }

    gerberPrimitive *items = nullptr;
    size_t count = 0, room = 0;
};
static_assert(std::is_trivially_copyable<gerberPrimitive>::value, "primitives move with realloc");

enum gerberApertureKind : int32_t {
    GERBER_APERTURE_CIRCLE = 0,
    GERBER_APERTURE_RECTANGLE = 1,
    GERBER_APERTURE_OBROUND = 2,
    GERBER_APERTURE_POLYGON = 3,
    GERBER_APERTURE_MACRO = 4,
};

struct gerberAperture {
    int32_t kind = GERBER_APERTURE_CIRCLE;
    // Built once: a macro's at its definition, a standard one at its first flash.
    gerberPrimitiveList primitives;
    bool built = false;
    double size1 = -1, size2 = -1;
    double holeSize1 = -1, holeSize2 = -1;
    int32_t vertexCount = 0;
    double rotation = 0;  // degrees
    int32_t dNumber = 0;
};

// One drawing level: its primitives and the modal state of the commands.
struct gerberLevel {
    gerberPrimitiveList primitives;
    bool pathOpen = false;
    bool region = false;
    double currentX = 0, currentY = 0;
    double pathStartX = 0, pathStartY = 0;
    gerberAperture *aperture = nullptr;
    std::string name;
    uint8_t polarity = 0;  // 0 dark, 1 clear; drawn alike
    bool multiQuadrant = false;
    double regX = 0, regY = 0, regI = 0, regJ = 0;  // file units
    int32_t units = 0;                              // 0 inch, 1 mm
    int32_t dState = 1;                             // 0 draw, 1 move, 2 flash
    int32_t interpolation = 0;  // 0 linear, 1..3 linear x10, x0.1, x0.01, 4 clockwise, 5 counter-clockwise
    // The block of a step-and-repeat: copies along x and y, steps in mm.
    int32_t repeatX = 1, repeatY = 1;
    double stepX = 0, stepY = 0;
};

// How the image parameters of a file place its drawing: the axis data
// scaled (SF) and mirrored (MI), the image turned counter-clockwise about
// its origin (IR), then moved (OF and IO).
struct gerberImage {
    double scaleA = 1, scaleB = 1;
    bool mirrorA = false, mirrorB = false;  // x, y negated
    int32_t rotation = 0;                   // 0, 90, 180 or 270 degrees
    double offsetX = 0, offsetY = 0;        // mm, OF
    double imageOffsetX = 0, imageOffsetY = 0;  // mm, IO
    bool neutral() const {
        return scaleA == 1 && scaleB == 1 && !mirrorA && !mirrorB && rotation == 0 && offsetX == 0 &&
               offsetY == 0 && imageOffsetX == 0 && imageOffsetY == 0;
    }
    // Where the image puts a point of the file (mm).
    void apply(double *x, double *y) const {
        double u = *x * scaleA, v = *y * scaleB;
        if (mirrorA) u = -u;
        if (mirrorB) v = -v;
        double r = u, s = v;
        switch (rotation) {
            case 90: r = -v, s = u; break;
            case 180: r = -u, s = -v; break;
            case 270: r = v, s = -u; break;
            default: break;
        }
        *x = r + offsetX + imageOffsetX;
        *y = s + offsetY + imageOffsetY;
    }
};

// Limits against hostile files.
constexpr uint32_t GERBER_MAX_NAME = 255;
constexpr int32_t GERBER_MAX_VARIABLE = 9999;
constexpr int GERBER_MAX_EXPR_DEPTH = 256;  // nesting and chained operators alike
constexpr int32_t GERBER_MAX_MOIRE_RINGS = 1000;
constexpr int32_t GERBER_MAX_POLYGON_PRIMITIVE_VERTICES = 1000;
constexpr uint64_t GERBER_MAX_REPEATS = 100000;  // copies of one step-and-repeat block
constexpr uint64_t GERBER_MAX_LEVELS = 1000000;
constexpr uint64_t GERBER_MAX_POINTS = IMPORT_MAX_POINTS;  // points one import may make
// Points of one arc or circle: about a full circle of 20 km radius drawn
// within the chord tolerance; a larger curve is a damaged file.
constexpr uint64_t GERBER_MAX_CURVE_POINTS = 100000;
constexpr double GERBER_MAX_SCALE = 1000;  // image scale factors
constexpr double GERBER_MAX_COORDINATE = 1e9;     // mm
