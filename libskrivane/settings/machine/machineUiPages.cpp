// The pages "User interface", "Toolbars" and "Menus" of the machine settings.
#include <wx/artprov.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/gbsizer.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>

#include <cstring>
#include <set>

#include "model/machineSettings.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_colourdlg.h"
#include "ruvo_controls.h"
#include "ruvo_filedlg.h"
#include "ruvo_msgbox.h"
#include "model/engine_init_data.h"
#include "settings/language_settings.h"
#include "settings/machine/DlgMachineSettings.h"
#include "settings/machine/machineServices.h"
#include "settings/machine/machineSettingsRules.h"

// Builds three pages of the settings dialog from project->machine and takes their controls back
// into it. The host's intFlags and machineLocale decide which rows exist, and a row left out
// leaves its control pointer null, which applyUiPages checks. The toolbar page works on id
// vectors: buildToolbarPage fills them, showToolbarLists turns one toolbar's pair into rows,
// moveTool shifts rows, and storeToolLists reads the rows back before the other toolbar is shown.
// The slot order of this array is shared with generalChecks, so buildUiPage and applyUiPages meet
// on the same bit.
const int32_t DlgMachineSettings::generalFlagBits[6] = {GENERAL_TREE_IN_TAB,     GENERAL_NO_START_WARNING,
                                                        GENERAL_KEEP_LOOP_ON_ERROR, GENERAL_HIDE_SUPPORT,
                                                        GENERAL_NO_CENTRE_POINT, GENERAL_NO_3D_VIEW};

namespace {

// Limits in characters, not bytes: applyUiPages cuts the typed text with Left() before
// writeTextField gets the field's byte size.
constexpr int kMenuTextChars = 40;
constexpr int kMenuExecChars = 350;

// The colon is added after translation, so the lookup text must be passed without one.
wxString label(const char *text) { return translate(text) + ":"; }

// Red sits in the low byte: 0x00102030 gives red 0x30, green 0x20 and blue 0x10. The top byte is
// ignored. applyUiPages packs the same order with colourWord.
wxColour colourOf(uint32_t word) { return wxColour(word & 0xFF, (word >> 8) & 0xFF, (word >> 16) & 0xFF); }

}  // namespace

