#include "import/ui/importProgressWindow.h"

#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "model/resource_bundle.h"

namespace {

constexpr int GAUGE_RANGE = 1000;
// Between two refreshes the reader works undisturbed; often enough that
// the window follows the file and a press of Cancel is taken at once.
constexpr auto REFRESH_EVERY = std::chrono::milliseconds(50);

}  // namespace

int &importProgressDelayMs() {
    static int delay = 500;
    return delay;
}

importProgressShownFn &importProgressShown() {
    static importProgressShownFn listener;
    return listener;
}

importProgressWindow::importProgressWindow(wxWindow *parent)
    : wxDialog(parent, wxID_ANY, translate("Import"), wxDefaultPosition, wxDefaultSize, wxCAPTION | wxCLOSE_BOX) {
    auto *top = new wxBoxSizer(wxVERTICAL);
    message = new wxStaticText(this, wxID_ANY, translate("Importing data..."), wxDefaultPosition, wxDefaultSize, 0,
                               "message");
    top->Add(message, 0, wxALL, 10);
    gauge = new wxGauge(this, wxID_ANY, GAUGE_RANGE, wxDefaultPosition, wxSize(FromDIP(320), -1));
    top->Add(gauge, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    amount = new wxStaticText(this, wxID_ANY, "0 %");
    top->Add(amount, 0, wxALL, 10);
    auto *cancel = new wxButton(this, wxID_CANCEL, translate("Cancel"));
    top->Add(cancel, 0, wxALIGN_RIGHT | wxALL, 10);
    SetSizerAndFit(top);
    SetEscapeId(wxID_CANCEL);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent &event) {
        if (event.GetId() == wxID_CANCEL) onCancel();
    });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent &) { onCancel(); });
    CentreOnParent();
}

void importProgressWindow::show(uint64_t done, uint64_t total) {
    if (cancelled) return;
    const int value = total ? int(std::min<uint64_t>(done, total) * GAUGE_RANGE / total) : 0;
    gauge->SetValue(value);
    amount->SetLabel(wxString::Format("%d %%", value / 10));
    if (importProgressShown()) importProgressShown()(this, value);
}

void importProgressWindow::setPhase(const wxString &title, const wxString &text) {
    SetTitle(title);
    message->SetLabel(text);
    if (cancelled) return;
    gauge->SetValue(0);
    amount->SetLabel("0 %");
    // A longer text widens the window rather than being cut off.
    GetSizer()->SetSizeHints(this);
    if (importProgressShown()) importProgressShown()(this, 0);
}

void importProgressWindow::onCancel() {
    if (cancelled) return;
    cancelled = true;
    // The reader stops at its next report; until then the press is seen.
    amount->SetLabel(translate("Stopping..."));
    if (wxWindow *cancel = FindWindow(wxID_CANCEL)) cancel->Disable();
    // Painted now: a reader that cannot stop at once may keep the import
    // busy for a while before the window is asked to paint again.
    Update();
}

importProgressWatch::importProgressWatch(wxWindow *p) : parent(p) {}

importProgressWatch::~importProgressWatch() {
    others.reset();
    if (window) {
        window->Hide();
        window->Destroy();
    }
}

void importProgressWatch::phase(const wxString &title, const wxString &message) {
    phaseTitle = title;
    phaseMessage = message;
    if (window) window->setPhase(title, message);
}

bool importProgressWatch::report(uint64_t done, uint64_t total) {
    if (stopped()) return false;
    lastDone = done;
    lastTotal = total;
    const clock::time_point now = clock::now();
    // Timed from the reader's first report: the time a parameter dialog
    // was up is no reading.
    if (!begun) {
        begun = true;
        started = now;
    }
    if (!window) {
        // Not at the first report, even with no delay: a window that shows
        // has something read to show.
        if (now - started <= std::chrono::milliseconds(importProgressDelayMs())) return true;
        window = new importProgressWindow(parent);
        if (!phaseTitle.empty()) window->setPhase(phaseTitle, phaseMessage);
        window->show(done, total);
        // The rest of the designer waits: nothing may change the project
        // or start a second import while this one reads.
        others = std::make_unique<wxWindowDisabler>(window);
        window->Show();
        window->Raise();
    } else if (now - lastShown < REFRESH_EVERY) {
        return true;
    } else {
        window->show(done, total);
    }
    lastShown = now;
    breathe();
    return !stopped();
}

bool importProgressWatch::waiting() {
    // Until the user stops it the import waits as it would report, at the
    // progress last reported: the window comes when it is due.
    if (!stopped()) return begun ? report(lastDone, lastTotal) : true;
    // Stopped, the reader still busy: the window keeps saying so.
    const clock::time_point now = clock::now();
    if (now - lastShown >= REFRESH_EVERY) {
        lastShown = now;
        breathe();
    }
    return false;
}

void importProgressWatch::breathe() {
    // Only painting and the user's input run here: calls queued for this
    // thread (a host's commands), timers and thread events wait until the
    // import has ended, so nothing changes the project under the reader.
    wxEventLoopGuarantor loop;
    if (wxEventLoopBase *active = wxEventLoopBase::GetActive())
        active->YieldFor(wxEVT_CATEGORY_UI | wxEVT_CATEGORY_USER_INPUT);
}

namespace {

importProgress *makeProgressWindow(wxWindow *parent) { return new importProgressWatch(parent); }

struct progressWindowHook {
    progressWindowHook() { importDialogs().progressWindow = &makeProgressWindow; }
} registerProgressWindow;

}  // namespace
