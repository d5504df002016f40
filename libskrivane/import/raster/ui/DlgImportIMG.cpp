/*
 * Shows the picture import's choices beside a small live preview and writes them into the
 * process-wide settings. The constructor fills the controls from those settings, and slider, spin,
 * box, radio and button events meet in onControl. Turns, the pen and the kind go into the settings
 * at once and stay there after Cancel; the other values live in their controls until OK calls
 * storeAll. After a change that shows in the picture, updatePreview rebuilds the preview from an
 * untouched reduced copy. The import code reaches the dialog through a hook that is set when the
 * program's static objects are built.
 */
#include "import/raster/ui/DlgImportIMG.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include <algorithm>

#include "drvx/drvx_gfx.h"
#include "import/raster/rasterImport.h"
#include "model/error_text.h"
#include "model/penData.h"
#include "model/resource_bundle.h"
#include "dialogs/penComboBox.h"
#include "ruvo_controls.h"
#include "ruvo_error.h"
#include "model/engine_init_data.h"

namespace {

// Kept untranslated and passed through translate when the dialog is built. The order is tied to
// correction(), to the ids counted from ID_BRIGHTNESS and to the argument order in updatePreview;
// a change in one place needs the same change in the others.
const char *const correctionNames[6] = {"Brightness",       "Contrast",         "Gamma",
                                        "Correction Red", "Correction Green", "Correction Blue"};

// Gives the setting itself, so that a loop can both read and write the six corrections. The index
// must be 0 to 5 and is not checked.
int32_t &correction(imageImportSettings &s, int i) {
    int32_t *values[6] = {&s.brightness, &s.contrast, &s.gamma, &s.red, &s.green, &s.blue};
    return *values[i];
}

// Returns pixels of its own for each angle. The unturned case needs Copy, because a plain wxImage
// copy shares its pixels and the preview's inversion and corrections, which work in place, would
// then change the base picture.
wxImage turned(const wxImage &picture, int rotation) {
    switch (rotation) {
        case 90:
            return picture.Rotate90(true);
        case 180:
            return picture.Rotate180();
        case -90:
            return picture.Rotate90(false);
        default:
            return picture.Copy();
    }
}

}  // namespace

