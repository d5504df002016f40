// Placeholder until the user-interface id map exists; the named-command
// table is real.
#include "shell/interface/namedCommands.h"
#include "shell/startup/startup_steps.h"

void buildInterfaceTables() { buildCommandTable(); }
