// The one part of a test element plug-in compiled for each variant: which
// variant the library is.
#include "testPluginVariant.h"

#ifndef TP_VARIANT
#error TP_VARIANT must be set
#endif

extern const int tpVariant = TP_VARIANT;
