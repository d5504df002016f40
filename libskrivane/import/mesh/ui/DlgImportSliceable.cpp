/*
 * Asks for the scale of a mesh import and, in the full form, whether the mesh becomes a ground
 * shape or is sliced into layers, and how. The constructor fills the form from the project, the
 * group and the engine flags, and updateControls then disables what the current choice does not
 * use. OnButton takes both the changes of the controls and OK, which copies the fields into
 * answers. A static object registers askMesh as the dialog function; askMesh runs the dialog
 * modally and hands the answers to its caller.
 */
#include "import/mesh/ui/DlgImportSliceable.h"

#include <wx/checkbox.h>
#include <wx/gbsizer.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/spinctrl.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include <cmath>

#include "elements/entitySliceGroup.h"
#include "model/elements/entityTreeFunctions.h"
#include "model/machineSettings.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_controls.h"
#include "model/engine_init_data.h"

namespace {

// OnButton treats ID_SCALE to ID_TILE_SIZE as one unbroken run of number fields, so a new number
// field belongs inside it. ID_OTHER stays outside and is shared by the controls that need no
// range.
enum {
    ID_SCALE = wxID_HIGHEST + 1,
    ID_DISTANCE,
    ID_OFFSET,
    ID_REDUCTION,
    ID_CLOSE,
    ID_TILE_SIZE,
    ID_OTHER,
};

struct floatRange {
    double min, max;
};
// Limits for checking a single field. OnButton repeats them as literals for OK, so both places
// have to change together; the default case serves ID_TILE_SIZE.
floatRange rangeOf(int id) {
    switch (id) {
        case ID_SCALE:
            return {0.001, 250};
        case ID_DISTANCE:
        case ID_OFFSET:
            return {0.00001, 100};
        case ID_REDUCTION:
            return {0, 44.999999};
        case ID_CLOSE:
            return {0, 10};
        default:
            return {1, 1000};
    }
}

}  // namespace

