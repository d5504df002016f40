/* Splitting file paths for file dialogs and remembered folders. */
#ifndef RUVO_PATH_H
#define RUVO_PATH_H

#include <wx/string.h>

#include "ruvowx_export.h"

/* Splits path at its last '/' into folder (no trailing '/'; "/" for a file in
 * the root; empty when path has no '/') and file name. When defaultExt is not
 * empty and the name is not empty and has no extension, defaultExt is
 * appended ("skrvp" and ".skrvp" both give "name.skrvp"). */
RUVOWX_API void ruvo_path_split(const wxString &path, wxString &folder, wxString &name,
                                const wxString &defaultExt = wxEmptyString);

#endif
