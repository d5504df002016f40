// The process information window (see DlgProcessInfo.h).
#include "markui/info/DlgProcessInfo.h"

#include <wx/artprov.h>
#include <wx/bmpbuttn.h>
#include <wx/gbsizer.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <cstring>

#include "markui/info/processInfoTable.h"
#include "model/machineSettings.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "dialogs/windowPlacement.h"

namespace {

// The five built-in icons of the icon codes 1, 2, 4, 8 and 16.
wxBitmap processIcon(int index) {
    // The index is used unchecked and must be 0 to 4; the constructor leaves out negative ones.
    static const wxArtID ids[5] = {wxART_INFORMATION, wxART_WARNING, wxART_ERROR, wxART_TIP, wxART_QUESTION};
    return wxArtProvider::GetBitmap(ids[index], wxART_BUTTON, wxSize(16, 16));
}

}  // namespace

// Queued values and resets travel as button events with ids of their own, so one handler serves
// them. Clicks on the icon buttons arrive there too and are ignored.
wxBEGIN_EVENT_TABLE(DlgProcessInfo, wxDialog) EVT_BUTTON(wxID_ANY, DlgProcessInfo::OnCommand) wxEND_EVENT_TABLE()

DlgProcessInfo::DlgProcessInfo(wxWindow *parent, engineInitData *init, projectData *project,
                               const uint8_t (*tables)[RUVO_PROCESS_INFO_SIZE])
    : wxDialog(parent, wxID_ANY, translate("Process Info"), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxRESIZE_BORDER | wxSTAY_ON_TOP),
      m_project(project),
      m_init(init) {
    // A cell that stays null marks a value the tables do not describe; setValue and OnCommand rely
    // on that.
    std::memset(m_valueCells, 0, sizeof m_valueCells);
    // The tables are copied, so the caller need not keep them. A non-null pointer must lead to all
    // PROCESSINFO_ROWS tables, because the full size is read.
    if (tables)
        std::memcpy(m_rowDefinitions, tables, sizeof m_rowDefinitions);
    else
        std::memset(m_rowDefinitions, 0, sizeof m_rowDefinitions);

    auto *grid = new wxGridBagSizer(4, 4);
    grid->Add(2, 2, wxGBPosition(0, 0));
    int line = 0;
    wxFont bold = GetFont();
    bold.MakeBold();
    for (int row = 0; row < PROCESSINFO_ROWS; ++row) {
        for (int column = 0; column < PROCESSINFO_COLUMNS; ++column) {
            const processInfoValue v = processInfoValueOf(m_rowDefinitions[row], column);
            if (v.format == PROCESS_VALUE_NONE) continue;
            ++line;
            const int icon = processIconIndex(v.icon);
            if (icon >= 0)
                grid->Add(new wxBitmapButton(this, wxID_ANY, processIcon(icon), wxDefaultPosition, wxDefaultSize,
                                             wxBORDER_NONE),
                          wxGBPosition(line, 1));
            grid->Add(new wxStaticText(this, wxID_ANY, v.name + ":"), wxGBPosition(line, 2), wxDefaultSpan,
                      wxALIGN_CENTER_VERTICAL);
            auto *cell = new wxStaticText(this, wxID_ANY, "- - - - - -");
            cell->SetFont(bold);
            m_valueCells[row][column] = cell;
            grid->Add(cell, wxGBPosition(line, 3), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
            grid->Add(new wxStaticText(this, wxID_ANY, v.unit), wxGBPosition(line, 4), wxDefaultSpan,
                      wxALIGN_CENTER_VERTICAL);
        }
    }
    grid->Add(12, 2, wxGBPosition(line + 1, 5));
    if (line > 0) grid->AddGrowableCol(1);
    auto *top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 1, wxEXPAND | wxALL, 4);
    SetSizerAndFit(top);
    if (project) placeDialog(this, &project->machine.processInfoGeometry[0], &project->machine.processInfoGeometry[1]);
}

DlgProcessInfo::~DlgProcessInfo() = default;

// Calls the wxEvtHandler version by name. It queues a clone of the event, which is how a value
// crosses from another thread to the GUI thread.
void DlgProcessInfo::AddPendingEvent(const wxEvent &event) { wxEvtHandler::AddPendingEvent(event); }

wxStaticText *DlgProcessInfo::valueCell(int row, int column) const {
    if (row < 0 || row >= PROCESSINFO_ROWS || column < 0 || column >= PROCESSINFO_COLUMNS) return nullptr;
    return m_valueCells[row][column];
}

int DlgProcessInfo::setValue(unsigned row, unsigned column, double value) {
    // The cells are fixed at construction, so reading them here is safe.
    if (row >= unsigned(PROCESSINFO_ROWS) || column >= unsigned(PROCESSINFO_COLUMNS) || !m_valueCells[row][column])
        return RUVO_ERROR_INVALID_INPUT;
    wxCommandEvent event(wxEVT_BUTTON, PROCESSINFO_ID_VALUE);
    // The clone copies only the pointer to this object, so the handler receives this very one and
    // has to delete it.
    event.SetEventObject(new DlgProcessInfoData(int(row), int(column), value));
    AddPendingEvent(event);
    return RUVO_OK;
}

// Uses the same queue as the values, so a value reported after the reset is also shown after it.
void DlgProcessInfo::resetValues() {
    wxCommandEvent event(wxEVT_BUTTON, PROCESSINFO_ID_RESET);
    AddPendingEvent(event);
}

void DlgProcessInfo::closeDialog() {
    // Stored before the window is hidden, in the order x, y, width, height, and written out by
    // saveMachineSettings at the end.
    if (m_project) {
        int32_t *g = m_project->machine.processInfoGeometry;
        GetPosition(&g[0], &g[1]);
        GetSize(&g[2], &g[3]);
    }
    // EndModal is allowed only inside a modal loop; otherwise the window is just hidden and still
    // takes values.
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        Hide();
    SetReturnCode(wxID_CANCEL);
    if (m_project) saveMachineSettings(m_init, &m_project->machine);
}

void DlgProcessInfo::OnCommand(wxCommandEvent &event) {
    if (event.GetId() == PROCESSINFO_ID_RESET) {
        for (auto &row : m_valueCells)
            for (wxStaticText *cell : row) {
                if (!cell) continue;
                cell->SetForegroundColour(*wxRED);
                cell->SetLabel("???");
            }
        return;
    }
    if (event.GetId() != PROCESSINFO_ID_VALUE) return;
    // The cast gives null for an event object of another kind, such as a real button.
    auto *data = dynamic_cast<DlgProcessInfoData *>(event.GetEventObject());
    if (!data) return;
    const int row = data->row, column = data->column;
    const double value = data->value;
    // Deleted as soon as its values are copied, so the early returns below cannot leak it.
    delete data;
    wxStaticText *cell = valueCell(row, column);
    if (!cell) return;
    wxString text;
    // A value that cannot be formatted leaves the previous text and colour in place.
    if (!formatProcessValue(processInfoValueOf(m_rowDefinitions[row], column).format, value, &text)) return;
    cell->SetForegroundColour(*wxBLACK);
    cell->SetLabel(text);
    // The new text may be wider than the old one.
    Layout();
}