DlgImportSliceable::DlgImportSliceable(projectData *projectPtr, wxWindow *, const wxString &title, bool sliceOptions,
                                       entitySliceGroup *group, engineInitData *engine)
    : DlgImportBase(nullptr, title, engine), project(projectPtr), withSliceOptions(sliceOptions) {
    reduced = engine && (engine->intFlags & MESH_INIT_GROUND_ONLY);
    threeD = is3DEnabled(project, engine);
    auto *panel = new wxPanel(this);
    auto *grid = new wxGridBagSizer(4, 4);
    int row = 0;
    // label, field and unit fill columns 0, 1 and 2 of the current row and leave row alone, so the
    // caller steps it once the row is complete. line steps it by itself.
    auto label = [&](const char *text) {
        auto *l = new wxStaticText(panel, wxID_ANY, translate(text));
        grid->Add(l, wxGBPosition(row, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
        return l;
    };
    auto unit = [&](const char *text) {
        auto *u = new wxStaticText(panel, wxID_ANY, translate(text));
        grid->Add(u, wxGBPosition(row, 2), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
        return u;
    };
    auto field = [&](int id, double value, int decimals) {
        auto *f = new ruvoFloatCtrl(panel, id, value, decimals, wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
        grid->Add(f, wxGBPosition(row, 1), wxDefaultSpan, wxEXPAND);
        // The handler runs long after this lambda has returned, so it holds a copy of id and not a
        // reference.
        f->Bind(wxEVT_KILL_FOCUS, [this, id](wxFocusEvent &e) { onFocusLost(e, id); });
        return f;
    };
    auto line = [&]() {
        grid->Add(new wxStaticLine(panel), wxGBPosition(row++, 0), wxGBSpan(1, 3), wxEXPAND | wxTOP | wxBOTTOM, 4);
    };

    // Kept in thousandths: 25400 shows as 25.4. A stored 0 counts as no value and gives 10.
    const uint32_t stored = project ? project->machine.meshImportScale : 0;
    label("Import Scale Factor");
    scaleField = field(ID_SCALE, stored ? stored / 1000.0 : 10.0, 3);
    ++row;

    // The controls below exist only in this form. updateControls and OnButton test the same two
    // flags before they touch them and must stay in step with this condition.
    if (withSliceOptions && !reduced) {
        const sliceGroupParams *p = group ? &group->params : nullptr;
        line();
        // wxRB_GROUP opens a set that sliceButton joins. topDownButton opens another one further
        // down, so choosing a direction leaves this choice alone.
        groundButton = new wxRadioButton(panel, ID_OTHER, translate("Use as ground shape for working area"),
                                         wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
        grid->Add(groundButton, wxGBPosition(row++, 0), wxGBSpan(1, 3));
        sliceButton = new wxRadioButton(panel, ID_OTHER, translate("Slice into layers"));
        sliceButton->SetValue(true);
        grid->Add(sliceButton, wxGBPosition(row++, 0), wxGBSpan(1, 3));

        // sliceRows, tileRows and real3DRow collect the windows that updateControls switches
        // together; a control left out of them would stay enabled when slicing is off.
        sliceRows.push_back(label("Slice distance"));
        // A group that never had a layer thickness (0: "take the last one
        // applied", and none was) would show 0, which OK turns into the
        // smallest distance and a mesh of a million layers: it offers 1 mm.
        distanceField = field(ID_DISTANCE, p && p->sliceDistance ? p->sliceDistance / 100000.0 : 1.0, 5);
        sliceRows.push_back(distanceField);
        sliceRows.push_back(unit("mm"));
        ++row;
        sliceRows.push_back(label("Start offset"));
        // The group counts in 1/100000 mm: a startOffset of 25000 shows as 0.25, which is also the
        // value offered without a group.
        offsetField = field(ID_OFFSET, p ? p->startOffset / 100000.0 : 0.25, 5);
        sliceRows.push_back(offsetField);
        sliceRows.push_back(unit("mm"));
        ++row;
        sliceRows.push_back(label("Reduction"));
        // The divisor is a million here and for the closing distance, so 1500 shows as 0.0015.
        reductionField = field(ID_REDUCTION, p ? p->reduction / 1000000.0 : 0.0015, 6);
        sliceRows.push_back(reductionField);
        ++row;
        sliceRows.push_back(label("Close lines"));
        closeField = field(ID_CLOSE, p ? p->closeDistance / 1000000.0 : 0.001, 6);
        sliceRows.push_back(closeField);
        sliceRows.push_back(unit("mm"));
        ++row;
        sliceRows.push_back(label("Slice Direction"));
        auto *directions = new wxBoxSizer(wxHORIZONTAL);
        topDownButton = new wxRadioButton(panel, ID_OTHER, translate("Top To Bottom"), wxDefaultPosition,
                                          wxDefaultSize, wxRB_GROUP);
        bottomUpButton = new wxRadioButton(panel, ID_OTHER, translate("Bottom To Top"));
        // Without a group the direction starts as bottom to top.
        const bool topDown = p && (p->sliceFlags & SLICE_FLAG_TOP_TO_BOTTOM);
        topDownButton->SetValue(topDown);
        bottomUpButton->SetValue(!topDown);
        directions->Add(topDownButton);
        directions->Add(bottomUpButton, 0, wxLEFT, 8);
        grid->Add(directions, wxGBPosition(row++, 1), wxGBSpan(1, 2));
        sliceRows.push_back(topDownButton);
        sliceRows.push_back(bottomUpButton);
        real3DRow.push_back(label("Real 3D"));
        real3DBox = new wxCheckBox(panel, ID_OTHER, translate("Make use of Z-coordinate"));
        // A group that carries the flag still shows an empty box when 3D is not enabled.
        real3DBox->SetValue(threeD && p && (p->sliceFlags & SLICE_FLAG_REAL_3D));
        grid->Add(real3DBox, wxGBPosition(row++, 1), wxGBSpan(1, 2));
        real3DRow.push_back(real3DBox);
        line();
        tilesBox = new wxCheckBox(panel, ID_OTHER, translate("Split to tiles"));
        tilesBox->SetValue(p && (p->sliceFlags & SLICE_FLAG_TILES));
        grid->Add(tilesBox, wxGBPosition(row++, 0), wxGBSpan(1, 3));
        sliceRows.push_back(tilesBox);
        tileRows.push_back(label("Tile size"));
        // Tile sizes are held in thousandths of a millimetre: 20000 shows as 20.
        tileSizeField = field(ID_TILE_SIZE, p ? p->tileSize / 1000.0 : 20.0, 3);
        tileRows.push_back(tileSizeField);
        tileRows.push_back(unit("mm"));
        ++row;
        tileRows.push_back(label("Tile skip size"));
        tileSkipSpin = new ruvoSpinCtrl(panel, ID_OTHER, p ? p->tileSkip : 0, 2, 100);
        grid->Add(tileSkipSpin, wxGBPosition(row++, 1), wxDefaultSpan, wxEXPAND);
        tileRows.push_back(tileSkipSpin);
        line();
        // Never preselected: a cleaner is a choice for this import only.
        cleanBox = new wxCheckBox(panel, ID_OTHER, translate("Clean between slices"));
        grid->Add(cleanBox, wxGBPosition(row++, 0), wxGBSpan(1, 3));
        sliceRows.push_back(cleanBox);
        // Command events climb from the panel to the dialog, so one handler serves all these
        // buttons. Their id is ID_OTHER, which takes OnButton past the range check to
        // updateControls.
        Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent &e) { OnButton(e.GetId()); });
        Bind(wxEVT_CHECKBOX, [this](wxCommandEvent &e) { OnButton(e.GetId()); });
    }
    grid->AddGrowableCol(1);
    panel->SetSizer(grid);
    auto *top = new wxBoxSizer(wxVERTICAL);
    top->Add(panel, 1, wxEXPAND | wxALL, 4);
    top->Add(new wxStaticLine(this), 0, wxEXPAND | wxLEFT | wxRIGHT, 4);
    addButtonSizer(this, top, wxOK);
    bindButtons();
    // Needs the finished controls, and sets the enabled state the dialog opens with.
    updateControls();
    SetSizerAndFit(top);
    Centre(wxBOTH);
    Raise();
}

void DlgImportSliceable::updateControls() {
    if (!withSliceOptions || reduced) return;
    const bool slicing = sliceButton->GetValue();
    // The tile fields need both choices: with the ground shape selected they are disabled although
    // the tiles box keeps its tick.
    const bool tiles = tilesBox->GetValue() && slicing;
    for (wxWindow *w : sliceRows) w->Enable(slicing);
    for (wxWindow *w : tileRows) w->Enable(tiles);
    for (wxWindow *w : real3DRow) w->Enable(slicing && threeD);
    // OnButton reads this box even while it is disabled, so the tick itself has to go.
    if (!threeD) real3DBox->SetValue(false);
}

int DlgImportSliceable::ShowModal() {
    Show();
    Raise();
    return DlgBase::ShowModal();
}

void DlgImportSliceable::OnButton(int id) {
    if (id == wxID_OK) {
        // Reading with a range keeps the result inside it: a slice distance of 0 comes back as
        // 0.00001.
        answers.scaleFactor = scaleField->GetValue(0.001, 250);
        if (reduced) {
            answers.importTarget = MESH_TARGET_GROUND_SHAPE;
        } else if (withSliceOptions) {
            answers.sliceDistance = distanceField->GetValue(0.00001, 100);
            answers.startOffset = offsetField->GetValue(0.00001, 100);
            answers.reduction = reductionField->GetValue(0, 44.999999);
            answers.closeDistance = closeField->GetValue(0, 10);
            // Built from zero, so flags the group had beyond these four are not carried into the
            // answers.
            uint32_t f = 0;
            if (topDownButton->GetValue()) f |= SLICE_FLAG_TOP_TO_BOTTOM;
            if (tilesBox->GetValue()) f |= SLICE_FLAG_TILES;
            if (cleanBox->GetValue()) f |= SLICE_FLAG_ADD_CLEANER;
            if (real3DBox->GetValue()) f |= SLICE_FLAG_REAL_3D;
            answers.sliceFlags = f;
            answers.tileSize = tileSizeField->GetValue(1, 1000);
            answers.tileSkip = uint8_t(tileSkipSpin->GetValue());
            // Adding 0.5 before floor rounds to the nearest thousandth: 2.54 is stored as 2540
            // even if the product falls just below it.
            if (project) project->machine.meshImportScale = uint32_t(std::floor(answers.scaleFactor * 1000 + 0.5));
            answers.importTarget = sliceButton->GetValue() ? MESH_TARGET_SLICES : MESH_TARGET_GROUND_SHAPE;
        } else {
            answers.importTarget = MESH_TARGET_SLICES;
        }
        if (project) saveMachineSettings(init, &project->machine);
        // EndModal may be called only while the modal loop runs; a dialog opened with Show alone
        // is hidden instead.
        if (IsModal())
            EndModal(wxID_OK);
        else
            Hide();
        return;
    }
    // These forms have no controls that depend on each other, and their scale is read with its
    // range on OK.
    if (reduced || !withSliceOptions) return;
    if (id >= ID_SCALE && id <= ID_TILE_SIZE) {
        if (auto *f = dynamic_cast<ruvoFloatCtrl *>(FindWindow(id))) {
            const floatRange r = rangeOf(id);
            // The returned number is dropped; the call is made for its effect on the field.
            f->GetValue(r.min, r.max);
        }
    }
    updateControls();
}

namespace {

void askMesh(wxWindow *owner, projectData *project, const wxString &title, bool withSliceOptions,
             entitySliceGroup *group, engineInitData *engine, meshImportAnswers *answers) {
    (void)owner;
    DlgImportSliceable dialog(project, nullptr, title, withSliceOptions, group, engine);
    // The result of ShowModal is not looked at, so the caller learns the outcome from the answers
    // alone.
    dialog.ShowModal();
    *answers = dialog.answers;
}

// The constructor of the one static object stores askMesh during static initialisation, so
// importing code can open the dialog through meshImportDialog() without naming this class.
struct meshDialogHook {
    meshDialogHook() { meshImportDialog() = &askMesh; }
} registerMeshDialog;

}  // namespace
