// Z-shifter element plug-in. The element plug-in entries grow here.
#include "drvx/drvx_export.h"
#include "ruvo_error.h"

DRVX_API int drvx_get_plugin_version(void) { return 1; }
