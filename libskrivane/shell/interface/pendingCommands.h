// The one answer for application commands whose functions are not built yet:
// the command is logged, the status bar says so, and a host that waits for a
// result gets RUVO_ERROR_NOT_SUPPORTED. No command id is ever dead.
#pragma once

#include <wx/string.h>

// Symbolic name of a command id for the log ("wxID_NEW", "ID_MAINWIN_INSERT"
// ...), or the number as text.
wxString menuCommandName(int id);
// Logs "Menu <name> not available yet", shows it in the status bar and stores
// 4 as the switcher's command result.
void commandNotAvailable(int id);
// How often commandNotAvailable answered, and the id it answered last.
int notAvailableCount();
int lastNotAvailableId();
