// What the plug-in dialog does with the user's input: checking it, sending
// it back to the plug-in by name, the choosers behind its buttons and
// "Read Value".
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dirdlg.h>
#include <wx/filename.h>
#include <wx/fontdlg.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include <cstring>

#include "marking/ExternalIOLib.h"
#include "marking/ui/configDialog/XMLDecoder.h"
#include "model/error_text.h"
#include "model/resource_bundle.h"
#include "ruvo_colourdlg.h"
#include "ruvo_controls.h"
#include "ruvo_filedlg.h"
#include "ruvo_msgbox.h"
#include "settings/admin/DlgWorkingArea.h"
#include "settings/admin/adminServices.h"
#include "model/engine_init_data.h"

// Carries input from the dialog's controls to the plug-in in two steps. validate() copies control
// contents into the elements, then formatValue() turns each element into key and value texts that
// writeBack() hands over. Check boxes and working areas bypass the first step: formatValue() reads
// the box itself, and the area chooser writes straight into the element. handleDialogEvent()
// drives this, running both steps on OK and passing other ids to the choosers or to readValue(),
// which also stores and sends before it asks the plug-in for a value.
wxString formatWorkingArea(const double *area);

namespace {

// One dialog event at a time, across every plug-in dialog: a chooser opened
// by one event must not be opened again underneath itself.
bool dialogEventBusy = false;

// Packs a colour as 0x00BBGGRR, red in the lowest byte: red 255, green 128, blue 0 gives
// 0x000080FF, which is 33023.
uint32_t colourValue(const wxColour &c) { return uint32_t(c.Red()) | uint32_t(c.Green()) << 8 | uint32_t(c.Blue()) << 16; }

// Floats go back with '.' whatever the locale: the plug-ins read them with
// the dot reader.
wxString floatText(double v) { return wxString::FromCDouble(v, 6); }

}  // namespace

// Stores what the controls hold and stops at the first bad entry with an error box and false.
// Elements visited before that one keep their new values, so a failed call can leave the set
// partly updated. The walk follows the map's key order, so the entry reported first need not be
// the topmost on the page.
bool XMLDecoder::validate() {
    for (auto &entry : elements) {
        uiElementDefinition *e = entry.second;
        wxString problem;
        double lo = 0, hi = 0;
        switch (e->type) {
            case RUVO_CONFIG_TYPE_STRING:
            case RUVO_CONFIG_TYPE_FILELOAD:
            case RUVO_CONFIG_TYPE_FILESAVE:
            case RUVO_CONFIG_TYPE_DIRSELECT:
                if (auto *field = dynamic_cast<wxTextCtrl *>(e->control)) {
                    const wxString text = field->GetValue();
                    // For text inputs the minimum is a length in characters: with a minimum of 3,
                    // "ab" is refused and "abc" is stored.
                    if (double(text.length()) < e->minimum)
                        problem = translate("Text is too short!");
                    else
                        e->textValue = text;
                }
                break;
            case RUVO_CONFIG_TYPE_FLOAT:
                if (auto *field = dynamic_cast<ruvoFloatCtrl *>(e->control)) {
                    const double v = field->GetValueUnlimited();
                    if (v < e->minimum || v > e->maximum) {
                        lo = e->minimum;
                        hi = e->maximum;
                        // A marker, swapped further down for the translated message that shows lo
                        // and hi. Both limits themselves are accepted.
                        problem = "range";
                    } else {
                        // Stored in single precision, so large numbers lose digits: 16777217 is
                        // kept as 16777216.
                        e->floatValue = float(v);
                    }
                }
                break;
            case RUVO_CONFIG_TYPE_INTEGER:
                if (auto *spin = dynamic_cast<wxSpinCtrl *>(e->control)) e->intValue = spin->GetValue();
                break;
            case RUVO_CONFIG_TYPE_OPTION:
                // The list counts from 0 and the element from 1, so the first choice is stored as
                // 1. With nothing selected, GetSelection() gives -1 and 0 is stored.
                if (auto *list = dynamic_cast<wxComboBox *>(e->control)) e->intValue = list->GetSelection() + 1;
                break;
            case RUVO_CONFIG_TYPE_COLORBUTTON:
                // The button's background is where the colour chooser leaves its result, so it is
                // the current value.
                if (e->control) e->intValue = int32_t(colourValue(e->control->GetBackgroundColour()));
                break;
            case RUVO_CONFIG_TYPE_FONTBUTTON:
                if (e->control) e->font.reset(new wxFont(e->control->GetFont()));
                break;
            default:
                break;
        }
        // The value column is looked at only if the main value passed, so an element reports one
        // problem at a time.
        if (problem.empty() && e->valueColumnType == 2) {
            if (auto *field = dynamic_cast<ruvoFloatCtrl *>(e->valueColumnControl)) {
                const double v = field->GetValueUnlimited();
                if (v < e->valueColumnMinimum || v > e->valueColumnMaximum) {
                    lo = e->valueColumnMinimum;
                    hi = e->valueColumnMaximum;
                    problem = "range";
                } else {
                    e->valueColumnFloat = float(v);
                }
            }
        } else if (problem.empty() && e->valueColumnType == 1) {
            if (auto *spin = dynamic_cast<wxSpinCtrl *>(e->valueColumnControl)) e->valueColumnInt = spin->GetValue();
        }
        if (problem.empty()) continue;
        if (problem == "range")
            problem = translate("Number has to be within range") + " " + wxString::Format("%f .. %f!", lo, hi);
        // Page numbers count from 1 and the titles from 0. A number outside the titles gives an
        // empty page name in the message instead of an index past the end.
        const wxString page = e->pageNumber >= 1 && e->pageNumber <= pageTitles.size() ? pageTitles[e->pageNumber - 1]
                                                                                         : wxString();
        errorBox(translate("Illegal data entered for") + " \"" + page + ", " + translate(e->label) + "\":\n" +
                 problem);
        return false;
    }
    return true;
}

