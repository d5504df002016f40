// The Other hardware page: the camera with the area of its live image, the
// additional laser controller and Z-shifter of each head and the four
// process controllers. A head's devices are stored and opened when the
// head choice moves on and on OK; "Configure" binds the chosen plug-in and
// shows its own configuration dialog.
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/gbsizer.h>
#include <wx/scrolwin.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include <cstdlib>
#include <cstring>

#include "dialogs/previewMaker.h"
#include "elements/entityLiveImage.h"
#include "marking/ExternalIOLib.h"
#include "model/elements/entityGroup.h"
#include "model/engine_paths.h"
#include "marking/deviceProbe.h"
#include "model/resource_bundle.h"
#include "ruvo_controls.h"
#include "ruvo_device.h"
#include "settings/project/DlgProjectSettings.h"
#include "settings/project/deviceChoice.h"
#include "settings/project/headValues.h"
#include "settings/project/pageRules.h"
#include "settings/project/projectSettingsServices.h"

namespace {

// With this bit set in init->intFlags the camera part is not built, so videoChoice, videoConfigure
// and the capture fields get no controls from this page. The other functions test for that before
// they touch them.
constexpr uint32_t INT_FLAG_NO_CAPTURE = 0x1;
constexpr uint32_t PREVIEW_SHOW_UI = 0x8800;
constexpr long PREVIEW_STYLE = 0x2000000;
const long readOnlyCombo = wxCB_READONLY | wxCB_DROPDOWN;

// The list comes up with nothing selected. The entry that matches the stored name is chosen later,
// by select() or one of the select... methods.
wxComboBox *deviceCombo(wxWindow *page, ExternalIOLibs *list) {
    auto *choice = new wxComboBox(page, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                  deviceChoiceEntries(list, translate("None")), readOnlyCombo);
    choice->SetSelection(wxNOT_FOUND);
    return choice;
}

// An entry outside the list clears the selection instead of reaching wxWidgets as a bad index. In
// a list of 3 entries, 2 is selected, while 3 and -1 both end as wxNOT_FOUND. The test for
// negative values has to come before the cast to unsigned.
void select(wxComboBox *choice, int entry) {
    if (choice) choice->SetSelection(entry >= 0 && unsigned(entry) < choice->GetCount() ? entry : wxNOT_FOUND);
}

// The project owns its device blocks and they are released with free(), so they must come from
// malloc or its relatives. Pointer and size are reset together; a second drop of the same block
// then frees a null pointer, which does nothing.
void drop(projectData *p, int block) {
    std::free(p->deviceBlocks[block]);
    p->deviceBlocks[block] = nullptr;
    p->deviceBlockSizes[block] = 0;
}

// Copied byte by byte because the offset need not be aligned for a uint32_t. The word is taken in
// the byte order of the machine.
uint32_t sectionWord(const uint8_t *section, int at) {
    uint32_t v;
    std::memcpy(&v, section + at, sizeof v);
    return v;
}

}  // namespace

