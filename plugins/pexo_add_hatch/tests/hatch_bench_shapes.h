// The outlines and parameters of the hatch benchmark, shared with the test
// that holds the generation to its recorded results.
#pragma once

#include <cmath>
#include <cstdlib>
#include <vector>

#include "hatch_context.h"
#include "plugin_fake_host.h"

namespace fakehost {

// A parent with its outline and a hatch element, regenerated through the
// generation's own entry.
struct hatchJob {
    fakeElement parent{ENTITY_TYPE_PRIMARY};
    fakeAdditional hatch{&parent};
    hatchContext ctx;

    hatchJob(const std::vector<drvx_point> &outline, const hatchParameters &p) {
        parent.setOutline(outline);
        auto *inst = static_cast<hatchInstanceData *>(std::calloc(1, sizeof(hatchInstanceData)));
        inst->params = p;
        hatch.pluginData = inst;
    }
    ~hatchJob() { std::free(hatch.pluginData); }
    hatchJob(const hatchJob &) = delete;
    hatchJob &operator=(const hatchJob &) = delete;
    int run() { return recalculateHatch(ctx, hatch.object()); }
};

// Seven rounded rings 1 mm apart, five repeats turning by 10 degrees and a
// crossing pass.
inline hatchParameters benchRoundedRings() {
    hatchParameters p = hatchDefaults(HATCH_RECORD_VERSION, HATCH_RECORD_SIZE);
    p.hatchStyle = HATCH_STYLE_OUTER_ROUNDED;
    p.hatchDistance = 1000;
    p.lineCount = 7;
    p.repeat = 5;
    p.angleOffset = 10000;
    p.crossAngle = 0;
    return p;
}

// Lines 0.01 mm apart along X; optionally a crossing pass and the outline
// shrunk by 0.02 mm.
inline hatchParameters benchLines(bool crossAndOffset) {
    hatchParameters p = hatchDefaults(HATCH_RECORD_VERSION, HATCH_RECORD_SIZE);
    p.hatchDistance = 10;
    p.hatchAngle = 90000;
    if (crossAndOffset) {
        p.crossAngle = 0;
        p.options = HATCH_OPTION_CUSTOM;
        p.compensation = 20;
    }
    return p;
}

// Snaps the points to 1/10000 mm, as the engine's output is.
inline void snapToGrid(std::vector<drvx_point> &pts) {
    for (drvx_point &p : pts) {
        p.x = std::round(p.x * 1e4) / 1e4;
        p.y = std::round(p.y * 1e4) / 1e4;
    }
}

// A circle of radius 10 mm with 10,000 vertices, and optionally nested
// holes of as many vertices inside it (concentric, 0.1 to 9.9 mm for 100),
// snapped to 1/10000 mm as the engine's output is.
inline std::vector<drvx_point> benchOutline(int holes) {
    std::vector<drvx_point> pts = circle(0, 0, 10, 10000);
    for (int h = 1; h <= holes; ++h) {
        auto c = circle(0, 0, 10.0 * (101 - h) / 101, 10000);
        pts.insert(pts.end(), c.begin(), c.end());
    }
    snapToGrid(pts);
    return pts;
}

// n crossings along a line (n even) as nested close pairs: the middle two lie
// 1e-9 mm apart, and each pair around them does once the pairs inside it
// are gone. A removal of close crossings that starts again from the first
// pair after each one it takes needs quadratic time for them.
inline std::vector<drvx_point> nestedCloseCrossings(int n) {
    std::vector<drvx_point> c;
    for (int i = 0; i < n; ++i)
        c.push_back({double(i < n / 2 ? i : n - 1 - i) * 1e-9 + (i < n / 2 ? 0 : 1e-9), 0, 0, 0});
    return c;
}

}  // namespace fakehost
