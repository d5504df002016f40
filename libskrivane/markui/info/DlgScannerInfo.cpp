// The scanner information window (see DlgScannerInfo.h).
#include "markui/info/DlgScannerInfo.h"

#include <wx/bmpbuttn.h>
#include <wx/display.h>
#include <wx/dcmemory.h>
#include <wx/gauge.h>
#include <wx/gbsizer.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/tooltip.h>

#include <algorithm>
#include <cstring>

#include "marking/dataProcessing.h"
#include "model/debug_log.h"
#include "model/machineSettings.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_controls.h"
#include "ruvo_thread.h"
#include "model/shellMainWindow.h"
#include "dialogs/windowPlacement.h"

// The open window, or null. The constructor sets it, receiveHeadData reads it from plug-in
// threads, and it is cleared under cardStateMutex.
DlgScannerInfo *scannerInfoDialog = nullptr;

namespace {

// Event ids the plug-in threads queue: head-state replies of heads 0-3,
// input reports of heads 0-8, output reports of heads 0-8.
constexpr int ID_HEAD_STATE_FIRST = 1;
// The three id ranges must not overlap, because OnButtonClick tells the kind of report from these
// bounds: 1 to 4 head states, 5 to 13 inputs, 14 to 22 outputs. An input report of head 2 travels
// as 5 + 2 = 7.
constexpr int ID_INPUTS_FIRST = 5;
constexpr int ID_OUTPUTS_FIRST = 14;
constexpr int ID_LAST = 22;

// Room GTK gives a notebook tab beside its text, on each side.
constexpr int TAB_PADDING = 14;
// The lowest a head's page is made, whatever few rows it holds.
constexpr int MIN_PAGE_HEIGHT = 100;

wxBitmap ledImage(const wxColour &colour) {
    wxBitmap bitmap(16, 16, 32);
    bitmap.UseAlpha();
    wxImage image(16, 16);
    image.InitAlpha();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // The centre of 16 pixels lies between pixels 7 and 8. Up to radius 6 (36 squared) the
            // disc is opaque, up to radius 7 (49) half covered. The corner pixel gives 56.25 +
            // 56.25 = 112.5 and stays transparent.
            const double dx = x - 7.5, dy = y - 7.5;
            const double d2 = dx * dx + dy * dy;
            image.SetRGB(x, y, colour.Red(), colour.Green(), colour.Blue());
            // A round LED with a darker rim on a transparent square.
            image.SetAlpha(x, y, d2 <= 36.0 ? 255 : d2 <= 49.0 ? 140 : 0);
        }
    return wxBitmap(image);
}

uint32_t be16(const uint8_t *p) { return ruvo_util_get_be16(p); }
uint32_t be32(const uint8_t *p) { return ruvo_util_get_be32(p); }

}  // namespace

// Takes the OK button as well as the reports, which the plug-in threads queue as button events
// with ids 1 to 22.
wxBEGIN_EVENT_TABLE(DlgScannerInfo, DlgBase) EVT_BUTTON(wxID_ANY, DlgScannerInfo::OnButtonClick) wxEND_EVENT_TABLE()