// Lays the controls out in grid rows counted from d, the row of the head choice. With camera and
// preview the check boxes start at row 15 and d becomes 19; with the camera but no preview they
// start at row 5 and d becomes 9; without the camera d stays 1.
void DlgProjectSettings::buildHardwarePage(wxScrolledWindow *page, wxGridBagSizer *grid) {
    projectSettings &s = project->settings;
    const uint8_t keyboard = init ? init->virtualKeyboard : 0;
    int d = 1;
    // A null init counts as having no flags, so the camera part is built then as well.
    if (!(init && (init->intFlags & INT_FLAG_NO_CAPTURE))) {
        grid->Add(new wxStaticText(page, wxID_ANY, translate("Image Capture") + ":"), wxGBPosition(1, 0),
                  wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
        videoChoice = deviceCombo(page, videoLibs);
        select(videoChoice, deviceChoiceEntryOf(videoLibs, s.videoCaptureName));
        grid->Add(videoChoice, wxGBPosition(1, 1), wxGBSpan(1, 2), wxEXPAND);
        videoConfigure = new wxButton(page, wxID_ANY, translate("Configure"));
        grid->Add(videoConfigure, wxGBPosition(1, 3));
        captureLabels[0] = new wxStaticText(page, wxID_ANY, "X");
        captureLabels[1] = new wxStaticText(page, wxID_ANY, "Y");
        grid->Add(captureLabels[0], wxGBPosition(2, 1));
        grid->Add(captureLabels[1], wxGBPosition(2, 2));
        const char *rowNames[2] = {"Position", "Size"};
        // Pointers to the member arrays, so that the loop below fills capturePosition with r = 0
        // and captureSize with r = 1, column 0 being X and column 1 being Y.
        ruvoFloatCtrl **rowFields[2] = {capturePosition, captureSize};
        for (int r = 0; r < 2; ++r) {
            captureLabels[2 + r] = new wxStaticText(page, wxID_ANY, translate(rowNames[r]) + ":");
            grid->Add(captureLabels[2 + r], wxGBPosition(3 + r, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
            for (int c = 0; c < 2; ++c) {
                rowFields[r][c] = new ruvoFloatCtrl(page, wxID_ANY, 0.0, 3, wxDefaultPosition, wxDefaultSize,
                                                    wxTE_PROCESS_ENTER, keyboard);
                rowFields[r][c]->Bind(wxEVT_KILL_FOCUS, &DlgProjectSettings::OnKillFocus, this);
                grid->Add(rowFields[r][c], wxGBPosition(3 + r, 1 + c), wxDefaultSpan, wxEXPAND);
            }
            captureLabels[4 + r] = new wxStaticText(page, wxID_ANY, translate("mm"));
            grid->Add(captureLabels[4 + r], wxGBPosition(3 + r, 3), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
        }
        // The preview spans ten rows from row 5, so the next free row is 15. When it could not be
        // built, nothing was added to the grid and row 5 is still free.
        const int p = buildCapturePreview(page, grid) ? 15 : 5;
        captureManualOnly = new wxCheckBox(page, wxID_ANY, translate("Display image on manual activation only"));
        captureManualOnly->SetValue(s.settingsFlags & 0x10);
        captureStopOnMotion = new wxCheckBox(page, wxID_ANY, translate("Stop image capture on motion operations"));
        captureStopOnMotion->SetValue(s.settingsFlags & 0x80);
        captureStopOnMarking = new wxCheckBox(page, wxID_ANY, translate("Stop image capture during marking operations"));
        captureStopOnMarking->SetValue(s.settingsFlags & 0x100);
        grid->Add(captureManualOnly, wxGBPosition(p, 1), wxGBSpan(1, 3), wxEXPAND);
        grid->Add(captureStopOnMotion, wxGBPosition(p + 1, 1), wxGBSpan(1, 3), wxEXPAND);
        grid->Add(captureStopOnMarking, wxGBPosition(p + 2, 1), wxGBSpan(1, 3), wxEXPAND);
        grid->Add(new wxStaticLine(page), wxGBPosition(p + 3, 0), wxGBSpan(1, 4), wxEXPAND | wxTOP | wxBOTTOM, 4);
        // Rows p to p + 2 hold the check boxes and p + 3 the line, which makes p + 4 the first
        // free row.
        d = p + 4;
    }
    hardwareHeadChoice = new wxComboBox(page, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                                        readOnlyCombo);
    // Names are appended in head order, because handleHardwareEvent uses the selected entry
    // directly as the head number.
    for (int h = 0; h < SKRV_HEAD_COUNT; ++h) hardwareHeadChoice->Append(getHeadName(s, h));
    hardwareHeadChoice->SetSelection(0);
    grid->Add(hardwareHeadChoice, wxGBPosition(d, 0), wxGBSpan(1, 3), wxEXPAND);
    // The table holds addresses of the member pointers, and the loop stores the new controls
    // through them. Row d + 3 is left out for the separating line. The combos stay unselected
    // here; selectLaserController, selectZShifter and selectProcessController set them from the
    // stored names.
    const struct {
        const char *label;
        ExternalIOLibs *list;
        wxComboBox **choice;
        wxButton **configure;
        int row;
    } rows[] = {{"Additional laser control", laserControllerLibs, &laserChoice, &laserConfigure, d + 1},
                {"Z-Shifter", zShifterLibs, &zShifterChoice, &zShifterConfigure, d + 2},
                {"Process Controller", processControllerLibs, &processChoice[0], &processConfigure[0], d + 4},
                {"Process Controller", processControllerLibs, &processChoice[1], &processConfigure[1], d + 5},
                {"Process Controller", processControllerLibs, &processChoice[2], &processConfigure[2], d + 6},
                {"Process Controller", processControllerLibs, &processChoice[3], &processConfigure[3], d + 7}};
    for (const auto &r : rows) {
        grid->Add(new wxStaticText(page, wxID_ANY, translate(r.label) + ":"), wxGBPosition(r.row, 0), wxDefaultSpan,
                  wxALIGN_CENTER_VERTICAL);
        *r.choice = deviceCombo(page, r.list);
        grid->Add(*r.choice, wxGBPosition(r.row, 1), wxGBSpan(1, 2), wxEXPAND);
        *r.configure = new wxButton(page, wxID_ANY, translate("Configure"));
        grid->Add(*r.configure, wxGBPosition(r.row, 3));
    }
    // Separates the two devices that follow the head choice from the four process controllers,
    // which are numbered by themselves and do not change with the head.
    grid->Add(new wxStaticLine(page), wxGBPosition(d + 3, 0), wxGBSpan(1, 4), wxEXPAND | wxTOP | wxBOTTOM, 4);
    grid->AddGrowableCol(1);
    grid->AddGrowableCol(2);
}

// Builds a small project of its own that holds just the live image, and a canvas showing it. On
// failure it returns false before adding anything to the grid, and the caller closes up the rows;
// the rest of the page works without the preview.
bool DlgProjectSettings::buildCapturePreview(wxScrolledWindow *page, wxGridBagSizer *grid) {
    previewProject = allocProjectData();
    if (!previewProject) return false;
    if (initProjectData(init, previewProject) != RUVO_OK || !previewProject->rootGroup) {
        discardPreviewProject(previewProject);
        return false;
    }
    resetProjectData(previewProject, false, init);
    // The copies follow the reset so that they replace what it left behind. The preview then works
    // on its own settings, and later changes to the project's settings do not reach it through
    // this copy.
    previewProject->settings = project->settings;
    std::memcpy(previewProject->cardState, project->cardState, sizeof previewProject->cardState);
    // showUI is changed in a copy, which leaves the caller's init as it was. The address of the
    // copy goes to the live image and to the canvas, so it has to stay valid as long as they use
    // it.
    if (init) capturePreviewInitData = *init;
    capturePreviewInitData.showUI = PREVIEW_SHOW_UI;
    captureLiveImage = new entityLiveImage(&capturePreviewInitData, previewProject, previewProject->rootGroup);
    // Any picture will do until the camera shows its own.
    captureLiveImage->loadImageFile(joinPath(engineLibraryDir(), "icons/splash.png"), -20, 20, 40, 40);
    previewProject->rootGroup->addChild(captureLiveImage, nullptr, false, false);
    capturePreviewCanvas = previews().make2D(page, previewProject, &capturePreviewInitData, PREVIEW_STYLE);
    if (!capturePreviewCanvas) {
        // No preview maker: the page goes without its preview.
        captureLiveImage = nullptr;
        // The live image was already added to this project's root group, so the pointer to it is
        // cleared before the project goes. applyCaptureArea tests that pointer and does nothing
        // afterwards.
        discardPreviewProject(previewProject);
        return false;
    }
    capturePreviewLabel = new wxStaticText(page, wxID_ANY, translate("Preview") + ":");
    grid->Add(capturePreviewLabel, wxGBPosition(5, 0));
    capturePreviewCanvas->SetMinSize(wxSize(240, 240));
    grid->Add(capturePreviewCanvas, wxGBPosition(5, 1), wxGBSpan(10, 2), wxEXPAND);
    // The zoom buttons borrow the pictures of the existing zoom controls; where such a control is
    // absent, a 16 by 16 bitmap takes the place of the icon.
    captureZoomIn = new wxBitmapButton(page, wxID_ANY, uiZoomIn ? uiZoomIn->GetBitmapLabel() : wxBitmap(16, 16));
    captureZoomOut = new wxBitmapButton(page, wxID_ANY, uiZoomOut ? uiZoomOut->GetBitmapLabel() : wxBitmap(16, 16));
    captureZoomArea = new wxBitmapButton(page, wxID_ANY, uiZoomArea ? uiZoomArea->GetBitmapLabel() : wxBitmap(16, 16));
    grid->Add(captureZoomIn, wxGBPosition(5, 3));
    grid->Add(captureZoomOut, wxGBPosition(6, 3));
    grid->Add(captureZoomArea, wxGBPosition(7, 3));
    return true;
}

// Moves the preview's image to the area typed into the fields. It reads the fields and not the
// settings, and stores nothing, so it can run while the user is still editing. Without a preview
// it returns at once.
void DlgProjectSettings::applyCaptureArea() {
    if (!capturePreviewCanvas || !captureLiveImage) return;
    captureLiveImage->markStale();
    captureLiveImage->setArea(capturePosition[0]->GetValue(-2000, 2000), capturePosition[1]->GetValue(-2000, 2000),
                              captureSize[0]->GetValue(20, 2000), captureSize[1]->GetValue(20, 2000));
    // The rendering made for the earlier area is dropped and rebuilt before the canvas is
    // refreshed, so that the refresh has the new area to show.
    captureLiveImage->clearRendering();
    captureLiveImage->updateRendering(true, true);
    previews().refresh(capturePreviewCanvas);
}

// Shows the controller stored for hardwareHead, which must therefore be set beforehand. The entry
// is also remembered, as configureHeadDevice compares against it to find out whether the user has
// since picked a different plug-in.
void DlgProjectSettings::selectLaserController() {
    const int entry = deviceChoiceEntryOf(laserControllerLibs, project->settings.laserControllerName[hardwareHead]);
    select(laserChoice, entry);
    laserControllerSelection[hardwareHead] = entry;
}

void DlgProjectSettings::selectZShifter() {
    const int entry = deviceChoiceEntryOf(zShifterLibs, project->settings.zShifterName[hardwareHead]);
    select(zShifterChoice, entry);
    zShifterSelection[hardwareHead] = entry;
}

// Process controllers belong to no head: k, from 0 to 3, is the index for the stored name, the
// combo and the remembered entry alike.
void DlgProjectSettings::selectProcessController(int k) {
    const int entry = deviceChoiceEntryOf(processControllerLibs, project->settings.processControllerName[k]);
    select(processChoice[k], entry);
    processControllerSelection[k] = entry;
}

// Stores what the combo shows under the current hardwareHead, so it has to run before that number
// changes. Without the combo there is nothing to store.
void DlgProjectSettings::storeLaserController() {
    if (laserChoice) storeDeviceAndReopen(project, DEVICE_SLOT_LASER, hardwareHead, laserChoice->GetSelection());
}

void DlgProjectSettings::storeZShifter() {
    if (zShifterChoice) storeDeviceAndReopen(project, DEVICE_SLOT_ZSHIFTER, hardwareHead, zShifterChoice->GetSelection());
}

void DlgProjectSettings::storeProcessController(int k) {
    if (processChoice[k]) storeDeviceAndReopen(project, DEVICE_SLOT_PROCESS, k, processChoice[k]->GetSelection());
}

// Gives an empty string when the page was built without the camera part.
wxString DlgProjectSettings::getChosenVideoCapture() const {
    return videoChoice ? deviceChoicePath(videoLibs, videoChoice->GetSelection()) : wxString();
}

void DlgProjectSettings::configureProcessController(int k) {
    const int entry = processChoice[k]->GetSelection();
    if (entry < 0) return;
    // With entry 2 remembered and 3 now chosen, block k is freed and 3 is remembered. A second
    // click finds 3 equal to 3 and keeps the settings made in the meantime.
    if (entry != processControllerSelection[k]) {
        // A different plug-in must not receive the old plug-in's settings.
        processControllerSelection[k] = entry;
        drop(project, DEVICE_BLOCK_PROCESS + k);
    }
    // An entry without a plug-in opens no dialog, but the settings of the previous one have been
    // dropped by then.
    ExternalIOLib *lib = deviceChoicePlugin(processControllerLibs, entry);
    if (lib && projectSettingsHost.configureDevicePlugin)
        projectSettingsHost.configureDevicePlugin(this, lib, 600 + k, project, nullptr, k);
}

// Works like configureProcessController, for the laser controller or the Z-shifter of
// hardwareHead. Both the remembered entry and the settings block are picked by head, so a change
// on one head leaves the settings of the other heads alone.
void DlgProjectSettings::configureHeadDevice(bool laser) {
    wxComboBox *choice = laser ? laserChoice : zShifterChoice;
    int *remembered = laser ? &laserControllerSelection[hardwareHead] : &zShifterSelection[hardwareHead];
    const int entry = choice->GetSelection();
    if (entry < 0) return;
    if (entry != *remembered) {
        *remembered = entry;
        drop(project, (laser ? DEVICE_BLOCK_LASER : DEVICE_BLOCK_ZSHIFTER) + hardwareHead);
    }
    ExternalIOLib *lib = deviceChoicePlugin(laser ? laserControllerLibs : zShifterLibs, entry);
    if (lib && projectSettingsHost.configureDevicePlugin)
        projectSettingsHost.configureDevicePlugin(this, lib, (laser ? 200 : 400) + hardwareHead, project, nullptr,
                                                  hardwareHead);
}

// Returns true when the event is dealt with here and false when the caller should go on with it.
// As long as hardwareHeadChoice is null the page does not exist and nothing is handled.
bool DlgProjectSettings::handleHardwareEvent(wxWindow *source) {
    if (!hardwareHeadChoice) return false;
    if (source == hardwareHeadChoice) {
        // The combos still show the devices of the old head, so they are stored before
        // hardwareHead changes. In the reverse order, going from head 0 to head 1 would write head
        // 0's devices to head 1.
        storeLaserController();
        storeZShifter();
        // No selection gives -1, which must not become an array index; head 0 is taken instead.
        hardwareHead = hardwareHeadChoice->GetSelection() < 0 ? 0 : hardwareHeadChoice->GetSelection();
        selectLaserController();
        selectZShifter();
        updateControlStates();
        return true;
    }
    if (source == laserConfigure || source == zShifterConfigure) {
        configureHeadDevice(source == laserConfigure);
        return true;
    }
    for (int k = 0; k < 4; ++k) {
        if (source != processConfigure[k]) continue;
        configureProcessController(k);
        return true;
    }
    if (capturePreviewCanvas) {
        if (source == captureZoomIn) {
            // The two zoom factors nearly cancel out: 1.15 * 0.87 is 1.0005, so zooming in once
            // and out once ends almost at the starting scale.
            previews().zoomBy(capturePreviewCanvas, 1.15);
            return true;
        }
        if (source == captureZoomOut) {
            previews().zoomBy(capturePreviewCanvas, 0.87);
            return true;
        }
        if (source == captureZoomArea) {
            previews().zoomToEditingArea(capturePreviewCanvas);
            return true;
        }
        if (source == videoChoice || source == capturePosition[0] || source == capturePosition[1] ||
            source == captureSize[0] || source == captureSize[1]) {
            applyCaptureArea();
            // The choice's own reaction is its enabling, done already.
            return source != videoChoice;
        }
    }
    if (videoConfigure && source == videoConfigure) {
        const int entry = videoChoice->GetSelection();
        if (entry < 0) return true;
        ExternalIOLib *lib = deviceChoicePlugin(videoLibs, entry);
        // An entry without a plug-in marks the camera as not present and leaves the typed area
        // unchanged.
        if (!lib) {
            project->deviceRuntime.videoCapture.kind = 0;
            return true;
        }
        if (projectSettingsHost.configureDevicePlugin)
            projectSettingsHost.configureDevicePlugin(this, lib, 9, project, nullptr, -1);
        // The camera's picture size gives the height that keeps its aspect.
        openVideoCapture(project);
        const uint8_t *camera = project->deviceRuntime.videoCapture.section;
        const uint32_t width = sectionWord(camera, RUVO_VIDEO_INFO_WIDTH);
        const uint32_t height = sectionWord(camera, RUVO_VIDEO_INFO_HEIGHT);
        // A camera that is not open, or that reports no picture size, leaves the height as it was
        // typed.
        if (project->deviceRuntime.videoCapture.kind != 0 && width > 0 && height > 0) {
            const double widthMm = captureSize[0]->GetValue(20, 2000);
            captureSize[1]->SetValue(captureHeightFor(widthMm, width, height, captureSize[1]->GetValue(20, 2000)));
            // The height has to reach the settings here, because loadHeadSettings below refills
            // the capture fields from them and would bring back the old value. It is kept in
            // thousandths: 75 mm becomes 75000.
            project->settings.imageCaptureHeight = storedThousandths(captureSize[1]->GetValue(20, 2000), 20, 2000);
            applyCaptureArea();
        }
        loadHeadSettings();
        return true;
    }
    return false;
}
