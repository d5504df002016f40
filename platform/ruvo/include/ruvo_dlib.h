/* Loading shared libraries (plug-ins) at run time. */
#ifndef RUVO_DLIB_H
#define RUVO_DLIB_H

#include "ruvo_export.h"

typedef struct ruvoDlib ruvoDlib;

/* Loads the shared library at path (UTF-8); NULL when it cannot be loaded.
 * Freed with ruvo_dlib_release. */
RUVO_API ruvoDlib *ruvo_dlib_load(const char *path);
/* The address of an exported symbol, or NULL when the library lacks it. */
RUVO_API void *ruvo_dlib_get_symbol(ruvoDlib *lib, const char *name);
/* Text of the last loading failure of this thread (never NULL). */
RUVO_API const char *ruvo_dlib_last_error(void);
/* Unloads the library; NULL is ignored. */
RUVO_API void ruvo_dlib_release(ruvoDlib *lib);

#endif
