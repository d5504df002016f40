// Placeholder until the machine settings file and the language dialog are
// built: no machine-settings file is ever found, no language is stored.
#include "shell/startup_steps.h"

bool loadMachineSettings(engineInitData *) { return false; }

wxString machineSettingsLanguage() { return wxString(); }

void runFirstStartLanguageDialog(engineInitData *) {}
