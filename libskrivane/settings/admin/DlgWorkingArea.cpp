/*
 * Lets the user edit four millimetre values next to a small view drawn from a private project. The
 * constructor copies the rectangle, puts it into that project through buildPreviewProject and only
 * then asks the preview maker for the view. While the dialog is open, a confirmed input goes
 * through onCommand into the private project and the view is redrawn; rect itself changes only on
 * OK. The view depends on the private project, so the destructor has to take the view down first.
 */
#include "settings/admin/DlgWorkingArea.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/gbsizer.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include <cmath>
#include <cstring>

#include "model/projectData.h"
#include "ruvo_controls.h"
#include "settings/admin/adminServices.h"
#include "dialogs/DlgBase.h"
#include "dialogs/previewMaker.h"

namespace {

// In micrometres this is 1000000000, which still fits an int32_t; a limit above about 2147483 mm
// would overflow in micrometres().
constexpr double POSITION_LIMIT = 1000000.0;
// One micrometre, the smallest size that does not round to zero in micrometres().
constexpr double SIZE_MIN = 0.001;
constexpr uint32_t PREVIEW_SHOW_UI = 0x8800;  // no logo, no context menu

int32_t micrometres(double mm) { return static_cast<int32_t>(std::lround(mm * 1000.0)); }

// Same order as the enum field, since one index serves labels, inputs and rect.
const char *const LABELS[4] = {"Field left Position", "Field upper Position", "Field width", "Field height"};

}  // namespace

int (*DlgWorkingArea::initPreviewProject)(const engineInitData *, projectData *) = &initProjectData;

