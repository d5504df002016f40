// Writes the test projects of the marking tests and benchmarks: the settings
// and pens of a new project with static elements, saved through the engine's
// own project writer.
//   square:  one square of 10 x 10 mm centred on the field;
//   million: 1,000,000 points (1,000 elements of 50 short zigzags, and one
//            spiral of 500,000 points);
//   interlock: the square, with hardware settings of its own that select the
//            simulated scanner card and laser controller and wire an
//            interlock input of head 0 that the card never reports closed;
//   ioselect: the square, the simulated devices, and projects chosen by the
//            8-bit input 1 of head 0 from the folder given third;
//   motion:  the square, the simulated laser and motion controller 0, and
//            the scanner card named as the firmware tool's kind-2 card
//            ("pexo_q7430"), which a test links to the simulated card.
//
//   make_test_project <path of the .skrvp file> square|million|interlock|ioselect|motion [folder]
#include <wx/init.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "drvx/drvx_geom_array.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityPrimary.h"
#include "model/files/drvxProject.h"
#include "model/projectData.h"
#include "model/engine_init_data.h"

namespace {

void addElement(projectData *project, const std::vector<drvx_point> &points) {
    auto *e = new entityPrimary(nullptr, project, project->rootGroup);
    e->geometry = drvx_geom_realloc(nullptr, uint32_t(points.size()));
    std::memcpy(e->geometry, points.data(), points.size() * sizeof(drvx_point));
    e->pointCount = uint32_t(points.size());
    project->rootGroup->addChild(e, nullptr, false, false);
    e->updateOutput(true, false, false);
}

void addSquare(projectData *project) {
    const double xs[5] = {-5, 5, 5, -5, -5}, ys[5] = {-5, -5, 5, 5, -5};
    std::vector<drvx_point> pts;
    for (int i = 0; i < 5; ++i) pts.push_back(drvx_point{xs[i], ys[i], 0.0, i == 4 ? DRVX_POINT_LAST : 0u});
    addElement(project, pts);
}

void addMillion(projectData *project) {
    std::vector<drvx_point> pts;
    for (int e = 0; e < 1000; ++e) {
        pts.clear();
        const double ox = -45.0 + (e % 30) * 3.0, oy = -45.0 + (e / 30) * 2.7;
        for (int s = 0; s < 50; ++s) {
            const double sx = ox + (s % 10) * 0.28, sy = oy + (s / 10) * 0.5;
            for (int k = 0; k < 10; ++k)
                pts.push_back(drvx_point{sx + k * 0.025, sy + (k & 1) * 0.2, 0.0, k == 9 ? DRVX_POINT_LAST : 0u});
        }
        addElement(project, pts);
    }
    pts.clear();
    for (int k = 0; k < 500000; ++k) {
        const double a = k * 0.002, r = 2.0 + k * 0.00008;
        pts.push_back(drvx_point{r * std::cos(a), r * std::sin(a), 0.0, k + 1 == 500000 ? DRVX_POINT_LAST : 0u});
    }
    addElement(project, pts);
}

}  // namespace

int main(int argc, char **argv) {
    const std::string kind = argc >= 3 ? argv[2] : "";
    if (kind != "square" && kind != "million" && kind != "interlock" && kind != "motion" &&
        !(kind == "ioselect" && argc == 4)) {
        std::fprintf(stderr, "usage: make_test_project <file> square|million|interlock|ioselect|motion <folder>\n");
        return 2;
    }
    wxInitializer wx;
    engineInitData init;
    projectData *project = allocProjectData();
    if (!project || initProjectData(&init, project) != RUVO_OK) return 1;
    resetProjectData(project, false, &init);
    if (kind == "million") {
        addMillion(project);
    } else {
        addSquare(project);
    }
    if (kind == "interlock" || kind == "ioselect") {
        writeTextField(project->settings.scannerControllerName[0], SKRV_NAME_FIELD_BYTES, "sim_scanner");
        writeTextField(project->settings.laserControllerName[0], SKRV_NAME_FIELD_BYTES, "sim_laser");
    }
    if (kind == "motion") {
        writeTextField(project->settings.scannerControllerName[0], SKRV_NAME_FIELD_BYTES, "pexo_q7430");
        writeTextField(project->settings.laserControllerName[0], SKRV_NAME_FIELD_BYTES, "sim_laser");
        writeTextField(project->settings.motionControllerName[0], SKRV_NAME_FIELD_BYTES, "sim_motion");
    }
    if (kind == "interlock") {
        project->settings.interlockPort = 0x4000;  // the 8-bit input 2
        project->settings.interlockBit = 0;
    }
    if (kind == "ioselect") {
        project->settings.settingsFlags |= 0x400 | 0x2000;  // IO selection by the 8-bit input 1
        writeTextField(project->settings.ioSelectFolder, sizeof project->settings.ioSelectFolder, argv[3]);
    }
    drvxProject writer(&init);
    const int result = writer.saveProject(wxString::FromUTF8(argv[1]), project, 0x1 | 0x2 | 0x4);
    releaseProjectData(project);
    freeProjectData(project);
    if (result != RUVO_OK) {
        std::fprintf(stderr, "make_test_project: %s could not be written (%d)\n", argv[1], result);
        return 1;
    }
    return 0;
}
