// Shared set-up of the element-tree tests: a project with the pens and
// settings of a new project, no engine parts above the element model (the
// service table empty) and the result events recorded.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_matrix.h"
#include "model/elements/entityAttached.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityServices.h"
#include "model/penData.h"
#include "model/projectData.h"
#include "modelTestEnv.h"
#include "ruvo_error.h"
#include "model/result_callback.h"

namespace entitytest {

struct resultEvent {
    int event, a, b, c, d;
};

inline std::vector<resultEvent> &events() {
    static std::vector<resultEvent> list;
    return list;
}

inline void recordEvent(int event, int a, int b, int c, int d, double) { events().push_back({event, a, b, c, d}); }

class TreeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        entityHost = entityHostServices{};
        project = allocProjectData();
        ASSERT_NE(project, nullptr);
        ASSERT_EQ(initProjectData(nullptr, project), RUVO_OK);
        resetProjectData(project, false, nullptr);
        events().clear();
        setResultCallback(recordEvent);
    }
    void TearDown() override {
        setResultCallback(nullptr);
        releaseProjectData(project);
        freeProjectData(project);
        entityHost = entityHostServices{};
    }

    entityGroup *root() { return project->rootGroup; }

    // A primary element whose geometry is the closed outline of the
    // rectangle (x0, y0)-(x1, y1) at height z, output refreshed.
    entityPrimary *rectangle(entityBase *parent, double x0, double y0, double x1, double y1, double z = 0.0) {
        entityPrimary *e = new entityPrimary(nullptr, project, parent);
        setGeometry(e, {{x0, y0, z, 0}, {x1, y0, z, 0}, {x1, y1, z, 0}, {x0, y1, z, 0}, {x0, y0, z, DRVX_POINT_LAST}});
        EXPECT_EQ(e->updateOutput(true, false, false), RUVO_OK);
        return e;
    }

    static void setGeometry(entityBase *e, const std::vector<drvx_point> &points) {
        drvx_geom_release(e->geometry);
        e->geometry = points.empty() ? nullptr : drvx_geom_realloc(nullptr, static_cast<uint32_t>(points.size()));
        for (size_t i = 0; i < points.size(); i++) e->geometry[i] = points[i];
        e->pointCount = static_cast<uint32_t>(points.size());
        e->outputValid = 0;
    }

    // Output, statistics and boxes of a subtree, leaves first.
    static void refreshTree(entityBase *e) {
        if (entityGroup *g = asGroup(e)) {
            for (entityBase *child : g->children) refreshTree(child);
            if (entityGroup *sub = g->getSubElements())
                for (entityBase *s : sub->children) refreshTree(s);
            EXPECT_EQ(g->refreshOutput(false, false), RUVO_OK);
        } else if (e->geometry) {
            EXPECT_EQ(e->updateOutput(true, false, false), RUVO_OK);
        }
    }

    projectData *project = nullptr;
};

inline const auto *environment = ::testing::AddGlobalTestEnvironment(new modeltest::homeEnvironment("entity_tree"));

}  // namespace entitytest
