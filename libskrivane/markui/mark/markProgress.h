// The progress message of the mark dialogs and the bookkeeping of the full
// dialog's Progress page: which texts the page shows for a stream of
// (total, current, text) messages. The page itself only copies the texts.
#pragma once

#include <wx/object.h>
#include <wx/string.h>

#include <cstdint>
#include <functional>

// The client object of MARKDLG_ID_PROGRESS_VALUES: made with new by the
// sender; the dialog that receives it deletes it. total 0 with current 0
// resets the display, total -1 ends it (gauge full), a positive total
// starts it; -1 in both with a text carries only the text.
class DlgMarkProgressValues : public wxObject {
  public:
    DlgMarkProgressValues(int t, int c, const wxString &s) : total(t), current(c), text(s) {}
    int total;
    int current;
    wxString text;
};

class markProgressDisplay {
  public:
    // What the page shows after a message.
    struct view {
        wxString slice, elapsed, estimated, remaining, pauseStatus;
        int gaugeRange = 100;
        int gaugeValue = 0;
        bool buttonsEnabled = false;  // pause and override
        bool changed = false;         // the texts above were set by this message
        bool gaugeChanged = false;
        bool clearPaused = false;  // a start clears the pause
        int percentEvent = -1;     // percent for result event 9, -1 none
    };

    // Seconds of the wall clock; tests replace it.
    std::function<int64_t()> nowSeconds;

    markProgressDisplay();
    // One message; hidden: the page does not exist (values only stored).
    view apply(int total, int current, const wxString &text, bool hidden);
    const view &current() const { return m_view; }

  private:
    int m_total = 0, m_current = 0;
    wxString m_text;
    int64_t m_startTime = 0;
    double m_startTotal = 0;
    int64_t m_lastUpdate = -1;
    view m_view;
};
