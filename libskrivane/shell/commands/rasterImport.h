// The raster-image import of the Project menu (command 1082), through the
// import dispatcher; tests put a stand-in in its place, and without one the
// command answers "not available".
#pragma once

#include <wx/string.h>

class entityBase;
class entityGroup;
struct engineInitData;
struct projectData;

// Imports the file at path; the new element (null on failure, *code tells
// why) and whether it should be placed in the working area.
typedef entityBase *(*importFileFn)(const wxString &name, const wxString &path, projectData *project,
                                    bool exclude2D, bool exclude3D, bool rasterOnly, entityGroup *target, bool silent,
                                    int *code, engineInitData *init, bool *place);
extern importFileFn importFileService;