DlgScannerInfo::DlgScannerInfo(projectData *project, engineInitData *initData)
    : DlgBase(shellMainWindow().mainWindow(), wxID_ANY, translate("Scanner Info"), initData, wxDefaultPosition,
              wxSize(425, 450), wxCAPTION | wxSYSTEM_MENU | wxRESIZE_BORDER | wxSTAY_ON_TOP),
      m_projectData(project) {
    // Guards headState and outputState of all heads, which plug-in threads write and the GUI
    // thread reads.
    m_mutex = ruvo_thread_mutex_create();
    m_ledOutputOn = ledImage(wxColour(220, 30, 30));
    m_ledInputOn = ledImage(wxColour(30, 200, 40));
    m_ledOff = ledImage(wxColour(150, 150, 150));

    m_mainSizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(m_mainSizer);
    m_notebook = new DlgBaseRootBook(this, wxID_ANY);
    m_mainSizer->Add(m_notebook, 1, wxEXPAND);
    addButtonSizer(this, m_mainSizer, wxOK);

    for (int head = 0; head < SCANNERINFO_HEADS; ++head) {
        // The struct holds the vector stateWindows and so cannot be zeroed as a whole; its arrays
        // are cleared one by one. A null pointer later tells showInputs and showOutputs that a row
        // has not been made yet.
        headControls &h = m_heads[head];
        std::memset(h.inDigital16, 0, sizeof h.inDigital16);
        std::memset(h.inDigital8, 0, sizeof h.inDigital8);
        std::memset(h.inDigital32, 0, sizeof h.inDigital32);
        std::memset(h.serialTexts, 0, sizeof h.serialTexts);
        std::memset(h.analogueGauges, 0, sizeof h.analogueGauges);
        std::memset(h.analogueTexts, 0, sizeof h.analogueTexts);
        std::memset(h.outDigital8, 0, sizeof h.outDigital8);
        std::memset(h.outLaserPort, 0, sizeof h.outLaserPort);
        std::memset(h.outDigital16, 0, sizeof h.outDigital16);
        std::memset(h.outDigital32, 0, sizeof h.outDigital32);
        std::memset(h.stateTexts, 0, sizeof h.stateTexts);
        std::memset(h.stateLeds, 0, sizeof h.stateLeds);
        std::memset(&h.headState, 0, sizeof h.headState);
        std::memset(h.outputState, 0, sizeof h.outputState);
        h.sizer = nullptr;
        h.page = nullptr;
        h.quietText = nullptr;
        h.rowCount = 0;
        h.labelSet = HEAD_LABELS_NONE;
        // -1 means that no block of head-state rows has been laid out yet.
        h.stateFirstRow = h.stateEndRow = -1;
    }
    addHeadPages();
    Layout();
    if (project) placeDialog(this, &project->machine.scannerInfoX, &project->machine.scannerInfoY);
    // Comes last, when the pages and the mutex exist. The release store pairs with the acquire
    // load in receiveHeadData, so a thread that sees the pointer also sees the finished fields.
    __atomic_store_n(&scannerInfoDialog, this, __ATOMIC_RELEASE);
}

DlgScannerInfo::~DlgScannerInfo() {
    // A window destroyed without closeDialog (its parent went first) must
    // not stay registered for the plug-in threads.
    if (scannerInfoDialog == this) {
        ruvoMutexLocker lock(cardStateMutex);
        __atomic_store_n(&scannerInfoDialog, nullptr, __ATOMIC_RELEASE);
    }
    // Released after the window is unregistered, because receiveHeadData reaches this mutex
    // through the pointer.
    ruvo_thread_mutex_release(m_mutex);
}

wxScrolledWindow *DlgScannerInfo::headPage(int head) const {
    return head >= 0 && head < SCANNERINFO_HEADS ? m_heads[head].page : nullptr;
}

int DlgScannerInfo::labelSet(int head) const {
    return head >= 0 && head < SCANNERINFO_HEADS ? m_heads[head].labelSet : HEAD_LABELS_NONE;
}

