// Gives the project settings dialog what it needs of the main window: the
// device plug-in configuration, the main canvas's plug-in panels and slice
// projects, the 3-D view and the host's result callback.
#pragma once

void registerProjectSettingsHost();
void clearProjectSettingsHost();
