// Writes the test project of the designer's marking tests: the settings and
// pens of a new project and one static square of 10 x 10 mm centred on the
// field, saved through the engine's own project writer.
//
//   make_square_project <path of the .skrvp file>
#include <wx/init.h>

#include <cstdio>

#include "drvx/drvx_geom_array.h"
#include "model/drvxProject.h"
#include "model/entityGroup.h"
#include "model/entityPrimary.h"
#include "model/projectData.h"
#include "settings/engine_init_data.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_square_project <file>\n");
        return 2;
    }
    wxInitializer wx;
    engineInitData init;
    projectData *project = allocProjectData();
    if (!project || initProjectData(&init, project) != RUVO_OK) return 1;
    resetProjectData(project, false, &init);
    auto *square = new entityPrimary(nullptr, project, project->rootGroup);
    const double xs[5] = {-5, 5, 5, -5, -5}, ys[5] = {-5, -5, 5, 5, -5};
    square->geometry = drvx_geom_realloc(nullptr, 5);
    for (int i = 0; i < 5; ++i) square->geometry[i] = drvx_point{xs[i], ys[i], 0.0, i == 4 ? DRVX_POINT_LAST : 0u};
    square->pointCount = 5;
    project->rootGroup->addChild(square, nullptr, false, false);
    square->updateOutput(true, false, false);
    drvxProject writer(&init);
    const int result = writer.saveProject(wxString::FromUTF8(argv[1]), project, 0x1 | 0x2 | 0x4);
    releaseProjectData(project);
    freeProjectData(project);
    if (result != RUVO_OK) {
        std::fprintf(stderr, "make_square_project: %s could not be written (%d)\n", argv[1], result);
        return 1;
    }
    return 0;
}
