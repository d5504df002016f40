// What the link objects share among themselves.
#pragma once

#include <wx/string.h>

#include "marking/links/factoryLinks.h"

class wxProgressDialog;

// Counts an open request for linkOpenCount.
void countLinkOpen(int channel);
// The machine name the links identify this machine by.
wxString linkMachineName();
// The "Shutdown" progress dialog shown while a link closes, when progress
// dialogs are on and we are in the GUI thread; null otherwise.
wxProgressDialog *showShutdownProgress(const wxString &text);
void endShutdownProgress(wxProgressDialog *dialog, bool pulse);
void setLinkMachineName(const wxString &name);

// Reports through a link's handle, from any thread: f(handle) answers a
// result code for the indicator of the channel. Nothing without a handle.
// The indicator is shown outside the handle's lock: on the GUI thread it
// runs whatever the status bar runs.
template <class T, class F> void reportThroughLink(const LinkHandle<T> &handle, int channel, F &&f) {
    int result = 0;
    if (handle.with([&](T *h) { result = f(h); })) showLinkResult(result, channel);
}