// Works from the stored values, so validate() has to run first for the texts to match the screen.
// One element can yield one pair, four pairs or none.
std::vector<std::pair<wxString, wxString>> XMLDecoder::formatValue(uiElementDefinition *e) const {
    std::vector<std::pair<wxString, wxString>> out;
    switch (e->type) {
        case RUVO_CONFIG_TYPE_WORKINGAREA:
            // Index 2 is the width. The four keys are fixed and do not contain the element's name.
            if (e->workingArea && e->workingArea[2] > 0) {
                const char *keys[] = {"ruvo_workingarea_x", "ruvo_workingarea_y", "ruvo_workingarea_w",
                                      "ruvo_workingarea_h"};
                for (int i = 0; i < 4; ++i) out.emplace_back(keys[i], floatText(e->workingArea[i]));
            }
            return out;
        case RUVO_CONFIG_TYPE_FONTBUTTON:
            // A font is split into four pairs whose keys extend the name. Without a stored font,
            // or with a point size below 1, nothing is sent.
            if (e->font && e->font->GetPointSize() >= 1) {
                out.emplace_back(e->name + "_pointsize", wxString::Format("%d", e->font->GetPointSize()));
                out.emplace_back(e->name + "_style", wxString::Format("%d", int(e->font->GetStyle())));
                out.emplace_back(e->name + "_weight", wxString::Format("%d", int(e->font->GetWeight())));
                out.emplace_back(e->name + "_facename", e->font->GetFaceName());
            }
            return out;
        case RUVO_CONFIG_TYPE_FLOAT:
            out.emplace_back(e->name, floatText(e->floatValue));
            return out;
        case RUVO_CONFIG_TYPE_CHECKBOX: {
            // validate() stores nothing for check boxes, so the control must still exist when this
            // runs. A missing one counts as "0".
            auto *box = dynamic_cast<wxCheckBox *>(e->control);
            out.emplace_back(e->name, box && box->GetValue() ? "1" : "0");
            return out;
        }
        case RUVO_CONFIG_TYPE_STRING:
        case RUVO_CONFIG_TYPE_FILELOAD:
        case RUVO_CONFIG_TYPE_FILESAVE:
        case RUVO_CONFIG_TYPE_DIRSELECT:
            out.emplace_back(e->name, e->textValue);
            return out;
        default:
            // Integers, options and colours go back as decimal numbers: the second option as "2",
            // the colour 0x000080FF as "33023".
            out.emplace_back(e->name, wxString::Format("%d", e->intValue));
            return out;
    }
}

