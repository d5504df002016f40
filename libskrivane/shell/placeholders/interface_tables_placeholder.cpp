// Placeholder until the user-interface id map and undo exist; the
// named-command table is real.
#include "shell/namedCommands.h"
#include "shell/startup_steps.h"

void buildInterfaceTables() { buildCommandTable(); }

void applyUndoSwitch(engineInitData *) {}
