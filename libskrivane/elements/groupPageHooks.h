// Where split and move groups find their property pages: the shell installs
// the page makers when it builds its windows; without them groups have none.
#pragma once

#include <wx/string.h>

class wxWindow;
struct engineInitData;
struct projectData;

struct groupPageHooks {
    wxWindow *(*splitPage)(engineInitData *engine, projectData *project, const wxString &name, bool rotary) = nullptr;
    wxWindow *(*movePage)(engineInitData *engine, projectData *project, const wxString &name) = nullptr;
};
groupPageHooks &groupPages();
