// Pieces the two ways of drawing a 3-D frame share: colours, array
// copies, the box and rectangle outlines and the picture quad. Internal to
// DrawGLContext; GUI thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/elements/entityBase.h"

class wxImage;

namespace glParts {

constexpr uint32_t kDragPointLimit = 10000;
constexpr uint32_t kSupportMeshFlag = 0x80;
constexpr uint32_t kRoundEditingArea = 0x40000;
constexpr uint64_t kGridPointLimit = 1000000;
constexpr double kSixDegrees = 0.10471967;

inline double mm(int32_t micrometres) { return micrometres / 1000.0; }

inline void colourOf(uint32_t word, float alpha, float out[4]) {
    out[0] = (word & 0xFF) / 255.0f;
    out[1] = ((word >> 8) & 0xFF) / 255.0f;
    out[2] = ((word >> 16) & 0xFF) / 255.0f;
    out[3] = alpha;
}

inline bool isMesh(const entityBase *e) {
    return e->type == ENTITY_TYPE_SLICE_MESH || e->type == ENTITY_TYPE_GROUND_SHAPE;
}

// One axis of an element's array: copies and step in mm (a count applies
// only with a step).
struct arrayAxis {
    int count;
    double step;
};
inline void arrayOf(const entityBase *e, arrayAxis axes[3]) {
    const int32_t counts[3] = {e->record.copiesX, e->record.copiesY, e->record.copiesZ};
    const int32_t steps[3] = {e->record.copyDistanceX, e->record.copyDistanceY, e->record.copyDistanceZ};
    for (int i = 0; i < 3; ++i) {
        axes[i].step = steps[i] / 10000.0;
        axes[i].count = steps[i] ? std::max(0, counts[i]) : 1;
    }
}
inline uint64_t copiesOf(const entityBase *e) {
    arrayAxis a[3];
    arrayOf(e, a);
    return static_cast<uint64_t>(a[0].count) * a[1].count * a[2].count;
}
// Calls fn(offset) for each copy of e's own array: Z outermost, then X, then Y.
template <typename F>
void forEachCopy(const entityBase *e, const double off[3], F &&fn) {
    arrayAxis a[3];
    arrayOf(e, a);
    for (int k = 0; k < a[2].count; ++k)
        for (int j = 0; j < a[0].count; ++j)
            for (int i = 0; i < a[1].count; ++i) {
                const double o[3] = {off[0] + j * a[0].step, off[1] + i * a[1].step, off[2] + k * a[2].step};
                fn(o);
            }
}

// Box edges (strip of 9, then 4 lines of 8) of the box from corner (x, y, z)
// with sizes w, h, d (spanning x to x+w, y down to y-h, z down to z-d), and
// the rectangle (strip of 5) at height z.
void buildBoxStrip(std::vector<float> &v, double x, double y, double z, double w, double h, double d);
void buildBoxLines(std::vector<float> &v, double x, double y, double z, double w, double h, double d);
void buildRectangleStrip(std::vector<float> &v, double x, double y, double z, double w, double h);

// The picture of an image element and its quad: x, y, z, s, t for each of
// 6 strip vertices through the output matrix; false without a picture or
// geometry.
bool imageQuad(entityBase *e, std::shared_ptr<const wxImage> &picture, float quad[30]);
// Loads picture into the bound texture (smooth: linear with mipmaps, else nearest).
void uploadTexture(const wxImage &picture, bool smooth);

}  // namespace glParts
