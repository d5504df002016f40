// Placeholder until the named-command dispatcher, the user-interface id map
// and undo exist.
#include "shell/startup_steps.h"

void buildInterfaceTables() {}

void applyUndoSwitch(engineInitData *) {}