void XMLDecoder::writeBack() {
    if (!library || !library->ruvo_set_config_data) return;
    // Only plug-ins that announce this capability get values, even if they export the function.
    if (!(library->getCapabilities() & int(RUVO_CAPABILITY_CONFIG_VALUES))) return;
    for (auto &entry : elements)
        for (const auto &pair : formatValue(entry.second)) {
            char key[50] = {}, value[2000] = {};
            // Copying one byte less than the zeroed buffer keeps the terminating zero. Keys are
            // therefore cut after 49 bytes of UTF-8 and values after 1999. For a font's
            // "_pointsize" key to arrive whole, the element's name may take at most 39 bytes. Both
            // buffers last only for the one call.
            std::strncpy(key, pair.first.utf8_str(), sizeof key - 1);
            std::strncpy(value, pair.second.utf8_str(), sizeof value - 1);
            library->ruvo_set_config_data(instance, key, value);
        }
}

// Asks the plug-in for the value shown in the element's value column. The stored values are
// refreshed and sent first because the request below takes its parameter from them. The query
// itself runs between ruvo_init and ruvo_exit.
void XMLDecoder::readValue(uiElementDefinition *e) {
    validate();
    writeBack();
    errorSource source{library ? library->getHandle() : nullptr, library ? library->getPath() : wxString()};
    // A plug-in that cannot be started or stopped cannot be asked.
    if (!library || !library->ruvo_init || !library->ruvo_exit) {
        showErrorBox(RUVO_ERROR_FUNCTION_MISSING, &source, instance, dialog, wxString());
        return;
    }
    int result = library->ruvo_init(instance);
    if (result == RUVO_OK && e->valueColumnType != 0 && library->ruvo_read_pvalue) {
        // Only integer and float elements supply a parameter, for example 5 as 5.0. Other types
        // ask with 0.
        const double parameter = e->type == RUVO_CONFIG_TYPE_INTEGER ? e->intValue
                                 : e->type == RUVO_CONFIG_TYPE_FLOAT ? e->floatValue
                                                                     : 0.0;
        // Passed by address, so it carries the column's stored number in and the plug-in's answer
        // out.
        double value = e->valueColumnType == 1 ? e->valueColumnInt : e->valueColumnType == 2 ? e->valueColumnFloat : 0.0;
        result = library->ruvo_read_pvalue(instance, parameter, &value);
        if (result == RUVO_OK) {
            // The answer goes into the control alone; the element takes it over at the next
            // validate(). A spin control drops the fraction, so 7.9 shows as 7.
            if (auto *spin = dynamic_cast<wxSpinCtrl *>(e->valueColumnControl)) spin->SetValue(int(value));
            if (auto *field = dynamic_cast<ruvoFloatCtrl *>(e->valueColumnControl)) field->SetValue(value);
        }
    }
    if (result != RUVO_OK) showErrorBox(result, &source, instance, dialog, wxString());
    library->ruvo_exit(instance);
}

