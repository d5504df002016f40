// The shared margin of ruvo_margin.h.
#include "ruvo_margin.h"

#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/window.h>

namespace {

// The margin sizer, known by its type so that a second call leaves it.
class marginSizer : public wxBoxSizer {
  public:
    marginSizer() : wxBoxSizer(wxVERTICAL) {}
};

}  // namespace

void ruvoKeepOffBorder(wxWindow *window) {
    wxSizer *rows = window ? window->GetSizer() : nullptr;
    if (!rows || dynamic_cast<marginSizer *>(rows)) return;
    // The rows go into the margin as they are: callers keep their pointer.
    window->SetSizer(nullptr, false);
    auto *margin = new marginSizer;
    margin->Add(rows, 1, wxEXPAND | wxLEFT | wxRIGHT, RUVO_PAGE_MARGIN);
    window->SetSizer(margin);
    // A scrolling window scrolls over the margin too.
    if (dynamic_cast<wxScrollHelper *>(window)) window->FitInside();
}
