// Writes the designer's default-settings project: the settings and pens of a
// new project whose hardware settings select the simulated scanner card on
// head 0 and the simulated laser controller beside it, so that a designer
// started from the build can mark at once and show what it marked, and the
// OpenCV camera playing the test video beside the engine library, shown
// when the user checks Start Video.
//
//   skrivane_default_settings <path of the .skrvdefault file>
#include <wx/init.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model/files/drvxProject.h"
#include "model/projectData.h"
#include "model/engine_init_data.h"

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
    // The camera sees the middle 80 x 60 mm of the field; it starts only on
    // the user's check of Start Video.
    writeTextField(project->settings.videoCaptureName, SKRV_NAME_FIELD_BYTES, "video_opencv");
    static const char camera[] = "source=skrv_testvideo.avi;interval=40";
    project->deviceBlocks[DEVICE_BLOCK_VIDEO] = std::malloc(sizeof camera - 1);
    if (!project->deviceBlocks[DEVICE_BLOCK_VIDEO]) return 1;
    std::memcpy(project->deviceBlocks[DEVICE_BLOCK_VIDEO], camera, sizeof camera - 1);
    project->deviceBlockSizes[DEVICE_BLOCK_VIDEO] = sizeof camera - 1;
    project->settings.settingsFlags |= 0x10;
    project->settings.imageCaptureX = -40000;
    project->settings.imageCaptureY = 30000;
    project->settings.imageCaptureWidth = 80000;
    project->settings.imageCaptureHeight = 60000;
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
