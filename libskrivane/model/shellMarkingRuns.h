// The marking engine as the shell drives it, reached from the rooms below
// the shell: opening the devices, the marking runs in worker threads, the
// mark dialog, and closing the engine. The shell owns the runs' threads and
// the engine's lifetime, so it registers the link when the engine is loaded
// and clears it when it is unloaded. While none is registered a link that
// does nothing answers (null, false): canvases made without a main window
// call it safely, as does a dialog opened after the exit.
#pragma once

#include <wx/string.h>

#include <functional>

class wxWindow;

class markingRunsLink {
  public:
    virtual ~markingRunsLink();

    // DrawCanvasSwitcher::openDevices; null (and *result untouched) without a switcher.
    virtual wxWindow *openDevices(int mode, const wxString &writeDataPath, int headMask, bool showProgress,
                                  unsigned *result);
    virtual bool isMarkDialogOpen() const;

    // Marking runs in worker threads, joined before the marking engine goes.
    virtual bool isMarkingRunActive() const;
    // False when no thread could be made (or nothing runs them).
    virtual bool startMarkingRunThread(std::function<void()> fn);
    virtual void endMarkingRuns();
    // Closes the devices and deletes the marking engine when one exists.
    virtual void closeMarkingEngine();
};

// The registered link, or the one that does nothing.
markingRunsLink &shellMarkingRuns();
// Registers link (null clears).
void setMarkingRunsLink(markingRunsLink *link);
