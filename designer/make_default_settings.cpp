// Writes the designer's default-settings project: the settings and pens of a
// new project whose hardware settings select the simulated scanner card on
// head 0 and the simulated laser controller beside it, so that a designer
// started from the build can mark at once and show what it marked.
//
//   skrivane_default_settings <path of the .skrvdefault file>
#include <wx/init.h>

#include <cstdio>

#include "model/files/drvxProject.h"
#include "model/projectData.h"
#include "settings/engine_init_data.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: skrivane_default_settings <file>\n");
        return 2;
    }
    wxInitializer wx;
    engineInitData init;
    projectData *project = allocProjectData();
    if (!project || initProjectData(&init, project) != RUVO_OK) return 1;
    resetProjectData(project, false, &init);
    writeTextField(project->settings.scannerControllerName[0], SKRV_NAME_FIELD_BYTES, "sim_scanner");
    writeTextField(project->settings.laserControllerName[0], SKRV_NAME_FIELD_BYTES, "sim_laser");
    drvxProject writer(&init);
    // Settings with the hardware chunks, and the pens; no elements.
    int result = writer.saveProject(wxString::FromUTF8(argv[1]), project, 0x1 | 0x2);
    releaseProjectData(project);
    freeProjectData(project);
    if (result != RUVO_OK) {
        std::fprintf(stderr, "skrivane_default_settings: %s could not be written (%d)\n", argv[1], result);
        return 1;
    }
    return 0;
}
