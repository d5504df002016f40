// Placeholder until the user-interface id map exists; the named-command
// table is real.
#include "shell/namedCommands.h"
#include "shell/startup_steps.h"

void buildInterfaceTables() { buildCommandTable(); }