// Meant to be shown with ShowModal, as onCommand leaves through EndModal. A head index outside the
// valid range falls back to head 0, because head is used unchecked as an array index later on.
DlgWorkingArea::DlgWorkingArea(wxWindow *parent, const wxString &title, const double rectangle[4], int accuracy,
                               projectData *project, engineInitData *callerInit, int headIndex)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      head(headIndex < 0 || headIndex >= SKRV_HEAD_COUNT ? 0 : headIndex),
      init(callerInit) {
    // The size is taken from the member array; the parameter rectangle is only a pointer, whose
    // sizeof would be that of an address.
    std::memcpy(rect, rectangle, sizeof rect);
    auto *panel = new wxPanel(this);
    auto *grid = new wxGridBagSizer(4, 4);
    grid->Add(0, 0, wxGBPosition(0, 0));
    for (int f = 0; f < 4; ++f) {
        grid->Add(new wxStaticText(panel, wxID_ANY, LABELS[f]), wxGBPosition(f + 1, 0), wxDefaultSpan,
                  wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
        // The on-screen keyboard stays off here.
        inputs[f] = new ruvoFloatCtrl(panel, kInputBase + f, rect[f], accuracy, wxDefaultPosition, wxDefaultSize,
                                      wxTE_PROCESS_ENTER, 0);
        inputs[f]->Bind(wxEVT_KILL_FOCUS, &DlgWorkingArea::onFocusLost, this);
        grid->Add(inputs[f], wxGBPosition(f + 1, 1), wxDefaultSpan, wxEXPAND);
        grid->Add(new wxStaticText(panel, wxID_ANY, "mm"), wxGBPosition(f + 1, 2), wxDefaultSpan,
                  wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    }
    // Grid row of the separator line: 5 directly below the inputs, or 11 when the preview takes up
    // rows 5 to 10.
    int lastRow = 5;
    previewProject = allocProjectData();
    // Kept apart from the allocation because the clean-up differs: a project that was allocated
    // but not initialised is only freed, an initialised one is released first.
    const bool previewProjectMade = previewProject && initPreviewProject(callerInit, previewProject) == 1;
    if (previewProjectMade) {
        buildPreviewProject(project);
        // Works on a copy, so the changed showUI does not reach the engine data of the main view.
        // The copy is a member because its address is handed to the preview.
        if (engineInitPtr) previewInit = *engineInitPtr;
        previewInit.showUI = PREVIEW_SHOW_UI;
        preview = previews().make2D(panel, previewProject, &previewInit, wxBORDER_SIMPLE);
    }
    if (preview) {
        grid->Add(new wxStaticText(panel, wxID_ANY, "Preview"), wxGBPosition(5, 0), wxDefaultSpan, wxLEFT, 4);
        preview->SetMinSize(wxSize(250, 220));
        preview->SetSize(250, 220);
        grid->Add(preview, wxGBPosition(5, 1), wxGBSpan(6, 1), wxEXPAND);
        const char *icons[3] = {"zoomin", "zoomout", "zoomworkarea"};
        const char *fallback[3] = {"+", "-", "[ ]"};
        const int ids[3] = {kZoomInId, kZoomOutId, kZoomAreaId};
        for (int i = 0; i < 3; ++i) {
            // Without a usable icon the button falls back to a short text, so the zoom commands
            // stay reachable.
            const wxBitmap bitmap = adminHost.icon ? adminHost.icon(icons[i]) : wxNullBitmap;
            wxButton *button = bitmap.IsOk() ? static_cast<wxButton *>(new wxBitmapButton(panel, ids[i], bitmap))
                                             : new wxButton(panel, ids[i], fallback[i], wxDefaultPosition,
                                                            wxSize(40, -1));
            grid->Add(button, wxGBPosition(5 + i, 2));
        }
        lastRow = 11;
    } else if (previewProject) {
        // No maker registered: the private project made for it goes again.
        if (previewProjectMade) releaseProjectData(previewProject);
        freeProjectData(previewProject);
        previewProject = nullptr;
    }
    grid->Add(new wxStaticLine(panel), wxGBPosition(lastRow, 0), wxGBSpan(1, 3), wxEXPAND);
    grid->AddGrowableCol(1);
    panel->SetSizer(grid);

    auto *top = new wxBoxSizer(wxVERTICAL);
    top->Add(panel, 1, wxALL | wxEXPAND, 4);
    addButtonSizer(this, top, wxOK | wxCANCEL);
    SetSizerAndFit(top);
    Centre();
    // Done after the layout, when the view has its size. The factor 0.87, the same as for the
    // zoom-out button, leaves a margin around the areas.
    if (preview) {
        previews().zoomToWorkingAreas(preview);
        previews().zoomBy(preview, 0.87);
    }
    Bind(wxEVT_BUTTON, &DlgWorkingArea::onCommand, this);
    Bind(wxEVT_TEXT_ENTER, &DlgWorkingArea::onCommand, this);
}

// The base class deletes child windows only after this body has run, when the private project
// would already be gone. The preview is therefore detached and destroyed here before the project
// is released and freed.
DlgWorkingArea::~DlgWorkingArea() {
    if (preview) {
        previews().detachProject(preview);
        preview->Destroy();
        preview = nullptr;
    }
    if (previewProject) {
        releaseProjectData(previewProject);
        freeProjectData(previewProject);
    }
}

// The preview draws like the main view: the caller's working areas, editing
// area, grid and colours, with the edited head's area replaced. The private
// project starts as a copy of the caller's settings rather than through a
// project reset, which would also forget the linked-file watches of the main
// project.
void DlgWorkingArea::buildPreviewProject(const projectData *source) {
    // Without a source the private project keeps what its initialisation gave it.
    if (source) {
        previewProject->settings = source->settings;
        std::memcpy(previewProject->cardState, source->cardState, sizeof previewProject->cardState);
    }
    // A head without an open card is drawn too, so the edited field shows.
    if (previewProject->cardState[head] == 0) previewProject->cardState[head] = 1;
    // Has to follow the copy above, which would otherwise overwrite the edited rectangle with the
    // caller's.
    projectSettings &s = previewProject->settings;
    s.fieldOffsetX[head] = micrometres(rect[FIELD_LEFT]);
    s.fieldOffsetY[head] = micrometres(rect[FIELD_UPPER]);
    s.fieldSizeX[head] = micrometres(rect[FIELD_WIDTH]);
    s.fieldSizeY[head] = micrometres(rect[FIELD_HEIGHT]);
}

// Positions may be negative, sizes start at one micrometre.
double DlgWorkingArea::limited(int f) {
    return f == FIELD_LEFT || f == FIELD_UPPER ? inputs[f]->GetValue(-POSITION_LIMIT, POSITION_LIMIT)
                                               : inputs[f]->GetValue(SIZE_MIN, POSITION_LIMIT);
}

void DlgWorkingArea::getRectangle(double out[4]) const { std::memcpy(out, rect, sizeof rect); }

void DlgWorkingArea::onFocusLost(wxFocusEvent &event) {
    // Passes the input's id on in an Enter event, so that onCommand updates the preview the same
    // way for both.
    wxCommandEvent command(wxEVT_TEXT_ENTER, event.GetId());
    command.SetEventObject(event.GetEventObject());
    GetEventHandler()->ProcessEvent(command);
    event.Skip();
}

void DlgWorkingArea::onCommand(wxCommandEvent &event) {
    const int id = event.GetId();
    if (id == wxID_OK) {
        // Reads all four inputs again, so the result does not depend on whether each was confirmed
        // or a preview exists. Cancel leaves rect as it came in.
        for (int f = 0; f < 4; ++f) rect[f] = limited(f);
        EndModal(wxID_OK);
        return;
    }
    if (id == wxID_CANCEL) {
        EndModal(wxID_CANCEL);
        return;
    }
    // From here on everything serves the preview only; without one, typed values simply wait in
    // the inputs until OK.
    if (!preview) return;
    if (id == kZoomInId) {
        previews().zoomBy(preview, 1.15);
    } else if (id == kZoomOutId) {
        previews().zoomBy(preview, 0.87);
    } else if (id == kZoomAreaId) {
        previews().zoomToWorkingAreas(preview);
    } else if (id >= kInputBase && id < kInputBase + 4) {
        // Id 6412 gives f = 2, the width; with 12.5 typed, 12500 goes into fieldSizeX of the
        // edited head. The pointer table must keep the order of the enum field.
        const int f = id - kInputBase;
        const int32_t value = micrometres(limited(f));
        projectSettings &s = previewProject->settings;
        int32_t *field[4] = {&s.fieldOffsetX[head], &s.fieldOffsetY[head], &s.fieldSizeX[head], &s.fieldSizeY[head]};
        *field[f] = value;
        previews().refresh(preview);
    }
}