DlgImportIMG::DlgImportIMG(wxWindow *owner, const wxString &title, projectData *projectIn, const wxImage &picture,
                           engineInitData *engine)
    : DlgImportBase(owner, title, engine), project(projectIn) {
    imageImportSettings &s = currentImageImportSettings();
    // The picture arrives unturned, so a turn left from an earlier import must not apply to it.
    s.rotation = 0;
    pictureWidth = picture.GetWidth();
    pictureHeight = picture.GetHeight();
    const int longest = std::max(pictureWidth, pictureHeight);
    // The preview works on a copy of at most 360 pixels a side, which keeps the recalculation
    // after each slider move short. 3600 x 1200 has the factor 10 and becomes 360 x 120; for 7200
    // x 10 the short side would be cut to 0, so it is held at 1.
    if (longest > 360) {
        const double factor = double(longest) / 360.0;
        base = picture.Scale(std::max(1, int(pictureWidth / factor)), std::max(1, int(pictureHeight / factor)),
                             wxIMAGE_QUALITY_HIGH);
    } else {
        base = picture.Copy();
    }
    collectPenColours(project, colours);
    // With this engine flag only the point cloud is offered. The other kinds' radio buttons, the
    // resolution and the grey box are then not created, which is why later code tests those
    // pointers before using them. The kind is changed in the shared settings too, so that the
    // selection further down finds the matching button.
    const bool cloudOnly = engine && (engine->intFlags & 0x1);
    if (cloudOnly) s.flags = (s.flags & ~IMAGE_IMPORT_KIND_MASK) | IMAGE_IMPORT_AS_POINT_CLOUD;

    // Two columns: the picture's corrections, turning and preview on the
    // left, what it becomes on the right. Stacked, the rows made the dialog
    // taller than a 768-pixel screen.
    auto *top = new wxBoxSizer(wxVERTICAL);
    auto *columns = new wxBoxSizer(wxHORIZONTAL);
    auto *picturePart = new wxBoxSizer(wxVERTICAL);
    auto *kindPart = new wxBoxSizer(wxVERTICAL);
    auto *grid = new wxFlexGridSizer(3, 4, 4);
    for (int i = 0; i < 6; ++i) {
        grid->Add(new wxStaticText(this, wxID_ANY, translate(correctionNames[i])), 0, wxALIGN_CENTER_VERTICAL);
        // Slider and spin control get the same id on purpose: onControl derives the row from it
        // and needs the event's source to tell the two apart.
        sliders[i] = new wxSlider(this, ID_BRIGHTNESS + i, correction(s, i), -100, 100);
        spins[i] = new ruvoSpinCtrl(this, ID_BRIGHTNESS + i, correction(s, i), -100, 100, wxDefaultPosition,
                                    wxSize(56, -1), wxSP_ARROW_KEYS | wxTE_PROCESS_ENTER);
        grid->Add(sliders[i], 1, wxEXPAND);
        grid->Add(spins[i]);
    }
    grid->AddGrowableCol(1);
    picturePart->Add(grid, 0, wxEXPAND | wxALL, 4);
    previewView = new wxStaticBitmap(this, wxID_ANY, wxBitmap(base));
    // Room for the preview turned either way, so that a turn never needs
    // more than the dialog has.
    const int previewSide = std::max(base.GetWidth(), base.GetHeight());
    previewView->SetMinSize(wxSize(previewSide, previewSide));

    auto *row = new wxBoxSizer(wxHORIZONTAL);
    invertBox = new wxCheckBox(this, ID_INVERT, translate("Invert"));
    invertBox->SetValue(s.flags & IMAGE_IMPORT_INVERT);
    row->Add(invertBox, 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    // As narrow as the arrow allows, never narrower: a button below the
    // width of its frame is drawn with a negative inner width.
    row->Add(new wxButton(this, ID_TURN_LEFT, wxString::FromUTF8("\u21b6"), wxDefaultPosition, wxDefaultSize,
                          wxBU_EXACTFIT),
             0, wxALL, 4);
    row->Add(new wxButton(this, ID_TURN_RIGHT, wxString::FromUTF8("\u21b7"), wxDefaultPosition, wxDefaultSize,
                          wxBU_EXACTFIT),
             0, wxALL, 4);
    row->Add(new wxStaticText(this, wxID_ANY, translate("Size")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    row->Add(new wxStaticText(this, wxID_ANY, wxString::Format("%d x %d px", pictureWidth, pictureHeight)), 0,
             wxALIGN_CENTER_VERTICAL | wxALL, 4);
    picturePart->Add(row);
    picturePart->Add(previewView, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 4);
    columns->Add(picturePart, 1, wxEXPAND);
    columns->Add(new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_VERTICAL), 0,
                 wxEXPAND | wxALL, 4);
    columns->Add(kindPart, 0, wxEXPAND);

    auto *kinds = new wxFlexGridSizer(4, 4, 4);
    // Adds one row to the four-column grid and fills it up with spacers. The grid simply takes
    // cells in order, so without them a row of three, such as the resolution, would pull the next
    // row's first control up beside it. Controls given a group are collected there, to be enabled
    // and disabled together.
    auto line = [&](std::initializer_list<wxWindow *> controls, std::vector<wxWindow *> *group) {
        int n = 0;
        for (wxWindow *c : controls) {
            kinds->Add(c, 0, wxALIGN_CENTER_VERTICAL);
            if (group) group->push_back(c);
            ++n;
        }
        for (; n < 4; ++n) kinds->AddSpacer(0);
    };
    auto label = [&](const wxString &text) { return new wxStaticText(this, wxID_ANY, text); };
    if (!cloudOnly) {
        // wxRB_GROUP opens the group that the following radio buttons join. When this button is
        // not made, the point cloud button has to open the group itself.
        scannerRadio = new wxRadioButton(this, ID_KIND_SCANNER, translate("Use as scanner bitmap"), wxDefaultPosition,
                                         wxDefaultSize, wxRB_GROUP);
        line({scannerRadio}, nullptr);
        colourRadio = new wxRadioButton(this, ID_KIND_COLOUR, translate("Use as coloured scanner bitmap"));
        line({colourRadio}, nullptr);
        lightTableRadio = new wxRadioButton(this, ID_KIND_LIGHT_TABLE, translate("Use as light-table image"));
        line({lightTableRadio}, nullptr);
        resolutionSpin = new ruvoSpinCtrl(this, ID_RESOLUTION, s.resolutionDpi, 9, 10000, wxDefaultPosition,
                                          wxSize(56, -1), wxSP_ARROW_KEYS | wxTE_PROCESS_ENTER);
        line({label(translate("Resolution") + ":"), resolutionSpin, label(translate("dpi"))}, &lightTableControls);
        greyBox = new wxCheckBox(this, ID_GREYSCALE, translate("Greyscale"));
        greyBox->SetValue(s.flags & IMAGE_IMPORT_GREYSCALE);
        line({greyBox}, &lightTableControls);
    }
    cloudRadio = new wxRadioButton(this, ID_KIND_CLOUD, translate("Point cloud"), wxDefaultPosition, wxDefaultSize,
                                   cloudOnly ? wxRB_GROUP : 0);
    line({cloudRadio}, nullptr);
    penChooser = new drvxPenComboBox(this, ID_PEN, 0, project, wxDefaultSize);
    line({label(translate("Assign to pen") + ":"), penChooser}, &cloudControls);
    overlapField = new ruvoFloatCtrl(this, ID_OVERLAP, s.overlapPercent, 2, wxDefaultPosition, wxDefaultSize,
                                     wxTE_PROCESS_ENTER);
    line({label(translate("Overlap dots") + ":"), overlapField, label("%")}, &cloudControls);
    // The same fallback as in the import: without a stored size, 400 pixels are offered as 40 mm.
    const double width = s.cloudWidth > 0.0 ? s.cloudWidth : pictureWidth / 10.0;
    const double height = s.cloudHeight > 0.0 ? s.cloudHeight : pictureHeight / 10.0;
    widthField = new ruvoFloatCtrl(this, ID_CLOUD_WIDTH, width, 4, wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    heightField =
        new ruvoFloatCtrl(this, ID_CLOUD_HEIGHT, height, 4, wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    line({label(translate("Resulting size") + ":"), widthField, heightField, label("mm")}, &cloudControls);
    keepAspectBox = new wxCheckBox(this, ID_KEEP_ASPECT, translate("Keep aspect ratio") + ":");
    keepAspectBox->SetValue(s.flags & IMAGE_IMPORT_KEEP_ASPECT);
    line({keepAspectBox}, &cloudControls);
    orientationChoice = new wxChoice(this, ID_ORIENTATION);
    orientationChoice->Append("horizontal");
    orientationChoice->Append("upright");
    orientationChoice->SetSelection((s.flags & IMAGE_IMPORT_UPRIGHT) ? 1 : 0);
    line({label(translate("Orientation") + ":"), orientationChoice}, &cloudControls);
    layerSpin = new ruvoSpinCtrl(this, ID_LAYERS, s.layerCount, 1, 6, wxDefaultPosition, wxSize(56, -1),
                                 wxSP_ARROW_KEYS | wxTE_PROCESS_ENTER);
    line({label(translate("Brightness layers") + ":"), layerSpin}, &cloudControls);
    distanceField = new ruvoFloatCtrl(this, ID_LAYER_DISTANCE, s.layerDistance, 4, wxDefaultPosition, wxDefaultSize,
                                      wxTE_PROCESS_ENTER);
    // In a group of its own, because the distance matters only with more than one layer, while the
    // rows above apply to any point cloud.
    line({label(translate("Brightness layer distance") + ":"), distanceField, label("mm")}, &layerControls);
    kindPart->Add(kinds, 0, wxALL, 4);
    auto *levels = new wxBoxSizer(wxHORIZONTAL);
    // The six levels in two rows of three, as narrow as the fields above.
    auto *levelGrid = new wxGridSizer(2, 3, 2, 2);
    wxStaticText *levelLabel = label(translate("Layer levels") + ":");
    levels->Add(levelLabel, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    layerControls.push_back(levelLabel);
    for (int i = 0; i < 6; ++i) {
        levelSpins[i] = new ruvoSpinCtrl(this, ID_LEVELS + i, s.layerLevels[i], 1, 100, wxDefaultPosition,
                                         wxSize(56, -1), wxSP_ARROW_KEYS | wxTE_PROCESS_ENTER);
        levelGrid->Add(levelSpins[i]);
    }
    levels->Add(levelGrid, 0, wxRIGHT, 2);
    wxStaticText *percent = label("%");
    levels->Add(percent, 0, wxALIGN_CENTER_VERTICAL);
    layerControls.push_back(percent);
    kindPart->Add(levels, 0, wxALL, 4);
    top->Add(columns, 1, wxEXPAND);

    // A kind that is none of the three cases, including a combination of bits, falls back to the
    // scanner bitmap.
    switch (s.flags & IMAGE_IMPORT_KIND_MASK) {
        case IMAGE_IMPORT_AS_POINT_CLOUD:
            cloudRadio->SetValue(true);
            break;
        case IMAGE_IMPORT_AS_COLOUR_BITMAP:
            if (colourRadio) colourRadio->SetValue(true);
            break;
        case IMAGE_IMPORT_AS_LIGHT_TABLE:
            if (lightTableRadio) lightTableRadio->SetValue(true);
            break;
        default:
            if (scannerRadio) scannerRadio->SetValue(true);
            break;
    }
    // The coloured bitmap maps the picture to the pens' colours, which takes at least two of them.
    if (colourRadio && colours.size() < 2) colourRadio->Disable();

    addButtonSizer(this, top, wxOK | wxCANCEL);
    SetSizerAndFit(top);
    // Command events travel up from the controls to the dialog, so one binding per event type
    // serves all of them.
    Bind(wxEVT_SLIDER, [this](wxCommandEvent &e) { onControl(e.GetId(), e.GetEventObject()); });
    Bind(wxEVT_SPINCTRL, [this](wxSpinEvent &e) { onControl(e.GetId(), e.GetEventObject()); });
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent &e) { onControl(e.GetId()); });
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent &e) { onControl(e.GetId()); });
    Bind(wxEVT_CHOICE, [this](wxCommandEvent &e) { onControl(e.GetId()); });
    Bind(wxEVT_COMBOBOX, [this](wxCommandEvent &e) { onControl(e.GetId()); });
    // Focus events do not travel up to the parent window, so each number field needs its own
    // binding. The id is captured by value because the loop variable is gone when the event comes.
    for (wxWindow *field : {static_cast<wxWindow *>(overlapField), static_cast<wxWindow *>(widthField),
                            static_cast<wxWindow *>(heightField), static_cast<wxWindow *>(distanceField)}) {
        const int id = field->GetId();
        field->Bind(wxEVT_KILL_FOCUS, [this, id](wxFocusEvent &e) { onFocusLost(e, id); });
    }
    bindButtons();
    // Both calls read the controls created above and must stay behind the last of them.
    updateEnableStates();
    updatePreview();
    Centre(wxBOTH);
}

// Starts from base each time, so corrections never pile up on an already corrected preview. The
// order is that of the import: turn, invert, correct, then grey, and last the reduction to dots or
// pen colours.
void DlgImportIMG::updatePreview() {
    imageImportSettings &s = currentImageImportSettings();
    int &r = s.rotation;
    // Folds the angle back after a turn, since turned() and importImage know only 0, 90, 180 and
    // -90. A right turn from 180 gives 270, and (270 - 181) % 360 - 179 = -90; a left turn from
    // -90 gives -180, which the next line makes 180.
    if (r > 180) r = (r - 181) % 360 - 179;
    if (r < -179) r = 180 - (-r - 180) % 360;
    wxImage shown = turned(base, r);
    if (invertBox->GetValue()) invertImage(shown);
    // The values come from the spin controls, as the settings receive the corrections only on OK.
    if (shown.IsOk())
        drvx_gfx_process_colours(shown.GetData(), shown.GetData(), uint32_t(shown.GetWidth()),
                                 uint32_t(shown.GetHeight()), spins[0]->GetValue(), spins[1]->GetValue(),
                                 spins[2]->GetValue(), spins[3]->GetValue(), spins[4]->GetValue(),
                                 spins[5]->GetValue());
    const bool cloud = cloudRadio->GetValue();
    const bool scanner = scannerRadio && scannerRadio->GetValue();
    const bool lightTable = lightTableRadio && lightTableRadio->GetValue();
    // The coloured bitmap has to keep its colours here, because they are matched to the pens
    // below.
    if (cloud || scanner || (lightTable && greyBox && greyBox->GetValue()))
        shown = shown.ConvertToGreyscale(0.299, 0.587, 0.114);
    wxImage reduced;
    if (cloud) {
        // Offset 0 on the reduced picture: the preview shows one layer with a dot per preview
        // pixel, whatever layer count and pitch are set.
        reduced = ditherFloydSteinberg(shown, 0);
    } else if (colourRadio && colourRadio->GetValue()) {
        reduced = mapImageToPenColours(colours, shown);
    }
    if ((cloud || (colourRadio && colourRadio->GetValue())) && !reduced.IsOk())
        showErrorBox(RUVO_ERROR_NO_MEMORY, nullptr, nullptr, this, wxString());
    // If the reduction failed, the corrected picture is shown in its place after the error box.
    preview = reduced.IsOk() ? reduced : shown;
    if (preview.IsOk()) previewView->SetBitmap(wxBitmap(preview));
    // A quarter turn swaps the bitmap's sides, so its place in the dialog is worked out again.
    Layout();
    previewView->Refresh();
}

// Enables only what the chosen kind uses. With a point cloud of 3 layers the first three levels
// are open; with 1 layer the levels and the distance are closed, as the import ignores them then.
void DlgImportIMG::updateEnableStates() {
    const bool cloud = cloudRadio->GetValue();
    const int layers = layerSpin->GetValue();
    for (wxWindow *c : cloudControls) c->Enable(cloud);
    if (cloud) {
        const int pen = currentImageImportSettings().penIndex;
        // Runs after nearly every event, so a newly chosen pen must already be in the settings, or
        // this line would put the old one back. A negative index stands for the default pen.
        penChooser->SetSelection(pen >= 0 ? pen : getDefaultPenIndex(project));
    }
    for (wxWindow *c : layerControls) c->Enable(cloud && layers > 1);
    for (int i = 0; i < 6; ++i) levelSpins[i]->Enable(cloud && layers > 1 && i < layers);
    const bool lightTable = lightTableRadio && lightTableRadio->GetValue();
    for (wxWindow *c : lightTableControls) c->Enable(lightTable);
}

// Buttons take the same path as the other controls and are told apart by id alone.
void DlgImportIMG::OnButton(int id) { onControl(id); }

// The common handler of all controls. Ids without a case, such as the layer count, still matter:
// they fall through to updateEnableStates at the end, which opens or closes the layer fields.
void DlgImportIMG::onControl(int id, wxObject *source) {
    imageImportSettings &s = currentImageImportSettings();
    if (id >= ID_BRIGHTNESS && id < ID_BRIGHTNESS + 6) {
        const int i = id - ID_BRIGHTNESS;
        // Slider and spin control share the id: whichever moved, the other follows.
        if (source == spins[i] || (!source && wxWindow::FindFocus() == spins[i]))
            sliders[i]->SetValue(spins[i]->GetValue());
        else
            spins[i]->SetValue(sliders[i]->GetValue());
        updatePreview();
    } else {
        switch (id) {
            case ID_TURN_LEFT:
            case ID_TURN_RIGHT:
                // The angle may leave its range here, for example 180 + 90 = 270; updatePreview
                // has to follow at once, as it folds the angle back.
                s.rotation += id == ID_TURN_LEFT ? -90 : 90;
                updatePreview();
                break;
            case ID_INVERT:
            case ID_GREYSCALE:
                updatePreview();
                break;
            case ID_OVERLAP:
                overlapField->GetValue(0.0, 45.0);
                break;
            case ID_PEN:
                s.penIndex = penChooser->GetSelection();
                break;
            case ID_CLOUD_WIDTH:
                // The other side follows the picture's proportions: with 400 x 200 pixels and a
                // width of 50 mm the height becomes 200 / (400 / 50) = 25 mm. The test for a
                // positive side avoids a division by zero.
                if (keepAspectBox->GetValue() && pictureWidth > 0) {
                    const double width = widthField->GetValue(0.001, 1000.0);
                    heightField->SetValue(pictureHeight / (pictureWidth / width));
                }
                break;
            case ID_CLOUD_HEIGHT:
                if (keepAspectBox->GetValue() && pictureHeight > 0) {
                    const double height = heightField->GetValue(0.001, 1000.0);
                    widthField->SetValue(pictureWidth / (pictureHeight / height));
                }
                break;
            case ID_KIND_SCANNER:
            case ID_KIND_COLOUR:
            case ID_KIND_LIGHT_TABLE:
            case ID_KIND_CLOUD: {
                const uint32_t kind = id == ID_KIND_CLOUD     ? IMAGE_IMPORT_AS_POINT_CLOUD
                                      : id == ID_KIND_SCANNER ? IMAGE_IMPORT_AS_SCANNER_BITMAP
                                      : id == ID_KIND_COLOUR  ? IMAGE_IMPORT_AS_COLOUR_BITMAP
                                                              : IMAGE_IMPORT_AS_LIGHT_TABLE;
                // The mask clears the old kind first, so that one kind bit is set and the options
                // in the other bits survive.
                s.flags = (s.flags & ~IMAGE_IMPORT_KIND_MASK) | kind;
                updatePreview();
                break;
            }
            case wxID_CANCEL:
                // askImage reads this flag once the dialog has closed. Both closing cases return
                // early, as there are no controls left to update.
                cancelled = true;
                if (IsModal()) EndModal(wxID_CANCEL);
                return;
            case wxID_OK:
                cancelled = false;
                // Must come before EndModal, while the controls still hold the answers, because
                // the import reads the settings as soon as the dialog returns.
                storeAll();
                if (IsModal()) EndModal(wxID_OK);
                return;
            default:
                break;
        }
    }
    updateEnableStates();
}

// Copies the controls into the settings. The kind and the rotation are left out, since onControl
// has already written them.
void DlgImportIMG::storeAll() {
    imageImportSettings &s = currentImageImportSettings();
    // Changes one flag and leaves the other bits, the kind among them, as they are.
    auto setFlag = [&s](uint32_t flag, bool on) { s.flags = on ? (s.flags | flag) : (s.flags & ~flag); };
    setFlag(IMAGE_IMPORT_INVERT, invertBox->GetValue());
    // Without a grey box, when only point clouds are offered, the stored choice is kept for later
    // imports.
    if (greyBox) setFlag(IMAGE_IMPORT_GREYSCALE, greyBox->GetValue());
    setFlag(IMAGE_IMPORT_KEEP_ASPECT, keepAspectBox->GetValue());
    for (int i = 0; i < 6; ++i) correction(s, i) = spins[i]->GetValue();
    s.cloudWidth = widthField->GetValue(0.001, 1000.0);
    s.cloudHeight = heightField->GetValue(0.001, 1000.0);
    s.overlapPercent = overlapField->GetValue(0.0, 45.0);
    s.layerCount = layerSpin->GetValue();
    s.layerDistance = distanceField->GetValue(0.1, 100.0);
    // All six levels are stored, the disabled ones too, so that a higher layer count finds them
    // again later.
    for (int i = 0; i < 6; ++i) s.layerLevels[i] = levelSpins[i]->GetValue();
    const int pen = penChooser->GetSelection();
    // A chooser without a selection reports a negative index; the default pen takes its place.
    s.penIndex = pen >= 0 ? pen : getDefaultPenIndex(project);
    if (resolutionSpin) s.resolutionDpi = resolutionSpin->GetValue();
    setFlag(IMAGE_IMPORT_UPRIGHT, orientationChoice->GetSelection() == 1);
}

namespace {

// The answers travel through the shared settings; the return value only tells whether to go on. On
// cancelling, importImage passes the code up before it has changed the picture.
int askImage(wxWindow *owner, projectData *project, const wxImage &picture, engineInitData *engine) {
    DlgImportIMG dialog(owner, translate("Image Import Parameters"), project, picture, engine);
    dialog.ShowModal();
    return dialog.isCancelled() ? RUVO_ERROR_CANCELLED : RUVO_OK;
}

// The constructor of the one static object sets the hook, so the import code can call the dialog
// without depending on it. importImage tests the pointer and does without the dialog if it is not
// set.
struct imageDialogHook {
    imageDialogHook() { importDialogs().imageImport = &askImage; }
} registerImageDialog;

}  // namespace