// Opens the chooser that belongs to the element's button. The caller has made sure that control is
// not null, which the colour and font cases rely on. A cancelled chooser leaves the old value.
void XMLDecoder::actOnControl(uiElementDefinition *e) {
    switch (e->type) {
        case RUVO_CONFIG_TYPE_COLORBUTTON: {
            wxColour chosen;
            if (ruvoColourDialog(dialog, translate("Choose the background colour"), e->control->GetBackgroundColour(),
                                 &chosen))
                e->control->SetBackgroundColour(chosen);
            break;
        }
        case RUVO_CONFIG_TYPE_FONTBUTTON: {
            wxFontData data;
            data.SetInitialFont(e->control->GetFont());
            wxFontDialog chooser(parentWindow, data);
            chooser.Centre();
            if (chooser.ShowModal() == wxID_OK) {
                e->control->SetFont(chooser.GetFontData().GetChosenFont());
                // The button is drawn in the chosen font and may need a different size, so the
                // dialog is laid out again.
                fitDialog();
            }
            break;
        }
        case RUVO_CONFIG_TYPE_FILELOAD:
        case RUVO_CONFIG_TYPE_FILESAVE: {
            auto *field = dynamic_cast<wxTextCtrl *>(e->control);
            if (!field) break;
            if (e->unitText.empty()) e->unitText = "*.*";
            const bool load = e->type == RUVO_CONFIG_TYPE_FILELOAD;
            // Splits the current entry so the chooser starts there: "/tmp/a.txt" gives folder
            // "/tmp" and name "a.txt".
            const wxFileName current(field->GetValue());
            const wxString path =
                ruvoFileDialog(dialog, translate(load ? "Load file" : "Save file"), current.GetPath(),
                               current.GetFullName(), e->unitText,
                               load ? wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_PREVIEW : wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
            if (!path.empty()) field->SetValue(path);
            break;
        }
        case RUVO_CONFIG_TYPE_DIRSELECT: {
            auto *field = dynamic_cast<wxTextCtrl *>(e->control);
            if (!field) break;
            wxDirDialog chooser(dialog, translate("Select directory"), field->GetValue(),
                                wxCAPTION | wxSYSTEM_MENU | wxRESIZE_BORDER);
            chooser.Centre();
            if (chooser.ShowModal() == wxID_OK) field->SetValue(chooser.GetPath());
            break;
        }
        case RUVO_CONFIG_TYPE_WORKINGAREA: {
            if (!e->workingArea) break;
            DlgWorkingArea chooser(dialog, translate(e->label), e->workingArea.get(), e->accuracy, project, engine,
                                   head);
            chooser.Centre();
            if (chooser.ShowModal() == wxID_OK) {
                // The array is what gets sent; the text field set next only displays it.
                chooser.getRectangle(e->workingArea.get());
                if (auto *field = dynamic_cast<wxTextCtrl *>(e->control))
                    field->SetValue(formatWorkingArea(e->workingArea.get()));
            }
            break;
        }
        default:
            break;
    }
}

void XMLDecoder::handleDialogEvent(wxCommandEvent &event) {
    // Modal choosers and error boxes run their own event loop, so events can arrive while one is
    // being handled. They are dropped, not queued. Any path added below must reach the reset at
    // the end, or the dialogs stop reacting.
    if (dialogEventBusy) return;
    dialogEventBusy = true;
    const int id = event.GetId();
    if (id == wxID_OK) {
        // When a value is refused the dialog stays open and nothing is sent.
        if (validate()) {
            // The spin control shows milliseconds and the caller's variable holds microseconds: 25
            // becomes 25000.
            if (cycleTimeSpin && cycleTime) *cycleTime = cycleTimeSpin->GetValue() * 1000;
            markProjectChanged();
            if (acceptedFlag) *acceptedFlag = true;
            // This ends the modal loop but does not destroy the controls, so writeBack() can still
            // read the check boxes.
            dialog->EndModal(0);
            writeBack();
        }
    } else if (id == wxID_CANCEL) {
        // Values that readValue() sent earlier are not taken back here.
        if (acceptedFlag) *acceptedFlag = false;
        dialog->EndModal(0);
    } else {
        for (auto &entry : elements) {
            uiElementDefinition *e = entry.second;
            // One element can have two buttons, one for its chooser and one for reading, so both
            // ids are compared.
            if (e->controlId == id && e->control) actOnControl(e);
            if (e->readButtonId == id) readValue(e);
        }
    }
    dialogEventBusy = false;
}

bool showDevicePluginDialog(wxWindow *parent, ExternalIOLib *library, void *instance, projectData *project,
                            const char *description, bool showCycleTime, int *cycleTime, int head) {
    if (!library) return false;
    XMLDecoder decoder(parent, library, instance, project, engineInitPtr, head);
    decoder.setXMLData(description);
    // Declared after the decoder it points to, so it is destroyed first. The description is
    // already loaded by then, as the pages are built from it.
    DlgVodododevaExternalIOLib dialog(&decoder, parent, showCycleTime, cycleTime,
                                      library->getName() + " " + translate("Definition"));
    dialog.ShowModal();
    // OK and Cancel both end the dialog with code 0, so the flag, not ShowModal()'s result, tells
    // them apart.
    return dialog.isAccepted();
}
