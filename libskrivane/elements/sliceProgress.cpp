/*
 * Shows the progress of a long operation: the constructor translates the texts, tells the observer
 * and then opens a dialog if thread, application and engine allow one. Without a dialog the later
 * calls do nothing, so callers need no check of their own.
 */
#include "elements/sliceProgress.h"

#include <wx/app.h>
#include <wx/progdlg.h>
#include <wx/thread.h>

#include <algorithm>

#include "model/elements/entityServices.h"
#include "model/resource_bundle.h"
#include "model/engine_init_data.h"

sliceProgressObserver &sliceProgressOpened() {
    static sliceProgressObserver observer;
    return observer;
}

sliceProgress::sliceProgress(const engineInitData *engine, const wxString &title, const wxString &message, int range,
                             bool smooth)
    : range(std::max(1, range)) {
    const wxString shownTitle = ::translate(title), shownMessage = ::translate(message);
    // The observer gets the range as passed in, since the parameter hides the member; the dialog
    // below gets the member, which is at least 1.
    if (sliceProgressOpened()) sliceProgressOpened()(shownTitle, shownMessage, range);
    // Worker threads and hosts that keep the engine's windows hidden get no window.
    const wxAppConsole *app = wxAppConsole::GetInstance();
    if (!app || !app->IsGUI() || !wxThread::IsMain() || !engine || !(engine->showUI & SHOWUI_MESSAGE_BOXES)) return;
    int style = wxPD_APP_MODAL | wxPD_AUTO_HIDE;
    if (smooth) style |= wxPD_SMOOTH | wxPD_ELAPSED_TIME | wxPD_ESTIMATED_TIME | wxPD_REMAINING_TIME;
    wxWindow *parent = entityHost.getMainWindow ? entityHost.getMainWindow() : nullptr;
    window = new wxProgressDialog(shownTitle, shownMessage, this->range, parent, style);
}

sliceProgress::~sliceProgress() {
    if (window) window->Destroy();
}

void sliceProgress::update(int value, const wxString &message) {
    if (!window) return;
    // With range 10 a value of 12 becomes 10; an empty message leaves the text shown as it is.
    window->Update(std::min(std::max(0, value), range), message.empty() ? wxString() : ::translate(message));
}

void sliceProgress::hide() {
    if (window) window->Hide();
}
