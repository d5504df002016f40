// The window of a long import: how far the reader has come and a Cancel
// button. It appears only once an import has run for a while, so that a
// quick one shows nothing; while it is up it is the only window that takes
// input, and the reader's reports let it paint and take the button.
#pragma once

#include <wx/dialog.h>

#include <chrono>
#include <functional>
#include <memory>

#include "import/importTypes.h"

class wxGauge;
class wxStaticText;
class wxWindowDisabler;

// The window itself; made by importProgressWatch when it is first shown.
class importProgressWindow : public wxDialog {
  public:
    explicit importProgressWindow(wxWindow *parent);
    // Shows done of total.
    void show(uint64_t done, uint64_t total);
    // Another phase of the import: its title and text, the gauge at 0.
    void setPhase(const wxString &title, const wxString &message);
    // Cancel was pressed (or the close box, or Escape).
    bool cancelPressed() const { return cancelled; }

  private:
    void onCancel();

    wxGauge *gauge = nullptr;
    wxStaticText *message = nullptr;
    wxStaticText *amount = nullptr;
    bool cancelled = false;
};

// The progress of one import as the readers see it.
class importProgressWatch : public importProgress {
  public:
    explicit importProgressWatch(wxWindow *parent);
    ~importProgressWatch() override;
    bool report(uint64_t done, uint64_t total) override;
    bool stopped() const override { return window && window->cancelPressed(); }
    void phase(const wxString &title, const wxString &message) override;
    bool waiting() override;
    // The window, once it is shown (tests find it through this).
    importProgressWindow *shownWindow() const { return window; }

  private:
    using clock = std::chrono::steady_clock;
    // Lets the window paint and take the user's input.
    void breathe();
    wxWindow *parent;
    bool begun = false;
    clock::time_point started;
    clock::time_point lastShown;
    uint64_t lastDone = 0, lastTotal = 0;  // what the last report said
    importProgressWindow *window = nullptr;
    std::unique_ptr<wxWindowDisabler> others;
    // The phase under way, for a window that shows only later; empty: the reading.
    wxString phaseTitle, phaseMessage;
};

// How long an import runs before its window appears (500 ms; tests that
// must see the window of any import set 0).
int &importProgressDelayMs();

// Told of every value the window's gauge shows (of 1000), after it shows
// it; tests follow an import through it. Empty: nobody listens.
typedef std::function<void(importProgressWindow *window, int value)> importProgressShownFn;
importProgressShownFn &importProgressShown();
