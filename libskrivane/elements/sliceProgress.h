// The progress windows of long slice-group operations (slicing, removing
// old layers, placing elements into slices, handing parameters to copies).
// A window is shown only in the GUI thread of an engine that shows its user
// interface; observers hear of every one either way.
#pragma once

#include <wx/string.h>

#include <functional>
#include <memory>

class wxProgressDialog;
struct engineInitData;

class sliceProgress {
  public:
    // smooth: the slicing window (times shown, smooth bar); otherwise a plain one.
    sliceProgress(const engineInitData *engine, const wxString &title, const wxString &message, int range,
                  bool smooth = false);
    ~sliceProgress();
    sliceProgress(const sliceProgress &) = delete;
    sliceProgress &operator=(const sliceProgress &) = delete;

    // Moves the bar (value clamped to the range), with a new text when given.
    void update(int value, const wxString &message = wxString());
    void hide();
    // The window, or null when none is shown.
    wxProgressDialog *dialog() const { return window; }

  private:
    wxProgressDialog *window = nullptr;
    int range;
};

// Told of every progress opened: title, message, range (any thread that
// opens one; tests listen here). Empty: nobody listens.
typedef std::function<void(const wxString &title, const wxString &message, int range)> sliceProgressObserver;
sliceProgressObserver &sliceProgressOpened();