void DlgMachineSettings::buildUiPage() {
    wxGridBagSizer *grid;
    uiPage = newPage(&grid);
    const machineSettings &m = project->machine;
    // Without init data no host flag is set, so the support, 3D and language rows all appear.
    const uint32_t intFlags = init ? init->intFlags : 0;
    int row = 0;
    grid->Add(new wxStaticLine(uiPage), wxGBPosition(row++, 0), wxGBSpan(1, 4), wxEXPAND);
    // Adds one flag box and records it under its slot. The heading goes into the current row and
    // row advances only after the box, so both stand side by side. The callers must pass the slot
    // whose bit in generalFlagBits belongs to the text.
    auto check = [&](int slot, int id, const char *text, int col0Label, const char *heading) {
        if (heading) grid->Add(new wxStaticText(uiPage, wxID_ANY, label(heading)), wxGBPosition(row, col0Label));
        auto *box = new wxCheckBox(uiPage, id, translate(text));
        box->SetValue(m.flags & generalFlagBits[slot]);
        generalChecks[slot] = box;
        grid->Add(box, wxGBPosition(row++, 1), wxGBSpan(1, 3));
    };
    check(0, ID_TREE_IN_TAB, "Move entity tree to tab pane", 0, "Expand");
    check(1, ID_NO_START_WARNING, "No warning message at start-up", 0, "Security");
    check(2, ID_KEEP_LOOP, "Don't cancel marking loop on error", 0, nullptr);
    grid->Add(new wxStaticText(uiPage, wxID_ANY, label("Other")), wxGBPosition(row, 0));
    previewProjector = new wxCheckBox(uiPage, ID_PREVIEW_PROJECTOR, translate("Use preview-projector"));
    previewProjector->SetValue(m.projectionFlags & 0x1);
    grid->Add(previewProjector, wxGBPosition(row++, 1), wxGBSpan(1, 3));
    // A skipped row leaves generalChecks[3] null, and applyUiPages then clears that flag instead
    // of keeping its stored value.
    if (!(intFlags & 0x8)) check(3, ID_HIDE_SUPPORT, "Hide support structure settings", 0, nullptr);
    check(4, ID_NO_CENTRE, "Disable centre point", 0, nullptr);
    if (!(intFlags & 0x1)) check(5, ID_NO_3D, "Disable 3D view", 0, nullptr);
    // A locale set by the host leaves no choice to the user: language stays null and applyUiPages
    // does not touch the stored code.
    if (!init || init->machineLocale.empty()) {
        grid->Add(new wxStaticText(uiPage, wxID_ANY, label("Language")), wxGBPosition(row, 0),
                  wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
        language = new wxChoice(uiPage, ID_LANGUAGE);
        // "Automatic" has to be entry 0, because applyUiPages maps entry 0 to the empty language
        // code. It is therefore appended before the languages are filled in.
        language->Append(translate("Automatic"));
        language->SetSelection(0);
        fillLanguageChoice(project, language);
        grid->Add(language, wxGBPosition(row++, 1), wxGBSpan(1, 2));
    }
    bool withMainWindow = false;
    // The hook is optional and reports through the pointer whether a main window is there. Without
    // a panel the two file buttons are not created either.
    keyPanel = machineHost.createKeyPanel ? machineHost.createKeyPanel(uiPage, &withMainWindow) : nullptr;
    if (keyPanel) {
        keyPanel->SetName("wxKeyConfigPanel");
        grid->Add(new wxStaticLine(uiPage), wxGBPosition(row++, 0), wxGBSpan(1, 4), wxEXPAND);
        grid->Add(keyPanel, wxGBPosition(row++, 0), wxGBSpan(1, 4), wxEXPAND);
        keyExport = new wxButton(uiPage, ID_KEY_EXPORT, translate("Export"));
        keyImport = new wxButton(uiPage, ID_KEY_IMPORT, translate("Import"));
        grid->Add(keyExport, wxGBPosition(row, 1));
        grid->Add(keyImport, wxGBPosition(row++, 2));
        // The panel stays visible but cannot be used when the hook did not report a main window.
        if (!withMainWindow) {
            keyPanel->Disable();
            keyExport->Disable();
            keyImport->Disable();
        }
    }
    finishPage(uiPage, grid);
}

void DlgMachineSettings::buildToolbarPage() {
    wxGridBagSizer *grid;
    toolbarPage = newPage(&grid);
    const uint32_t intFlags = init ? init->intFlags : 0;
    int row = 0;
    // Either bit is enough for the colour button. Without it toolbarColour stays null and the
    // stored colour word is left alone on Apply.
    if (intFlags & (0x1 | 0x8)) {
        grid->Add(new wxStaticText(toolbarPage, wxID_ANY, label("Toolbar colour")), wxGBPosition(row, 0),
                  wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
        toolbarColour = new wxButton(toolbarPage, ID_TOOLBAR_COLOUR, wxEmptyString, wxDefaultPosition, wxSize(60, -1));
        // The button's background is the working copy of the colour: chooseToolbarColour changes
        // it and applyUiPages reads it back.
        toolbarColour->SetBackgroundColour(colourOf(project->machine.toolbarColour));
        grid->Add(toolbarColour, wxGBPosition(row++, 1));
    }
    // The entry number is also the index into hiddenIds and usedIds and the argument of
    // toolbarToolTable, so the order of the two entries matters.
    toolbarChoice = new wxChoice(toolbarPage, ID_TOOLBAR_CHOICE);
    toolbarChoice->Append(translate("Project toolbar (top, horizontal)"));
    toolbarChoice->Append(translate("Edit toolbar (right, vertical)"));
    toolbarChoice->SetSelection(0);
    grid->Add(toolbarChoice, wxGBPosition(row++, 0), wxGBSpan(1, 3));
    grid->Add(new wxStaticText(toolbarPage, wxID_ANY, translate("Hidden tools")), wxGBPosition(row, 0));
    grid->Add(new wxStaticText(toolbarPage, wxID_ANY, translate("Used tools")), wxGBPosition(row++, 2));
    auto makeList = [&](int id) {
        auto *list = new wxListCtrl(toolbarPage, id, wxDefaultPosition, wxSize(180, 300),
                                    wxLC_REPORT | wxLC_NO_HEADER | wxLC_SINGLE_SEL | wxBORDER_SUNKEN);
        list->AppendColumn(wxEmptyString, wxLIST_FORMAT_LEFT, 250);
        list->SetImageList(images, wxIMAGE_LIST_SMALL);
        list->Bind(wxEVT_LIST_ITEM_SELECTED, &DlgMachineSettings::OnListSelected, this);
        list->Bind(wxEVT_LIST_ITEM_DESELECTED, &DlgMachineSettings::OnListDeselected, this);
        return list;
    };
    hiddenList = makeList(ID_HIDDEN_LIST);
    usedList = makeList(ID_USED_LIST);
    // Both lists start in the same row and span 19 rows. The arrow buttons sit in the column
    // between them at row + 8 and row + 9, about half way down.
    grid->Add(hiddenList, wxGBPosition(row, 0), wxGBSpan(19, 1), wxEXPAND);
    grid->Add(usedList, wxGBPosition(row, 2), wxGBSpan(19, 1), wxEXPAND);
    auto art = [](const wxArtID &id) {
        wxBitmap bitmap = wxArtProvider::GetBitmap(id, wxART_OTHER, wxSize(16, 16));
        // If the art provider has no such picture, a black triangle on white is drawn. For "back"
        // the points are x = 12, 12, 4, so the tip points left; otherwise it points right.
        if (!bitmap.IsOk()) {
            bitmap.Create(16, 16);
            wxMemoryDC dc(bitmap);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            dc.SetBrush(*wxBLACK_BRUSH);
            const bool back = id == wxART_GO_BACK;
            const wxPoint points[3] = {wxPoint(back ? 12 : 4, 3), wxPoint(back ? 12 : 4, 13), wxPoint(back ? 4 : 12, 8)};
            dc.DrawPolygon(3, points);
        }
        return bitmap;
    };
    moveToHidden = new wxBitmapButton(toolbarPage, ID_MOVE_TO_HIDDEN, art(wxART_GO_BACK));
    moveToUsed = new wxBitmapButton(toolbarPage, ID_MOVE_TO_USED, art(wxART_GO_FORWARD));
    grid->Add(moveToHidden, wxGBPosition(row + 8, 1));
    grid->Add(moveToUsed, wxGBPosition(row + 9, 1));

    // Ids named by the hidden-menu file are handed to buildToolLists for both toolbars. Only the
    // vectors are filled here; the rows appear when showToolbarLists runs.
    std::set<int> byFile;
    loadHiddenMenuFile(byFile);
    buildToolLists(toolbarToolTable(0), byFile, project->machine.hiddenMenuIds1, hiddenIds[0], usedIds[0]);
    buildToolLists(toolbarToolTable(1), byFile, project->machine.hiddenMenuIds2, hiddenIds[1], usedIds[1]);
    finishPage(toolbarPage, grid);
}

// Lays out one row per custom program under a heading row, so program i stands in grid row i + 1.
// The control ids are a base plus i, which lets a browse button's id be turned back into its row.
void DlgMachineSettings::buildMenuPage() {
    wxGridBagSizer *grid;
    menuPage = newPage(&grid);
    const machineSettings &m = project->machine;
    const uint8_t keys = init ? init->virtualKeyboard : 0;
    grid->Add(new wxStaticText(menuPage, wxID_ANY, translate("Menu item text")), wxGBPosition(0, 1));
    grid->Add(new wxStaticText(menuPage, wxID_ANY, translate("Executable")), wxGBPosition(0, 2), wxGBSpan(1, 3));
    grid->Add(new wxStaticText(menuPage, wxID_ANY, translate("Wait")), wxGBPosition(0, 5));
    for (int i = 0; i < CUSTOM_PROGRAM_COUNT; ++i) {
        const int row = i + 1;
        grid->Add(new wxStaticText(menuPage, wxID_ANY, wxString::Format("%d:", row)), wxGBPosition(row, 0),
                  wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
        menuText[i] = new ruvoTextCtrl(menuPage, ID_MENU_TEXT + i,
                                       readTextField(m.customProgramText[i], 2 * kMenuTextChars), wxDefaultPosition,
                                       wxSize(160, -1), wxTE_PROCESS_ENTER, keys);
        menuExec[i] = new ruvoTextCtrl(menuPage, ID_MENU_EXEC + i,
                                       readTextField(m.customProgramPath[i], 2 * kMenuExecChars), wxDefaultPosition,
                                       wxSize(300, -1), wxTE_PROCESS_ENTER, keys);
        connectInput(menuText[i]);
        connectInput(menuExec[i]);
        menuBrowse[i] = new wxButton(menuPage, ID_MENU_BROWSE + i, "...", wxDefaultPosition, wxSize(36, -1));
        menuWait[i] = new wxCheckBox(menuPage, ID_MENU_WAIT + i, wxEmptyString);
        // Only bit 0 is the wait flag; applyUiPages likewise changes that bit and keeps the
        // others.
        menuWait[i]->SetValue(m.customProgramFlags[i] & 0x1);
        grid->Add(menuText[i], wxGBPosition(row, 1));
        grid->Add(menuExec[i], wxGBPosition(row, 2), wxGBSpan(1, 2), wxEXPAND);
        grid->Add(menuBrowse[i], wxGBPosition(row, 4));
        grid->Add(menuWait[i], wxGBPosition(row, 5), wxDefaultSpan, wxALIGN_CENTER);
    }
    grid->AddGrowableCol(2);
    finishPage(menuPage, grid);
}

// Puts a tool's picture into the shared image list once and remembers its index. A tool whose
// picture is missing or refused gets no entry in imageOfTool, so it is asked for again next time.
void DlgMachineSettings::addToolIcon(int id) {
    if (imageOfTool.count(id)) return;
    wxBitmap bitmap = machineHost.toolBitmap ? machineHost.toolBitmap(id) : wxBitmap();
    if (!bitmap.IsOk()) return;
    const int w = bitmap.GetWidth(), h = bitmap.GetHeight();
    int index = -1;
    if (w == 25 && h == 25) {
        index = images->Add(bitmap);
    } else if (w < 26 || h < 26) {
        // A picture with a side below 26 is centred unscaled on a 25 by 25 ground: 16 by 16 is
        // drawn at (4, 4). The ground takes the colour of hiddenList, which must exist by then.
        wxBitmap square(25, 25, 32);
        {
            // The inner block ends the memory DC's life before the bitmap is used, since a bitmap
            // should not be handed on while it is selected into a DC.
            wxMemoryDC dc(square);
            dc.SetBackground(wxBrush(hiddenList->GetBackgroundColour()));
            dc.Clear();
            dc.DrawBitmap(bitmap, (25 - w) / 2, (25 - h) / 2, true);
        }
        index = images->Add(square);
    } else {
        index = images->Add(wxBitmap(bitmap.ConvertToImage().Scale(25, 25, wxIMAGE_QUALITY_HIGH)));
    }
    // Add returns -1 on failure, and such an index must not be remembered as a valid icon.
    if (index >= 0) imageOfTool[id] = index;
}

// Switches the two lists to the chosen toolbar. The rows on view are stored first, while
// toolbarShown still names their toolbar; setting it earlier would write them into the other
// toolbar's vectors.
void DlgMachineSettings::showToolbarLists() {
    const int chosen = toolbarChoice->GetSelection();
    if (chosen == toolbarShown || chosen < 0) return;
    storeToolLists();
    toolbarShown = chosen;
    hiddenList->DeleteAllItems();
    usedList->DeleteAllItems();
    // The old row numbers mean nothing once the lists are emptied, and moveTool would otherwise
    // act on them.
    hiddenSelected = usedSelected = -1;
    auto fill = [this](wxListCtrl *list, const std::vector<int> &ids) {
        for (int id : ids) {
            addToolIcon(id);
            auto at = imageOfTool.find(id);
            // A tool without a picture gets no row.
            if (at == imageOfTool.end()) continue;
            const wxString name = machineHost.toolName ? machineHost.toolName(this, id) : wxString::Format("%d", id);
            const long row = list->InsertItem(list->GetItemCount(), name, at->second);
            // The row carries the tool id as its item data; moveTool and storeToolLists identify
            // tools by it and not by the name.
            list->SetItemData(row, id);
        }
    };
    fill(hiddenList, hiddenIds[toolbarShown]);
    fill(usedList, usedIds[toolbarShown]);
}

// Rebuilds both vectors from the rows of the toolbar on view and writes the hidden ids into the
// project's settings. Before a toolbar has been shown, toolbarShown is negative and nothing is
// overwritten.
void DlgMachineSettings::storeToolLists() {
    if (toolbarShown < 0) return;
    std::vector<int> &hidden = hiddenIds[toolbarShown], &used = usedIds[toolbarShown];
    hidden.clear();
    used.clear();
    for (long row = 0; row < hiddenList->GetItemCount(); ++row) hidden.push_back(int(hiddenList->GetItemData(row)));
    for (long row = 0; row < usedList->GetItemCount(); ++row) used.push_back(int(usedList->GetItemData(row)));
    // Only the hidden ids are stored; the used ones follow from the toolbar's tool table when the
    // lists are built again.
    storeHiddenTools(hidden, toolbarShown == 0 ? project->machine.hiddenMenuIds1 : project->machine.hiddenMenuIds2);
}

// Both lists share this handler, so the event's object tells which selection to record before the
// buttons are updated.
void DlgMachineSettings::OnListSelected(wxListEvent &event) {
    if (event.GetEventObject() == hiddenList)
        hiddenSelected = event.GetIndex();
    else
        usedSelected = event.GetIndex();
    updateControls();
}

void DlgMachineSettings::OnListDeselected(wxListEvent &event) {
    if (event.GetEventObject() == hiddenList)
        hiddenSelected = -1;
    else
        usedSelected = -1;
    updateControls();
}

// Moves the selected row to the end of the other list. The project's settings stay as they are
// until storeToolLists runs.
void DlgMachineSettings::moveTool(bool toHidden) {
    wxListCtrl *from = toHidden ? usedList : hiddenList, *to = toHidden ? hiddenList : usedList;
    // A reference, so that clearing it below resets the member of the list the row came from.
    long &selected = toHidden ? usedSelected : hiddenSelected;
    if (selected < 0 || selected >= from->GetItemCount()) return;
    // Id and text must be read before DeleteItem, after which the same index means the next row or
    // none.
    const int id = int(from->GetItemData(selected));
    const wxString text = from->GetItemText(selected);
    from->DeleteItem(selected);
    selected = -1;
    auto icon = imageOfTool.find(id);
    const long row = to->InsertItem(to->GetItemCount(), text, icon == imageOfTool.end() ? -1 : icon->second);
    to->SetItemData(row, id);
    updateControls();
}

void DlgMachineSettings::chooseToolbarColour() {
    wxColour chosen;
    if (!ruvoColourDialog(this, translate("Choose the toolbar colour"), toolbarColour->GetBackgroundColour(), &chosen))
        return;
    toolbarColour->SetBackgroundColour(chosen);
    // The toolbars change colour at once, but project->machine keeps the old word until
    // applyUiPages, which leaves Cancel a value to go back to.
    setToolbarsColour(chosen);
}

void DlgMachineSettings::browseExecutable(int row) {
    // Linux programs carry no ".exe": every file is offered and only one the
    // user may run is taken.
    const wxString path = ruvoFileDialog(this, translate("Select an executable"), wxEmptyString, wxEmptyString,
                                         translate("All files") + " (*)|*", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (path.empty()) return;
    // A directory can carry the execute permission too, hence the second test.
    if (!wxFileName::IsFileExecutable(path) || wxFileName::DirExists(path)) {
        ruvoMessageBox(nullptr, true, translate("The file chosen is no program that can be run."), translate("Error"),
                       wxOK | wxICON_ERROR, this);
        return;
    }
    menuExec[row]->ChangeValue(path);
}

void DlgMachineSettings::exportKeys() {
    if (!keyPanel || !machineHost.exportKeyPanel) return;
    wxString path = ruvoFileDialog(this, translate("Save key configuration file"), wxEmptyString, wxEmptyString,
                                   translate("INI files") + " (*.ini)|*.ini", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (path.empty()) return;
    // A name typed without the ending gets it: "keys-out" is written as "keys-out.ini".
    if (!path.EndsWith(".ini")) path += ".ini";
    wxFileConfig file(wxEmptyString, wxEmptyString, path, wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
    machineHost.exportKeyPanel(keyPanel, &file);
    file.Flush();
}

void DlgMachineSettings::importKeys() {
    if (!keyPanel || !machineHost.importKeyPanel) return;
    const wxString path = ruvoFileDialog(this, translate("Open key configuration file"), wxEmptyString, wxEmptyString,
                                         translate("INI files") + " (*.ini)|*.ini", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (path.empty()) return;
    wxFileConfig file(wxEmptyString, wxEmptyString, path, wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
    // The import changes the panel only; the bindings reach the program's configuration when
    // applyUiPages stores the panel.
    machineHost.importKeyPanel(keyPanel, &file);
}

// Copies the controls of these pages into project->machine. Shared flag words are changed bit by
// bit, so bits owned by other parts survive.
void DlgMachineSettings::applyUiPages() {
    machineSettings &m = project->machine;
    for (int i = 0; i < 6; ++i) {
        // A box that was not built counts as unticked, so its flag is cleared.
        if (generalChecks[i] && generalChecks[i]->GetValue())
            m.flags |= generalFlagBits[i];
        else
            m.flags &= ~generalFlagBits[i];
    }
    if (previewProjector->GetValue())
        m.projectionFlags |= 0x1;
    else
        m.projectionFlags &= ~0x1;
    if (keyPanel && machineHost.storeKeyPanel) machineHost.storeKeyPanel(keyPanel, wxConfigBase::Get());
    for (int i = 0; i < CUSTOM_PROGRAM_COUNT; ++i) {
        writeTextField(m.customProgramText[i], sizeof m.customProgramText[i], menuText[i]->GetValue().Left(kMenuTextChars));
        writeTextField(m.customProgramPath[i], sizeof m.customProgramPath[i], menuExec[i]->GetValue().Left(kMenuExecChars));
        if (menuWait[i]->GetValue())
            m.customProgramFlags[i] |= 0x1;
        else
            m.customProgramFlags[i] &= ~0x1;
    }
    if (language) {
        // No selection gives -1 and is treated like "Automatic".
        const int entry = language->GetSelection();
        // "Automatic" means the system's language: an empty code.
        const wxString code = entry <= 0 ? wxString() : languageCodeFromName(language->GetString(entry));
        setLanguageCode(m, code);
        if (machineHost.loadTranslations) machineHost.loadTranslations(code);
    }
    if (toolbarColour) {
        const wxColour c = toolbarColour->GetBackgroundColour();
        m.toolbarColour = colourWord(c.Red(), c.Green(), c.Blue());
    }
}