// Called from plug-in threads, so it changes no control: it stores what the block holds and queues
// an event whose id names the head. A head without a page is refused, since the handler would have
// no place for its rows.
int DlgScannerInfo::receiveHeadData(int head, ruvoBinHead *block) {
    DlgScannerInfo *dialog = __atomic_load_n(&scannerInfoDialog, __ATOMIC_ACQUIRE);
    if (!dialog || !block || head < 0 || head >= SCANNERINFO_HEADS || !dialog->m_projectData ||
        dialog->m_projectData->cardState[head] != 1 || !dialog->m_heads[head].page ||
        block->type != RUVO_BIN_TYPE_STRUCT)
        return RUVO_ERROR_INVALID_INPUT;
    headControls &h = dialog->m_heads[head];
    switch (block->subtype) {
        case RUVO_BIN_SUBTYPE_STRUCT_INPUTCTRL: {
            // The input rows read the engine's merged input record.
            wxCommandEvent event(wxEVT_BUTTON, ID_INPUTS_FIRST + head);
            dialog->AddPendingEvent(event);
            return RUVO_OK;
        }
        case RUVO_BIN_SUBTYPE_STRUCT_OUTPUTCTRL: {
            // The copy below takes RUVO_IO_CONTROL_SIZE bytes whatever the block holds, so a
            // shorter one must not get that far.
            if (block->dataSize < RUVO_IO_CONTROL_SIZE) {
                writeLog(3, "output report of head %d with %d data bytes refused", head, block->dataSize);
                return RUVO_ERROR_INVALID_INPUT;
            }
            {
                // A second report may overwrite this one before the GUI thread gets to it; both
                // events then show the newer state.
                ruvoMutexLocker lock(dialog->m_mutex);
                std::memcpy(h.outputState, RUVO_BIN_DATA(block), RUVO_IO_CONTROL_SIZE);
            }
            wxCommandEvent event(wxEVT_BUTTON, ID_OUTPUTS_FIRST + head);
            dialog->AddPendingEvent(event);
            return RUVO_OK;
        }
        case RUVO_BIN_SUBTYPE_STRUCT_STATEREQUEST: {
            if (block->dataSize < RUVO_HEAD_STATE_SIZE) {
                writeLog(3, "head-state reply of head %d with %d data bytes refused", head, block->dataSize);
                return RUVO_ERROR_INVALID_INPUT;
            }
            {
                ruvoMutexLocker lock(dialog->m_mutex);
                // Decoded at once into the head's own record, so the handler does not need the
                // block any more.
                decodeHeadState(RUVO_BIN_DATA(block), block->dataSize, &h.headState);
            }
            // Only the first four heads have an event id of their own.
            if (head < 4) {
                wxCommandEvent event(wxEVT_BUTTON, ID_HEAD_STATE_FIRST + head);
                dialog->AddPendingEvent(event);
            }
            return RUVO_OK;
        }
        default:
            return RUVO_ERROR_INVALID_INPUT;
    }
}

void DlgScannerInfo::closeDialog() {
    if (m_projectData) GetScreenPosition(&m_projectData->machine.scannerInfoX, &m_projectData->machine.scannerInfoY);
    {
        // Unregistered before the window goes, so that a report arriving from now on finds no
        // dialog.
        ruvoMutexLocker lock(cardStateMutex);
        if (scannerInfoDialog == this) __atomic_store_n(&scannerInfoDialog, nullptr, __ATOMIC_RELEASE);
    }
    // Copied out because the members must not be relied on after Destroy.
    projectData *project = m_projectData;
    engineInitData *initData = init;
    Hide();
    Destroy();
    if (project) saveMachineSettings(initData, &project->machine);
}

void DlgScannerInfo::setSerialText(wxTextCtrl *control, const uint8_t *text, size_t size) {
    if (!control) return;
    const wxString shown = visibleSerialText(text, size);
    // SetValue sends a text event and redraws even for equal text, so an unchanged control is left
    // alone.
    if (control->GetValue() != shown) control->SetValue(shown);
}

// The first button shows the highest bit, as the numbers under the LEDs say. With count 8 and
// value 129 the shifts by 7 and by 0 give 1, so the first and the last LED light up. Null buttons
// are skipped.
void DlgScannerInfo::setLeds(wxBitmapButton **buttons, uint32_t value, int count, bool input) {
    for (int i = 0; i < count; ++i) {
        wxBitmapButton *b = buttons[i];
        if (!b) continue;
        const bool on = (value >> (count - 1 - i)) & 1u;
        const wxString tip = on ? "on" : "off";
        // The tool tip doubles as the record of what the LED shows: with the same text the picture
        // is already right. A new LED has no tip yet and is therefore set on its first call.
        wxToolTip *current = b->GetToolTip();
        if (current && current->GetTip() == tip) continue;
        b->SetToolTip(tip);
        b->SetBitmap(on ? (input ? m_ledInputOn : m_ledOutputOn) : m_ledOff);
    }
}

