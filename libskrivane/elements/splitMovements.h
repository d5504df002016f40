// The axis movements of split and move groups: the steps between
// consecutive parts, the motion records and the movement elements bound to
// the motion plug-in that carry them.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <vector>

#include "drvx/drvx_types.h"

class entityBase;
class entityGroup;

// What one movement does, in host order: per axis (0-3) a relative
// position in µm or 0.001° and a speed in 0.001 mm/s; an axis moves only
// when its position is not 0.
struct splitMotion {
    int controller = 1;  // 1 OUT2, 2 OUT3
    int32_t position[4] = {0, 0, 0, 0};
    int32_t speed[4] = {0, 0, 0, 0};
    uint32_t flags = 0;  // 0x9, 0x12, 0x24, 0x9000 for axes 0-3
};

// Adds a step (mm or degrees) on axis byte axisByte (0-3 OUT2, 4-7 OUT3).
void addMotionStep(splitMotion *m, uint8_t axisByte, double step, int32_t speed);
// Both axis bytes address the same controller.
inline bool sameController(uint8_t a, uint8_t b) { return (a > 3) == (b > 3); }

// The steps from each part to the next, centre to centre (count - 1 each).
// Radial layouts turn them into degrees on a ring of circumference
// ringLength; verticalRing takes the rotation from the Y steps.
struct splitSteps {
    std::vector<double> x, y, rotation;
};
void computeSteps(const std::vector<drvx_point_pair> &parts, bool radial, double ringLength, bool verticalRing,
                  splitSteps *steps);

// A movement element in group, bound to the motion plug-in without panel,
// with the group's uid and flagged generated; null when it cannot be bound.
entityBase *newMovementElement(entityGroup *group, const wxString &name);
// Hands the motion to the movement's plug-in; 1 or the plug-in's code.
int passMotion(entityBase *movement, const splitMotion &m);
// The motion a movement element carries now (from its plug-in record).
bool readMotion(const entityBase *movement, splitMotion *m);

// What the content of a split or move group looks like to its layout: the
// output boxes and point counts of its elements (generated ones left out).
// Parts made for one stamp are current as long as the stamp stays the same.
struct contentStamp {
    double box[4] = {0, 0, 0, 0};
    uint64_t points = 0;
    uint64_t elements = 0;
    bool operator==(const contentStamp &o) const {
        return points == o.points && elements == o.elements && box[0] == o.box[0] && box[1] == o.box[1] &&
               box[2] == o.box[2] && box[3] == o.box[3];
    }
};
contentStamp stampContent(const entityGroup *group);
