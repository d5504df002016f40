// The hatch plug-in loaded once per test program, with the fake host's
// services handed over.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "../hatch_params.h"
#include "plugin_fake_host.h"

namespace fakehost {

inline pluginEntries &hatchPlugin() {
    static pluginEntries e = [] {
        pluginEntries p = pluginEntries::load(HATCH_PLUGIN_PATH);
        if (p.setHostServices) p.setHostServices(fakeServices::table());
        return p;
    }();
    return e;
}

// A parent with an outline and its hatch element with an instance.
struct hatchFixture {
    fakeProject project;
    std::unique_ptr<fakeElement> parent;
    std::unique_ptr<fakeAdditional> hatch;

    // The hatch element gets panel as its panel window; prepare sees it
    // before the instance is made.
    explicit hatchFixture(const std::vector<drvx_point> &outline, wxWindow *panel = nullptr,
                          engineInitData *engine = nullptr, const std::function<void(fakeElement &)> &prepare = {}) {
        parent.reset(new fakeElement(ENTITY_TYPE_PRIMARY));
        parent->project = project.data();
        parent->setOutline(outline);
        hatch.reset(new fakeAdditional(parent.get()));
        hatch->panel = panel;
        if (prepare) prepare(*hatch);
        EXPECT_EQ(hatchPlugin().createInstance(hatch->object(), engine), RUVO_OK);
    }
    ~hatchFixture() {
        if (hatch && hatch->pluginData) hatchPlugin().deleteInstance(hatch->object());
    }
    hatchParameters &params() { return *static_cast<hatchParameters *>(hatch->pluginData); }
    int recalc() { return hatchPlugin().recalculate(hatch->object(), 0); }
    std::vector<drvx_point> lines() { return hatch->points(); }
};

// The parameters of a new record (the defaults of the record table), with
// the hatch distance and angle set.
inline hatchParameters baseParams(int32_t distanceUm, int32_t angleMilli) {
    hatchParameters p;
    std::memset(&p, 0, sizeof p);
    p.version = 10;
    p.length = 96;
    p.lineDistance = 1000;
    p.hatchAngle = 90000;
    p.compensation = 1500;
    p.lineCount = 100;
    p.interleave = 1;
    p.borderDistance = 1500;
    p.tileSize = 20000;
    p.tileSkip = 2;
    p.crossAngle = -1;
    p.hatchDistance = distanceUm;
    p.hatchAngle = angleMilli;
    return p;
}

}  // namespace fakehost