// May be called again: heads that have a page are skipped, so a later call adds only the cards
// that came into use since. New pages go to the end, so a page's place in the notebook need not
// match its head number.
void DlgScannerInfo::addHeadPages() {
    if (!m_projectData) return;
    bool added = false;
    for (int head = 0; head < SCANNERINFO_HEADS; ++head) {
        headControls &h = m_heads[head];
        if (h.page || m_projectData->cardState[head] != 1) continue;
        h.page = new wxScrolledWindow(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                      wxHSCROLL | wxVSCROLL);
        h.page->SetScrollRate(10, 10);
        h.sizer = new wxGridBagSizer(4, 2);
        // A margin round the rows keeps the labels off the page's border.
        auto *margin = new wxBoxSizer(wxVERTICAL);
        margin->Add(h.sizer, 1, wxEXPAND | wxALL, 6);
        h.page->SetSizer(margin);
        m_notebook->AddPage(h.page, wxString::Format("%s %d", translate("Scanner Controller "), head + 1), false);
        m_notebook->Layout();
        added = true;
    }
    if (!added) return;
    // The tabs must fit whatever the pages hold: GTK's notebook squeezed
    // below the width of its tab strip lays its gadgets out with negative
    // sizes (and complains on stderr) and cuts the tabs off, and wxWidgets'
    // best size of a notebook does not count the tab strip.
    int tabs = 0;
    for (size_t i = 0; i < m_notebook->GetPageCount(); ++i)
        tabs += GetTextExtent(m_notebook->GetPageText(i)).x + 2 * TAB_PADDING;
    // Item 0 is the notebook, item 1 the button row; its width is a second lower limit for the
    // window.
    wxSizerItem *buttonRow = m_mainSizer->GetItemCount() > 1 ? m_mainSizer->GetItem(size_t(1)) : nullptr;
    const int buttons = buttonRow ? buttonRow->CalcMin().x : 0;
    // Two tabs with texts of 120 pixels need 2 * (120 + 28) = 296, and with the extra padding 324
    // pixels.
    SetMinSize(wxSize(std::max(tabs + 2 * TAB_PADDING, buttons), -1));
    if (GetSize().x < GetMinSize().x) SetSize(GetMinSize().x, GetSize().y);
}

// Runs after rows were added or replaced: it settles the placeholder text, gives the page a size
// that fits its rows, then refits the window and keeps it on its display.
void DlgScannerInfo::fitPage(int head) {
    headControls &h = m_heads[head];
    if (!h.page) return;
    h.page->Layout();
    h.page->FitInside();
    // A page always shows something: a card whose reply has nothing worth
    // a row says so instead of leaving a blank page.
    if (h.sizer->GetItemCount() == 0 && !h.quietText) {
        // Spans 33 columns, the label column and the 32 beside it. rowCount goes to at least 1, so
        // that rows added later start below the text instead of colliding with it.
        h.quietText = addText(head, translate("The card reports no state values."), 0, 0, 33);
        h.rowCount = std::max(h.rowCount, 1);
    } else if (h.quietText && h.sizer->GetItemCount() > 1) {
        // More than one item means that real rows have joined the placeholder. Its grid row stays
        // unused afterwards, as rowCount is not lowered.
        h.sizer->Detach(h.quietText);
        h.quietText->Destroy();
        h.quietText = nullptr;
    }
    // The page asks for its rows whole, up to the widest the window may be
    // and the highest the display allows; beyond that it scrolls.
    const wxSize rows = h.page->GetSizer()->GetMinSize();
    // With a client area 1040 pixels high a page may ask for 880; on a very low display it may
    // still ask for 200.
    const int highest = std::max(200, wxGetClientDisplayRect().height - 160);
    // Never lower than GTK needs for a page with its scroll bars: a notebook
    // given less lays its gadgets out with negative sizes.
    h.page->SetMinSize(
        wxSize(std::min(rows.x, SCANNERINFO_MAX_WIDTH), std::max(MIN_PAGE_HEIGHT, std::min(rows.y, highest))));
    h.page->SetVirtualSize(rows);
    m_notebook->Layout();
    h.page->Refresh();
    wxSize size = m_mainSizer->Fit(this);
    // The width limit gives way to the minimum size from addHeadPages, so many tabs can make the
    // window wider than SCANNERINFO_MAX_WIDTH.
    if (size.x > SCANNERINFO_MAX_WIDTH) size.x = std::max(SCANNERINFO_MAX_WIDTH, GetMinSize().x);
    // Grown by the card's rows, the window stays whole on its display: a
    // window placed for its first, empty page would reach below the screen.
    const int display = wxDisplay::GetFromWindow(this);
    // A window that lies on no display is fitted to the first one.
    const wxRect area = wxDisplay(display == wxNOT_FOUND ? 0u : unsigned(display)).GetClientArea();
    const screenRect r = placeRectOverParent(screenRect{area.x, area.y, area.width, area.height}, screenRect{}, true,
                                             GetPosition().x, GetPosition().y, size.x, size.y);
    SetSize(r.x, r.y, r.width, r.height);
    Layout();
}

