// How the platform's dialogs (message boxes, file dialogs) reach the GUI
// thread from other threads: the call is queued to the application and the
// caller waits for it, for as long as the user takes, but never beyond the
// life of the application.
#pragma once

#include <functional>

class wxAppConsole;

namespace ruvowx {

// Runs job in app's GUI thread and waits until it has run. Returns false,
// without job ever running, when the wait is given up because wxWidgets is
// closing (guiClosing) or app went away.
bool runInGuiThread(wxAppConsole *app, std::function<void()> job);

// While closing, waiting callers give up and new ones should not queue.
bool guiClosing();
void setGuiClosing(bool closing);

}  // namespace ruvowx
