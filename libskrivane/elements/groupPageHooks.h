// Where split and move groups find their property pages: the shell installs
// the page makers when it builds its windows; without them groups have none.
#pragma once

#include <wx/string.h>

class customNotebookPage;
class entitySliceGroup;
class wxWindow;
struct engineInitData;
struct projectData;

struct groupPageHooks {
    wxWindow *(*splitPage)(engineInitData *engine, projectData *project, const wxString &name, bool rotary) = nullptr;
    wxWindow *(*movePage)(engineInitData *engine, projectData *project, const wxString &name) = nullptr;
};
groupPageHooks &groupPages();

// What a slice group asks of the property page that shows it: the page
// installs these when the library loads. Empty entries: the group has no
// page to tell.
struct sliceGroupPageHooks {
    // The page shows group (its current slice changed).
    void (*show)(customNotebookPage *page, entitySliceGroup *group) = nullptr;
    // group is going: a page that shows it lets it go.
    void (*forget)(customNotebookPage *page, entitySliceGroup *group) = nullptr;
};
sliceGroupPageHooks &sliceGroupPageLinks();