// The cells must be free, because wxGridBagSizer refuses an item that overlaps another. Callers
// therefore work from rowCount, the next free row, and raise it themselves.
wxStaticText *DlgScannerInfo::addText(int head, const wxString &text, int row, int column, int span,
                                      const wxColour &colour) {
    headControls &h = m_heads[head];
    auto *label = new wxStaticText(h.page, wxID_ANY, text);
    if (colour.IsOk()) label->SetForegroundColour(colour);
    h.sizer->Add(label, wxGBPosition(row, column), wxGBSpan(1, span), wxALIGN_CENTER_VERTICAL);
    return label;
}

// Both texts go into stateWindows, so the next showHeadState destroys them. Rows that are to
// outlast a head-state reply must not be made with this.
void DlgScannerInfo::addValueRow(int head, const wxString &label, const wxString &value) {
    headControls &h = m_heads[head];
    h.stateWindows.push_back(addText(head, label, h.rowCount, 0));
    h.stateWindows.push_back(addText(head, value, h.rowCount, 1, 32));
    ++h.rowCount;
}

// Each line of LEDs takes two grid rows, the LEDs and their bit numbers below. The buttons go into
// the caller's array, whose first entry then tells that the row exists.
void DlgScannerInfo::addLedRow(int head, const wxString &label, wxBitmapButton **buttons, int count) {
    headControls &h = m_heads[head];
    addText(head, label, h.rowCount, 0);
    for (int i = 0; i < count; ++i) {
        // 32 bits take two lines of sixteen, the second two grid rows down
        // and sixteen columns to the right.
        const int line = count == 32 && i >= 16 ? 2 : 0;
        const int column = 1 + i;
        auto *b = new wxBitmapButton(h.page, wxID_ANY, m_ledOff, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
        // The LEDs only show; their clicks must not reach the handler as
        // commands of this window.
        b->Bind(wxEVT_BUTTON, [](wxCommandEvent &) {});
        buttons[i] = b;
        h.sizer->Add(b, wxGBPosition(h.rowCount + line, column), wxGBSpan(1, 1), wxALIGN_CENTER_VERTICAL);
        // With 32 bits the first LED is numbered 31 and the seventeenth, which opens the second
        // line, 15.
        auto *number = new wxStaticText(h.page, wxID_ANY, wxString::Format("%d", count - 1 - i));
        h.sizer->Add(number, wxGBPosition(h.rowCount + line + 1, column), wxGBSpan(1, 1), wxALIGN_CENTER);
    }
    h.rowCount += count == 32 ? 4 : 2;
}

wxTextCtrl *DlgScannerInfo::addSerialRow(int head, const wxString &label) {
    headControls &h = m_heads[head];
    addText(head, label, h.rowCount, 0);
    auto *text = new ruvoTextCtrl(h.page, wxID_ANY);
    // Disabled because the field only shows received text.
    text->Enable(false);
    h.sizer->Add(text, wxGBPosition(h.rowCount, 1), wxGBSpan(1, 16), wxALIGN_CENTER_VERTICAL | wxEXPAND);
    // One more than the field needs, which leaves an empty grid row under it.
    h.rowCount += 2;
    return text;
}

void DlgScannerInfo::addAnalogueRow(int head, const wxString &label, int index) {
    headControls &h = m_heads[head];
    addText(head, label, h.rowCount, 0);
    // A 12-bit reading ends at 4095 and so stays within the range of 4096; showInputs cuts larger
    // values before setting the gauge.
    h.analogueGauges[index] =
        new wxGauge(h.page, wxID_ANY, 4096, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL | wxGA_SMOOTH);
    h.sizer->Add(h.analogueGauges[index], wxGBPosition(h.rowCount, 1), wxGBSpan(1, 16),
                 wxALIGN_CENTER_VERTICAL | wxEXPAND);
    h.analogueTexts[index] = addText(head, "0000", h.rowCount, 17);
    ++h.rowCount;
}

void DlgScannerInfo::OnButtonClick(wxCommandEvent &event) {
    const int id = event.GetId();
    if (id == wxID_OK || id == wxID_CANCEL) {
        closeDialog();
        return;
    }
    // Ids outside the report ranges are ignored. Id 18 passes both comparisons below and is the
    // output report of head 18 - 14 = 4.
    if (id < ID_HEAD_STATE_FIRST || id > ID_LAST) return;
    if (id < ID_INPUTS_FIRST) {
        const int head = id - ID_HEAD_STATE_FIRST;
        if (!m_heads[head].page) return;
        showHeadState(head);
        // A head-state reply replaces its rows and so refits each time; input and output reports
        // refit only when they made a new row, so steady reports do not resize the window.
        fitPage(head);
    } else if (id < ID_OUTPUTS_FIRST) {
        const int head = id - ID_INPUTS_FIRST;
        if (m_heads[head].page && showInputs(head)) fitPage(head);
    } else {
        const int head = id - ID_OUTPUTS_FIRST;
        if (m_heads[head].page && showOutputs(head)) fitPage(head);
    }
}

void DlgScannerInfo::showHeadState(int head) {
    headControls &h = m_heads[head];
    // Held to the end, because s refers to the stored record itself and a plug-in thread may
    // decode a new reply into it.
    ruvoMutexLocker lock(m_mutex);
    // A repeated reply replaces the rows of the one before, descriptions
    // included; when nothing was added below them, their grid rows are
    // reused.
    for (wxWindow *w : h.stateWindows) w->Destroy();
    // A destroyed child window leaves its sizer by itself. What remains are dangling pointers here
    // and in stateTexts and stateLeds, which point to some of the same windows, so all three are
    // cleared.
    h.stateWindows.clear();
    std::memset(h.stateTexts, 0, sizeof h.stateTexts);
    std::memset(h.stateLeds, 0, sizeof h.stateLeds);
    // A block from row 0 to 20 with rowCount still 20 starts again at 0. If an input row below has
    // raised rowCount to 22, the new block starts at 22 and the old rows stay empty.
    if (h.stateFirstRow >= 0 && h.stateEndRow == h.rowCount) h.rowCount = h.stateFirstRow;
    h.labelSet = HEAD_LABELS_NONE;
    h.stateFirstRow = h.rowCount;

    const headStateData &s = h.headState;
    bool firstError = true;
    for (const headStateRow &row : headStateRows(s)) {
        if (!row.error) {
            addValueRow(head, row.label, row.value);
            continue;
        }
        // The heading shares the grid row of the first error: it stands in column 0, the error
        // texts in column 1.
        if (firstError)
            h.stateWindows.push_back(addText(head, translate("Errors") + ":", h.rowCount, 0, 1, *wxRED));
        firstError = false;
        if (!row.label.empty()) h.stateWindows.push_back(addText(head, row.label, h.rowCount, 1, 32, *wxRED));
        ++h.rowCount;
    }
    // A state word of 0 gets no LED block, and labelSet stays HEAD_LABELS_NONE.
    if (s.stateWord != 0) {
        h.stateWindows.push_back(addText(head, translate("Head state") + ":", h.rowCount, 0));
        // Counts down from S15, because setLeds puts the highest of the 16 bits on the first
        // button.
        for (int i = 0; i < 16; ++i) {
            const int row = h.rowCount + i;
            h.stateWindows.push_back(addText(head, wxString::Format("S%d", 15 - i), row, 1, 2));
            auto *b = new wxBitmapButton(h.page, wxID_ANY, m_ledOff, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
            b->Bind(wxEVT_BUTTON, [](wxCommandEvent &) {});
            h.sizer->Add(b, wxGBPosition(row, 3), wxGBSpan(1, 1), wxALIGN_CENTER_VERTICAL);
            h.stateLeds[i] = b;
            // Kept in both places: stateLeds lets setLeds switch it, stateWindows gets it
            // destroyed with the next reply.
            h.stateWindows.push_back(b);
            h.stateTexts[i] = addText(head, wxString(), row, 5, 5);
            h.stateWindows.push_back(h.stateTexts[i]);
        }
        h.rowCount += 16;
        setLeds(h.stateLeds, s.stateWord & 0xFFFF, 16, true);
        h.labelSet = headStateLabelSetOf(s.stateWord);
        const std::vector<wxString> descriptions = headStateDescriptions(h.labelSet);
        for (size_t i = 0; i < descriptions.size() && i < 16; ++i) h.stateTexts[i]->SetLabel(descriptions[i]);
    }
    // Compared with rowCount at the next reply, to see whether other rows have been added below.
    h.stateEndRow = h.rowCount;
}

// Fetches the record from dataProcessing and not from stored report bytes, so it does not take
// m_mutex. Gives true when a row was made, which tells the caller to refit the page.
bool DlgScannerInfo::showInputs(int head) {
    ioControlData io;
    if (dataProcessing::getCardIOState(unsigned(head), &io) != RUVO_OK) return false;
    headControls &h = m_heads[head];
    // The offsets in the tables below count bytes from the start of ioControlData; a change of its
    // layout must be carried over to them.
    const uint8_t *raw = reinterpret_cast<const uint8_t *>(&io);
    const uint32_t flags = be32(io.flags);
    const wxString in = wxString(" ") + translate("IN") + ":";
    bool created = false;

    const struct {
        uint32_t flag;
        const char *label;
        int offset;
    } serials[2] = {{RUVO_PORT_EXTENSION1, " 1 ", 56}, {RUVO_PORT_EXTENSION2, " 2 ", 261}};
    for (int i = 0; i < 2; ++i) {
        // A row is made when its flag first appears and then stays; a later report without the
        // flag leaves the last value standing.
        if (!(flags & serials[i].flag)) continue;
        if (!h.serialTexts[i]) {
            h.serialTexts[i] =
                addSerialRow(head, translate("Serial Interface") + serials[i].label + translate("IN") + ":");
            created = true;
        }
        setSerialText(h.serialTexts[i], raw + serials[i].offset, 200);
    }
    const struct {
        uint32_t flag;
        const char *label;
        int offset;
    } analogues[4] = {{RUVO_PORT_ANALOGUE12_1, "Analogue 1 (12 Bit)", 34},
                      {RUVO_PORT_ANALOGUE12_2, "Analogue 2 (12 Bit)", 36},
                      {0x1000u, "Analogue 3 (12 Bit)", 38},
                      {0x80000u, "Analogue 4 (12 Bit)", 40}};
    for (int i = 0; i < 4; ++i) {
        if (!(flags & analogues[i].flag)) continue;
        if (!h.analogueGauges[i]) {
            addAnalogueRow(head, translate(analogues[i].label) + in, i);
            created = true;
        }
        // High byte first: the bytes 8 and 0 give 2048. Only the gauge is capped at 4096, the text
        // shows the value as received.
        const int value = int(be16(raw + analogues[i].offset));
        h.analogueGauges[i]->SetValue(value > 4096 ? 4096 : value);
        h.analogueTexts[i]->SetLabel(wxString::Format("%d", value));
    }
    const struct {
        uint32_t flag;
        const char *label;
        wxBitmapButton **buttons;
        int count;
        uint32_t value;
    } leds[] = {{RUVO_PORT_DIGITAL8_1, "Digital 1 (8 Bit)", h.inDigital8[0], 8, io.digital1},
                {RUVO_PORT_DIGITAL8_2, "Digital 2 (8 Bit)", h.inDigital8[1], 8, io.digital2},
                {RUVO_PORT_DIGITAL16_1, "Digital 1 (16 Bit)", h.inDigital16[0], 16, be16(io.digital16_1)},
                {RUVO_PORT_DIGITAL16_2, "Digital 2 (16 Bit)", h.inDigital16[1], 16, be16(io.digital16_2)},
                {RUVO_PORT_DIGITAL32, "Digital 2 (32 Bit)", h.inDigital32, 32, be32(io.digital32)}};
    for (const auto &row : leds) {
        if (!(flags & row.flag)) continue;
        // An empty first entry means that the row has not been made for this head.
        if (!row.buttons[0]) {
            addLedRow(head, translate(row.label) + in, row.buttons, row.count);
            created = true;
        }
        setLeds(row.buttons, row.value, row.count, true);
    }
    return created;
}

bool DlgScannerInfo::showOutputs(int head) {
    headControls &h = m_heads[head];
    // Held throughout, because io refers to the stored report bytes themselves and receiveHeadData
    // may copy a new report over them.
    ruvoMutexLocker lock(m_mutex);
    const ioControlData &io = *reinterpret_cast<const ioControlData *>(h.outputState);
    const uint32_t flags = be32(io.flags);
    const wxString out = wxString(" ") + translate("OUT") + ":";
    bool created = false;
    const struct {
        uint32_t flag;
        wxString label;
        wxBitmapButton **buttons;
        int count;
        uint32_t value;
    } leds[] = {{RUVO_PORT_DIGITAL8_1, translate("Digital 1 (8Bit)") + out, h.outDigital8[0], 8, io.digital1},
                {RUVO_PORT_DIGITAL8_2, translate("Digital 2 (8Bit)") + out, h.outDigital8[1], 8, io.digital2},
                {RUVO_PORT_LASER1, translate("Laserport 1") + " :", h.outLaserPort[0], 8, io.laserPort1},
                {RUVO_PORT_LASER2, translate("Laserport 2") + " :", h.outLaserPort[1], 8, io.laserPort2},
                {RUVO_PORT_DIGITAL16_1, translate("Digital 1 (16 Bit)") + out, h.outDigital16[0], 16,
                 be16(io.digital16_1)},
                {RUVO_PORT_DIGITAL16_2, translate("Digital 2 (16 Bit)") + out, h.outDigital16[1], 16,
                 be16(io.digital16_2)},
                {RUVO_PORT_DIGITAL32, translate("Digital 2 (32 Bit)") + out, h.outDigital32, 32, be32(io.digital32)}};
    for (const auto &row : leds) {
        if (!(flags & row.flag)) continue;
        if (!row.buttons[0]) {
            addLedRow(head, row.label, row.buttons, row.count);
            created = true;
        }
        // The last argument chooses the red picture for a lit output; inputs light up green.
        setLeds(row.buttons, row.value, row.count, false);
    }
    return created;
}

int toggleScannerInfo(projectData *project, engineInitData *initData, int (*openDevices)()) {
    // closeDialog clears the pointer, so the next call opens a new window.
    if (scannerInfoDialog) {
        scannerInfoDialog->closeDialog();
        return RUVO_OK;
    }
    auto *dialog = new DlgScannerInfo(project, initData);
    // The window is already registered while the devices open. An error code is handed back, but
    // if an engine exists the window is shown all the same.
    const int result = openDevices ? openDevices() : RUVO_ERROR_NO_DEVICE;
    dataProcessing *engine = dataProcessingPtr;
    if (engine) {
        // The cards the opening brought into use get their pages now.
        dialog->addHeadPages();
        dialog->Show();
        // Asked after the pages are made, because receiveHeadData refuses replies for a head
        // without a page.
        engine->requestScannerState();
    } else {
        {
            // Without an engine the window is never shown. It is unregistered here already, since
            // Destroy may delete it only later.
            ruvoMutexLocker lock(cardStateMutex);
            if (scannerInfoDialog == dialog) __atomic_store_n(&scannerInfoDialog, nullptr, __ATOMIC_RELEASE);
        }
        dialog->Destroy();
    }
    return result;
}
