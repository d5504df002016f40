// Gives the machine settings dialog what it needs of the main window:
// the toolbars, tool pictures and names, the shortcut panel of the menu bar,
// the translations and the host's result callback.
#pragma once

void registerMachineSettingsHost();
void clearMachineSettingsHost();
