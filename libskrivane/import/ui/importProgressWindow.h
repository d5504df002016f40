// The window of a long import: how far the reader has come and a Cancel
// button. It appears only once an import has run for a while, so that a
// quick one shows nothing; while it is up it is the only window that takes
// input, and the reader's reports let it paint and take the button.
#pragma once

#include <wx/dialog.h>

#include <chrono>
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
    // Cancel was pressed (or the close box, or Escape).
    bool cancelPressed() const { return cancelled; }

  private:
    void onCancel();

    wxGauge *gauge = nullptr;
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
    // The window, once it is shown (tests find it through this).
    importProgressWindow *shownWindow() const { return window; }

  private:
    using clock = std::chrono::steady_clock;
    wxWindow *parent;
    bool begun = false;
    clock::time_point started;
    clock::time_point lastShown;
    importProgressWindow *window = nullptr;
    std::unique_ptr<wxWindowDisabler> others;
};

// How long an import runs before its window appears (500 ms; tests that
// must see the window of any import set 0).
int &importProgressDelayMs();
