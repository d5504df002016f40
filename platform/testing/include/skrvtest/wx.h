// Helpers for window tests. The test main of skrv_testing_wx starts
// wxWidgets once per test program and runs every test in the GUI thread
// with an active event loop; these helpers let a test process events
// without ever blocking for good.
#pragma once
#include <functional>
#include <string>

class wxWindow;

namespace skrvtest {

// Processes the pending window-system events, queued calls (CallAfter)
// and idle work until nothing is pending or maxMs have passed. Safe
// without an application (it then returns at once).
void drainEvents(int maxMs = 200);

// Drains events until predicate returns true or timeoutMs have passed;
// returns the last value of predicate.
bool waitFor(const std::function<bool()> &predicate, int timeoutMs);

// Saves the window's client area, as it is on the screen, as a PNG file.
// The window must be shown; it is raised and painted first. False when
// the window is not on the screen or the file cannot be written.
bool saveScreenshot(wxWindow *window, const std::string &path);

// Hands the window a mouse event as the toolkit would deliver it: type
// (wxEVT_MOTION, wxEVT_LEFT_DOWN ...), position in client pixels and
// whether the left button is held.
void sendMouse(wxWindow *target, int type, int x, int y, bool leftDown);

}  // namespace skrvtest
